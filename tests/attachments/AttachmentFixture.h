/*
 * Gives attachment tests a filled database and files on disk. Records::create inserts the rows
 * through a connection and keeps their ids; owner then turns those ids into the AttachmentOwner
 * that attachment functions take, so create has to run first. The free functions write files into
 * a folder and read them back whole, which lets a test compare stored bytes with their source.
 */
#pragma once

// A plant with one record of every kind that takes files (a machine, a part of each level, a work
// order, a spare part, a preventive plan), an administrator and a plain user, and files to attach.

#include "workorders/WorkOrderFixture.h"

#include "attachments/Attachments.h"
#include "data/Connection.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>

namespace AttachmentFixture {

using WorkOrderFixture::scalar;

struct Records {
    WorkOrderFixture::Plant plant;
    int workOrder = 0, plan = 0, admin = 0, user = 0;

    void create(Connection &c, const QDate &workOrderDay = QDate(2026, 3, 2))
    {
        plant.create(c);
        workOrder = WorkOrderFixture::addWorkOrder(c, QStringLiteral("M1/A"), workOrderDay, QTime(9, 0),
                                                   QStringLiteral("O"), plant.id[QStringLiteral("ROSSI")]);
        plan = scalar(c, QStringLiteral("insert into PM_PLAN (ID_MCHN, \"code_prefix\", \"title\", ID_SK, \"every\", "
                                        "\"unit\", \"from_date\") values (?, 'M1', 'INGRASSAGGIO', ?, 1, 'M', ?) "
                                        "returning ID_PLAN"),
                      {plant.id[QStringLiteral("M1")], plant.id[QStringLiteral("MEC")], QDate(2026, 1, 1)})
                   .toInt();
        const QString user = QStringLiteral("insert into SYSUSERS (FIRST_NAME, SECOND_NAME, USERNAME, PASSWORD, "
                                            "PERMISSION) values (?, ?, ?, 'x', ?) returning ID_USER");
        admin = scalar(c, user, {QStringLiteral("ANNA"), QStringLiteral("BIANCHI"), QStringLiteral("ANNA"), QStringLiteral("A")})
                    .toInt();
        // The local SQL text `user` hides the member of that name, hence `this->`.
        this->user = scalar(c, user, {QStringLiteral("LUCA"), QStringLiteral("VERDI"), QStringLiteral("LUCA"),
                                      QStringLiteral("U")})
                         .toInt();
    }
    AttachmentOwner owner(AttachmentOwner::Kind kind)
    {
        static const char *const keys[] = {"M1", "A", "B", "C"};
        AttachmentOwner o;
        o.kind = kind;
        // The first four kinds index `keys`, so Machine to Level3 must keep the values 0 to 3 in
        // that order; a kind not named here falls through to the plan.
        o.id = kind <= AttachmentOwner::Level3 ? plant.id[QLatin1String(keys[kind])]
             : kind == AttachmentOwner::WorkOrder ? workOrder
             : kind == AttachmentOwner::SparePart ? plant.id[QStringLiteral("CUSCINETTO 6204")]
                                                  : plan;
        o.title = QStringLiteral("record");
        return o;
    }
};

// A file of `size` bytes of random content (so no two are alike) in `folder`.
inline QString makeFile(const QString &folder, const QString &name, qint64 size)
{
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    // Written in blocks of 64 KB, the last one cut to the rest: 70000 bytes go as 65536 and 4464.
    // Size 0 skips the loop and leaves the empty file made by opening.
    for (qint64 left = size; left > 0;) {
        for (int i = 0; i < chunk.size(); i += 4)
            *reinterpret_cast<quint32 *>(chunk.data() + i) = QRandomGenerator::global()->generate();
        const qint64 n = qMin<qint64>(left, chunk.size());
        f.write(chunk.constData(), n);
        left -= n;
    }
    return path;
}

// The suffix of `name` picks the image format. The fill is one colour, so images of equal size
// have equal pixels.
inline QString makeImage(const QString &folder, const QString &name, const QSize &size)
{
    QDir().mkpath(folder);
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(200, 60, 40));
    const QString path = folder + QLatin1Char('/') + name;
    image.save(path);
    return path;
}

// A file that cannot be opened reads as an empty array, which fails a comparison with a non-empty
// source.
inline QByteArray contentOf(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace AttachmentFixture
