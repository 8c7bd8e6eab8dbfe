#pragma once

#include "data/FieldType.h"
#include "sheets/Sheet.h"

#include <QDate>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QTime>
#include <functional>

class Connection;

// The record a file is attached to: a machine, a functional part of one of the three levels, a
// work order, a spare part or a preventive plan.
struct AttachmentOwner {
    enum Kind { Machine, Level1, Level2, Level3, WorkOrder, SparePart, Plan };
    Kind kind = Machine;
    int id = 0;
    QString title;   // how the window names the record ("Macchina M1 — PRESSA")

    bool isValid() const { return id > 0; }
    // The column of ATTACHMENT that holds the record's key (ID_MCHN, ID_LV1, ..., ID_PLAN), and
    // the record's own table.
    QString column() const { return column(kind); }
    static QString column(Kind kind);
    static QString table(Kind kind);
};

// Files kept with the plant's records (table ATTACHMENT, src/data/attachments.sql): the content in
// the database, so every desk sees it and a backup holds it. Everything runs on the connection of
// the window the record is shown in, inside its transaction: what is added or deleted is
// confirmed, or undone, with that window's work.
//
// Lists read names, sizes and who added what, never a file's content. A file is read once while
// it is stored (its checksum taken on the way); an image also gets a small thumbnail. Refusals
// (an empty file, one over the size limit, one that cannot be read, the same name or the same file
// twice on one record) come back as an Italian text and leave the database as it was; database
// failures raise DbError with the database's text explained.
namespace Attachments {

// The largest file that can be attached, in bytes (the setting attachment_limit_mb).
qint64 sizeLimit();
void setSizeLimit(qint64 bytes);

// Who is at the desk: deleting is for administrators and for whoever added the file.
struct User {
    int id = 0;
    QString name;
    bool administrator = false;
};
User user(Connection &connection, int userId, bool administrator);

// The columns of an owner's list (listSql): ID_ATT, "name", "kb" (the size in kilobytes, rounded
// up), "size" (bytes), "A_date" and "time" (when it was added), "added_by", ID_USER, and "image"
// (1 when it has a thumbnail). No content.
const TableDef &listTable();
// The list of a kind of owner; parameter :ID is the record's key. Oldest first.
QString listSql(AttachmentOwner::Kind kind);

struct Entry {
    int id = 0;
    QString name;
    qint64 size = 0;
    QDate day;
    QTime time;
    QString addedBy;
};
QList<Entry> list(Connection &connection, const AttachmentOwner &owner);

// Stores the file at `path` on the record; returns its key, or 0 with the reason in *refusal.
int add(Connection &connection, const AttachmentOwner &owner, const QString &path, const User &by,
        QString *refusal);
// Deletes one; false with the reason in *refusal (gone meanwhile, or not this user's to delete).
bool remove(Connection &connection, int id, const User &by, QString *refusal);
// Writes a copy of its content at `path`, whole or not at all (an older file there stays as it
// was when the copy fails); false with the reason in *refusal.
bool saveCopy(Connection &connection, int id, const QString &path, QString *refusal);
// Writes its content into a private temporary file (mode 0600, in a folder of the program's own,
// mode 0700) and returns its path; empty with the reason in *refusal. The files go when the
// program ends (removeOpenedFiles).
QString openCopy(Connection &connection, int id, QString *refusal);
QString openedFolder();
void removeOpenedFiles();

// The thumbnails of the record's images, by key.
QHash<int, QImage> thumbnails(Connection &connection, const AttachmentOwner &owner);

// The attachments of a work order as its printed sheet lists them (name, size, day); a table
// with no rows when there are none, or when the database has no attachments.
SheetSection sheetSection(Connection &connection, int workOrderId);

// "850 byte", "12,5 KB", "3,2 MB".
QString sizeText(qint64 bytes);
// A name every common file system takes (a USB stick's, a Windows share's): the characters they
// refuse (\ / : * ? " < > | and control characters) become "_", trailing dots and blanks go, and
// a name longer than 200 bytes is shortened keeping its extension.
QString fileSystemName(const QString &name);

// How a file is shown: the system's viewer for its type (QDesktopServices) unless a test puts
// another. False when nothing could show it.
using Opener = std::function<bool(const QString &path)>;
void setOpener(Opener opener);
bool show(const QString &path);

} // namespace Attachments
