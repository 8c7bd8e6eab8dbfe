/*
 * Keeps files as blobs in the table ATTACHMENT, where a row belongs to one record through the key
 * column for its kind, and brings them out again as saved copies, temporary copies for viewing,
 * thumbnails or a section of a printed sheet. The functions work on the caller's Connection and
 * leave ending the transaction to the caller. An expected obstacle comes back as a text in
 * *refusal with 0, false or an empty string, while a database failure travels on as DbError. The
 * size limit, the opener and the private folder of opened files are state shared by the whole
 * process.
 */
#include "Attachments.h"

#include "data/Blob.h"
#include "data/Clock.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/DbErrorText.h"
#include "data/Settings.h"
#include "data/TableCatalogue.h"
#include "sheets/SheetText.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <cerrno>
#include <memory>
#include <signal.h>
#include <unistd.h>

namespace {

qint64 &limit()
{
    // The conversion to qint64 comes before the multiplication, because a limit of 2048 MB would
    // already overflow a 32-bit int.
    static qint64 bytes = qint64(Settings::DefaultAttachmentLimitMb) * 1024 * 1024;
    return bytes;
}

Attachments::Opener &opener()
{
    static Attachments::Opener open;
    return open;
}

// Side in pixels of the square that a thumbnail has to fit into.
constexpr int ThumbnailSide = 96;

QString gone()
{
    return QStringLiteral("L'allegato non c'è più: un'altra postazione lo ha eliminato. Rileggere l'elenco.");
}

// Reads a file while its checksum is taken, and stops at the size limit (a file that grows while
// it is read).
class CheckedReader : public QIODevice {
public:
    // The source is held by reference: it has to be open already and to outlive the reader.
    CheckedReader(QIODevice &source, qint64 most) : m_source(source), m_most(most) { open(QIODevice::ReadOnly); }
    QByteArray checksum() const { return m_hash.result().toHex(); }
    bool overLimit() const { return m_over; }

protected:
    qint64 readData(char *data, qint64 size) override
    {
        // The limit is tested against the running total before the piece is hashed and handed on,
        // so the piece that crosses it never reaches the consumer. With a limit of 100 bytes, 60
        // bytes followed by 50 make a total of 110 and the second read fails.
        const qint64 got = m_source.read(data, size);
        if (got < 0) {
            setErrorString(m_source.errorString());
            return -1;
        }
        m_read += got;
        if (m_read > m_most) {
            // The flag lets add tell a file that grew too large from an ordinary read failure,
            // since both surface as an error of the same write.
            m_over = true;
            setErrorString(QStringLiteral("il file è cresciuto oltre il limite mentre veniva letto"));
            return -1;
        }
        m_hash.addData(QByteArrayView(data, got));
        return got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice &m_source;
    qint64 m_most;
    qint64 m_read = 0;
    bool m_over = false;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
};

// Returns PNG bytes, or an empty array when Qt cannot read the file as an image. For add an empty
// array is no error: the attachment is stored without a thumbnail.
QByteArray thumbnailOf(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);   // photos taken sideways show upright
    if (!reader.canRead())
        return QByteArray();
    QSize size = reader.size();
    if (size.isValid()) {
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            size.transpose();
        if (size.width() > ThumbnailSide || size.height() > ThumbnailSide)
            reader.setScaledSize(size.scaled(ThumbnailSide, ThumbnailSide, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull())
        return QByteArray();
    // Some formats do not tell their size before decoding, so the decoded image is measured again
    // and reduced here if needed.
    if (image.width() > ThumbnailSide || image.height() > ThumbnailSide)
        image = image.scaled(ThumbnailSide, ThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QString limitText()
{
    return Attachments::sizeText(limit());
}

// What a failed write of `path` means to the user: a full disk, a name the disk refuses, or the
// system's own words.
QString writeProblem(const QString &path, const QString &systemText, int error)
{
    const QString name = QFileInfo(path).fileName();
    // Both the error number and the system's wording are examined, because either may be missing
    // by the time the failure gets here. An exhausted quota (EDQUOT) counts as a full disk.
    if (error == ENOSPC || error == EDQUOT || systemText.contains(QLatin1String("No space left"), Qt::CaseInsensitive))
        return QStringLiteral("Spazio esaurito sul disco (disco pieno): la copia non è stata salvata e in %1 nulla è "
                              "stato scritto. Liberare spazio o scegliere un altro disco.")
            .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
    if (error == ENAMETOOLONG || systemText.contains(QLatin1String("too long"), Qt::CaseInsensitive))
        return QStringLiteral("Il nome \"%1\" è troppo lungo per questo disco: sceglierne uno più corto. Nulla è stato "
                              "scritto.")
            .arg(name);
    if (error == EINVAL || error == EILSEQ || systemText.contains(QLatin1String("Invalid argument"), Qt::CaseInsensitive))
        return QStringLiteral("Il nome \"%1\" contiene caratteri che questo disco non accetta (ad esempio \\ : * ? \" "
                              "< > |): sceglierne un altro. Nulla è stato scritto.")
            .arg(name);
    // When no explanation is known for the system's text, that text is shown by itself; otherwise
    // it follows the explanation in brackets.
    const QString words = DbErrorText::explanation(systemText);
    return QStringLiteral("Impossibile scrivere il file %1: %2. Nulla è stato scritto.")
        .arg(QDir::toNativeSeparators(path), words.isEmpty() ? systemText : words + QStringLiteral(" (") + systemText
                                                                                + QLatin1Char(')'));
}

// The content's id and name of one attachment; false when it is gone.
bool contentOf(Connection &c, int id, BlobId *content, QString *name)
{
    // Fetches just the blob's id, so a missing attachment is noticed before any file is created
    // and the bytes are read later by the caller.
    Query q(c, QStringLiteral("select \"content\", \"name\" from ATTACHMENT where ID_ATT = :ID"));
    q.bind(QStringLiteral("ID"), id).exec();
    if (!q.next())
        return false;
    *content = q.value(0).value<BlobId>();
    *name = q.value(1).toString();
    return true;
}

// ---- the private folder of the files opened in this run

QString &folderPath()
{
    // The path is kept apart from the QTemporaryDir object, so removeOpenedFiles still knows the
    // place after that object has been released.
    static QString path;
    return path;
}

std::unique_ptr<QTemporaryDir> &folder()
{
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

QString folderPrefix()
{
    return QStringLiteral("cmms-allegati-");
}

QString folderBase()
{
    // The user's runtime folder (emptied at logout) where there is one.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return !runtime.isEmpty() && QFileInfo(runtime).isWritable() ? runtime : QDir::tempPath();
}

// The folders of earlier runs that ended without removing theirs (killed, a power cut): those of
// a process that is no longer there.
void removeLeftovers(const QString &base)
{
    const QFileInfoList entries = QDir(base).entryInfoList({folderPrefix() + QLatin1Char('*')}, QDir::Dirs);
    for (const QFileInfo &entry : entries) {
        // Folders of other users are left alone: the temporary directory may be shared by several
        // accounts.
        if (entry.ownerId() != ::getuid())
            continue;
        // For "cmms-allegati-4711-aB3xYz" the prefix is cut off and the part before the next dash,
        // "4711", is the process id.
        const QString pid = entry.fileName().mid(folderPrefix().size()).section(QLatin1Char('-'), 0, 0);
        bool ok = false;
        const qint64 process = pid.toLongLong(&ok);
        // Zero and negative numbers are excluded because kill treats them as process groups. The
        // program's own id is skipped so that a folder of this run is not taken for a leftover.
        if (!ok || process <= 0 || process == QCoreApplication::applicationPid())
            continue;
        // Signal 0 delivers nothing and only asks whether the process exists. ESRCH alone means
        // that it does not; a refusal for lack of permission means it is alive, and its folder
        // stays.
        if (::kill(pid_t(process), 0) == -1 && errno == ESRCH)
            QDir(entry.absoluteFilePath()).removeRecursively();
    }
}

QString privateFolder(QString *refusal)
{
    // One folder serves the whole run and is created at the first opening, or again after
    // removeOpenedFiles has released it.
    if (folder() && folder()->isValid())
        return folder()->path();
    const QString base = folderBase();
    removeLeftovers(base);
    // The process id in the name is what removeLeftovers reads in a later run. QTemporaryDir
    // replaces the six X with random characters, so the name cannot collide with an existing one.
    auto dir = std::make_unique<QTemporaryDir>(
        base + QLatin1Char('/') + folderPrefix() + QString::number(QCoreApplication::applicationPid()) + QStringLiteral("-XXXXXX"));
    if (!dir->isValid()) {
        *refusal = QStringLiteral("Impossibile preparare la cartella temporanea per aprire il file (%1): %2")
                       .arg(QDir::toNativeSeparators(base), dir->errorString());
        return QString();
    }
    QFile::setPermissions(dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    folder() = std::move(dir);
    folderPath() = folder()->path();
    static bool cleanupAdded = false;
    // The folder can be created more than once in a run, but the exit routine has to be registered
    // a single time.
    if (!cleanupAdded) {
        cleanupAdded = true;
        qAddPostRoutine(Attachments::removeOpenedFiles);   // when the program ends
    }
    return folder()->path();
}

} // namespace

// ---- owners --------------------------------------------------------------------------------------

QString AttachmentOwner::column(Kind kind)
{
    // The kind is used directly as the index, so this order has to match the enum, as does the one
    // in table(). A new kind needs an entry in both arrays at the same position.
    static const char *const columns[] = {"ID_MCHN", "ID_LV1", "ID_LV2", "ID_LV3", "ID_WO", "ID_SPP", "ID_PLAN"};
    return QLatin1String(columns[kind]);
}

QString AttachmentOwner::table(Kind kind)
{
    static const char *const tables[] = {"MACHINE", "LEVEL1", "LEVEL2", "LEVEL3", "WORK_ORDER", "SPARE_PART", "PM_PLAN"};
    return QLatin1String(tables[kind]);
}

// ---- settings ------------------------------------------------------------------------------------

qint64 Attachments::sizeLimit()
{
    return limit();
}

void Attachments::setSizeLimit(qint64 bytes)
{
    limit() = bytes;
}

// An unknown user id leaves the name empty instead of failing, and add then stores null in
// "added_by".
Attachments::User Attachments::user(Connection &c, int userId, bool administrator)
{
    User u;
    u.id = userId;
    u.administrator = administrator;
    Query q(c, QStringLiteral("select FIRST_NAME, SECOND_NAME from SYSUSERS where ID_USER = :ID"));
    q.bind(QStringLiteral("ID"), userId).exec();
    if (q.next())
        u.name = TDataModule1::fullName(q.value(0), q.value(1)).trimmed();
    return u;
}

// ---- lists ---------------------------------------------------------------------------------------

const TableDef &Attachments::listTable()
{
    using namespace TableCatalogue;
    // Describes the result of listSql column by column, in the same order, so a change to one has
    // to be made in the other. "added_by" and ID_USER are the two columns that may be null.
    static const TableDef table = def("ATTACHMENT_LIST",
                                      {integer("ID_ATT", true), text("name", 255, true), integer("kb", true),
                                       integer("size", true), date("A_date", true), time("time", true),
                                       text("added_by", 101, false), integer("ID_USER", false), integer("image", true)},
                                      {"ID_ATT"}, false);
    return table;
}

QString Attachments::listSql(AttachmentOwner::Kind kind)
{
    // Adding 1023 before the integer division rounds the kilobytes up: 1 byte gives 1, 1024 bytes
    // give 1 and 1025 bytes give 2. Thumbnails are reported as a 0 or 1 flag, which avoids
    // fetching images with the list.
    return QStringLiteral("select ID_ATT, \"name\", (\"size\" + 1023) / 1024 as \"kb\", \"size\", \"A_date\", \"time\", "
                          "\"added_by\", ID_USER, case when \"thumbnail\" is null then 0 else 1 end as \"image\" "
                          "from ATTACHMENT where %1 = :ID order by ID_ATT")
        .arg(AttachmentOwner::column(kind));
}

// The values are read by their position in listSql. Position 2, the rounded kilobytes, is skipped
// because the entry carries the exact size from position 3.
QList<Attachments::Entry> Attachments::list(Connection &c, const AttachmentOwner &owner)
{
    QList<Entry> entries;
    Query q(c, listSql(owner.kind));
    q.bind(QStringLiteral("ID"), owner.id).exec();
    while (q.next())
        entries << Entry{q.value(0).toInt(), q.value(1).toString(), q.value(3).toLongLong(), q.value(4).toDate(),
                         q.value(5).toTime(), q.value(6).toString()};
    return entries;
}

QHash<int, QImage> Attachments::thumbnails(Connection &c, const AttachmentOwner &owner)
{
    QHash<int, QImage> images;
    Query q(c, QStringLiteral("select ID_ATT, \"thumbnail\" from ATTACHMENT where %1 = :ID and \"thumbnail\" is not null")
                   .arg(owner.column()));
    q.bind(QStringLiteral("ID"), owner.id).exec();
    while (q.next()) {
        QImage image;
        // An image that does not decode is left out, so a caller has to expect ids without an
        // entry.
        if (image.loadFromData(Blob::read(c, q.value(1).value<BlobId>()), "PNG"))
            images.insert(q.value(0).toInt(), image);
    }
    return images;
}

// ---- adding and deleting -------------------------------------------------------------------------

int Attachments::add(Connection &c, const AttachmentOwner &owner, const QString &path, const User &by,
                     QString *refusal)
{
    // The checks that cost little come first, and the content is sent to the database after they
    // have passed. Success returns the new row's id, and 0 means that the reason is in *refusal.
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!info.exists()) {
        *refusal = QStringLiteral("Il file %1 non esiste (più): nulla è stato allegato.").arg(QDir::toNativeSeparators(path));
        return 0;
    }
    if (info.isDir()) {
        *refusal = QStringLiteral("%1 è una cartella: allegare i file che contiene, uno per uno.").arg(name);
        return 0;
    }
    // Opened first: a file that cannot be read says so, whatever else it is.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const QString words = DbErrorText::explanation(file.errorString());
        *refusal = QStringLiteral("Impossibile leggere il file %1: %2 Nulla è stato allegato.")
                       .arg(name, words.isEmpty() ? file.errorString() + QLatin1Char('.') : words);
        return 0;
    }
    // Pipes and devices are turned away because they have no dependable size, and the checks below
    // rest on the size.
    if (!info.isFile() || file.isSequential()) {
        *refusal = QStringLiteral("%1 non è un file ordinario: nulla è stato allegato.").arg(name);
        return 0;
    }
    if (file.size() == 0) {
        *refusal = QStringLiteral("Il file %1 è vuoto: non c'è nulla da allegare.").arg(name);
        return 0;
    }
    // A file of exactly the limit is accepted.
    if (file.size() > limit()) {
        *refusal = QStringLiteral("Il file %1 (%2) supera il limite di %3 per allegato: nulla è stato allegato.")
                       .arg(name, sizeText(file.size()), limitText());
        return 0;
    }
    const QString column = owner.column();
    {
        // Within one record a file name may occur once, while the same name under another record
        // is no obstacle. Asking now avoids sending the content of a file that would be refused
        // anyway.
        Query same(c, QStringLiteral("select first 1 ID_ATT from ATTACHMENT where %1 = :ID and \"name\" = :NAME").arg(column));
        same.bind(QStringLiteral("ID"), owner.id).bind(QStringLiteral("NAME"), name).exec();
        if (same.next()) {
            *refusal = QStringLiteral("Il record ha già un allegato di nome %1: rinominare il file, o eliminare prima "
                                      "l'allegato che c'è.")
                           .arg(name);
            return 0;
        }
    }
    CheckedReader reader(file, limit());
    qint64 written = 0;
    BlobId content;
    try {
        // The reader hashes and counts the bytes while they flow into the blob, so one pass
        // through the file serves storage, checksum and limit.
        content = Blob::write(c, reader, &written);
    } catch (const DbError &e) {
        // Tested before the error code, because passing the limit also shows itself as a failed
        // read and would otherwise be reported as an unreadable file.
        if (reader.overLimit()) {
            *refusal = QStringLiteral("Il file %1 è cresciuto oltre il limite di %2 mentre veniva letto: nulla è stato "
                                      "allegato.")
                           .arg(name, limitText());
            return 0;
        }
        if (e.code() == Blob::DeviceFailure) {
            *refusal = QStringLiteral("Impossibile leggere il file %1 fino in fondo (%2): nulla è stato allegato.")
                           .arg(name, file.errorString());
            return 0;
        }
        throw;
    }
    // Catches a file that changed length during the read without passing the limit: if 5000 bytes
    // were stored and the file now has 8000, the copy is incomplete and is refused.
    if (written != file.size()) {
        *refusal = written == 0 ? QStringLiteral("Il file %1 è vuoto: non c'è nulla da allegare.").arg(name)
                                : QStringLiteral("Il file %1 è cambiato mentre veniva letto: riprovare quando è "
                                                 "completo. Nulla è stato allegato.")
                                      .arg(name);
        return 0;
    }
    const QString checksum = QString::fromLatin1(reader.checksum());
    {
        // The checksum is known only after the whole file has been read, so the search for the
        // same content under another name has to follow the write. On a match the new blob is not
        // put into any row.
        Query same(c, QStringLiteral("select first 1 \"name\" from ATTACHMENT where %1 = :ID and \"sha256\" = :SUM").arg(column));
        same.bind(QStringLiteral("ID"), owner.id).bind(QStringLiteral("SUM"), checksum).exec();
        if (same.next()) {
            *refusal = QStringLiteral("Lo stesso file è già allegato al record, come %1: nulla è stato allegato.")
                           .arg(same.value(0).toString());
            return 0;
        }
    }
    const QByteArray thumbnail = thumbnailOf(path);
    // Stays an invalid QVariant, and so a null in the table, when the file gave no thumbnail.
    QVariant thumbnailId;
    if (!thumbnail.isEmpty())
        thumbnailId = QVariant::fromValue(Blob::write(c, thumbnail));
    const QDateTime now = Clock::now();
    Query insert(c, QStringLiteral("insert into ATTACHMENT (%1, \"name\", \"size\", \"sha256\", \"A_date\", \"time\", "
                                   "ID_USER, \"added_by\", \"thumbnail\", \"content\") values (:ID, :NAME, :SIZE, :SUM, "
                                   ":DAY, :TIME, :USER, :BY, :THUMB, :CONTENT) returning ID_ATT")
                        .arg(column));
    // The time is rebuilt from hours, minutes and seconds to drop the milliseconds: 14:05:09.731
    // is stored as 14:05:09. A user id that is not positive and an empty name become null, and the
    // name is cut to the 101 characters that listTable declares for it.
    insert.bind(QStringLiteral("ID"), owner.id)
        .bind(QStringLiteral("NAME"), name)
        .bind(QStringLiteral("SIZE"), written)
        .bind(QStringLiteral("SUM"), checksum)
        .bind(QStringLiteral("DAY"), now.date())
        .bind(QStringLiteral("TIME"), QTime(now.time().hour(), now.time().minute(), now.time().second()))
        .bind(QStringLiteral("USER"), by.id > 0 ? QVariant(by.id) : QVariant())
        .bind(QStringLiteral("BY"), by.name.isEmpty() ? QVariant() : QVariant(by.name.left(101)))
        .bind(QStringLiteral("THUMB"), thumbnailId)
        .bind(QStringLiteral("CONTENT"), QVariant::fromValue(content));
    insert.exec();
    // The RETURNING clause supplies the new id with the execution itself, so it is read without
    // calling next.
    return insert.value(0).toInt();
}

bool Attachments::remove(Connection &c, int id, const User &by, QString *refusal)
{
    Query q(c, QStringLiteral("select ID_USER, \"added_by\", \"name\" from ATTACHMENT where ID_ATT = :ID"));
    q.bind(QStringLiteral("ID"), id).exec();
    if (!q.next()) {
        *refusal = gone();
        return false;
    }
    // An attachment without a recorded user can be deleted by an administrator alone, since there
    // is nobody to compare with.
    if (!by.administrator && (q.value(0).isNull() || q.value(0).toInt() != by.id)) {
        const QString who = q.value(1).toString();
        *refusal = QStringLiteral("Solo un amministratore, o chi lo ha aggiunto%1, può eliminare l'allegato %2.")
                       .arg(who.isEmpty() ? QString() : QStringLiteral(" (") + who + QLatin1Char(')'), q.value(2).toString());
        return false;
    }
    Query del(c, QStringLiteral("delete from ATTACHMENT where ID_ATT = :ID"));
    del.bind(QStringLiteral("ID"), id).exec();
    // Another workstation may delete the row between the query above and this statement; zero rows
    // affected reveals it.
    if (del.rowsAffected() == 0) {
        *refusal = gone();
        return false;
    }
    return true;
}

// ---- copies --------------------------------------------------------------------------------------

bool Attachments::saveCopy(Connection &c, int id, const QString &path, QString *refusal)
{
    BlobId content;
    QString name;
    if (!contentOf(c, id, &content, &name)) {
        *refusal = gone();
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place at commit, so a file already at
    // this path keeps its content if the copy fails.
    QSaveFile file(path);
    errno = 0;
    // Unbuffered, so that a full disk fails the write that meets it, never the closing alone.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *refusal = writeProblem(path, file.errorString(), errno);
        return false;
    }
    try {
        // Cleared so that a value left by an earlier call is not mistaken for the cause of this
        // failure.
        errno = 0;
        Blob::read(c, content, file);
    } catch (const DbError &e) {
        // Saved at once, because cancelWriting makes system calls of its own that can overwrite
        // errno.
        const int error = errno;
        file.cancelWriting();
        if (e.code() != Blob::DeviceFailure)
            throw;   // the database's failure (or the user's "Annulla"), not the disk's
        *refusal = writeProblem(path, file.errorString(), error);
        return false;
    }
    errno = 0;
    // Putting the finished file in place can fail too, so success is reported only after the
    // commit.
    if (!file.commit()) {
        *refusal = writeProblem(path, file.errorString(), errno);
        return false;
    }
    return true;
}

// Writes the attachment into the private folder and returns its path without launching anything;
// show does that. An empty result means that *refusal holds the reason.
QString Attachments::openCopy(Connection &c, int id, QString *refusal)
{
    BlobId content;
    QString name;
    if (!contentOf(c, id, &content, &name)) {
        *refusal = gone();
        return QString();
    }
    // privateFolder fills in *refusal itself when it fails.
    const QString base = privateFolder(refusal);
    if (base.isEmpty())
        return QString();
    // A folder per attachment, so that two files of the same name never meet.
    const QString dir = base + QLatin1Char('/') + QString::number(id);
    if (!QDir().mkpath(dir)) {
        *refusal = writeProblem(dir, QStringLiteral("cartella non creata"), errno);
        return QString();
    }
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = dir + QLatin1Char('/') + fileSystemName(name);
    QFile::remove(path);   // an earlier opening: written again from the database
    QFile file(path);
    errno = 0;
    // NewOnly makes the open fail if something already stands at this path, instead of writing
    // into it. The permissions are given at creation, so the file is readable by its owner alone
    // from the start.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered, QFile::ReadOwner | QFile::WriteOwner)) {
        *refusal = writeProblem(path, file.errorString(), errno);
        return QString();
    }
    try {
        errno = 0;
        Blob::read(c, content, file);
        if (!file.flush())
            throw DbError(file.errorString(), Blob::DeviceFailure);
    } catch (const DbError &e) {
        // Taken before closing and removing the file, either of which can change errno.
        const int error = errno;
        file.close();
        // A half-written copy must not stay behind, where a viewer could open it.
        QFile::remove(path);
        if (e.code() != Blob::DeviceFailure)
            throw;
        *refusal = writeProblem(path, file.errorString(), error);
        return QString();
    }
    file.close();
    return path;
}

QString Attachments::openedFolder()
{
    return folder() ? folder()->path() : QString();
}

// Can be called repeatedly. Once the QTemporaryDir has been released, a further call works from
// the remembered path and removes whatever may still be there. The next opening creates a new
// folder.
void Attachments::removeOpenedFiles()
{
    if (folder()) {
        folder()->remove();
        folder().reset();
    } else if (!folderPath().isEmpty()) {
        QDir(folderPath()).removeRecursively();
    }
}

void Attachments::setOpener(Opener open)
{
    opener() = std::move(open);
}

// An installed opener replaces the desktop's file association entirely, and its result is returned
// as it is.
bool Attachments::show(const QString &path)
{
    if (opener())
        return opener()(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// ---- the printed sheet ---------------------------------------------------------------------------

SheetSection Attachments::sheetSection(Connection &c, int workOrderId)
{
    SheetSection section = SheetSection::titled(QStringLiteral("Allegati"));
    // When the table has a problem the section is returned with its title but no columns or rows,
    // and no query is sent.
    if (DataModule1 && !DataModule1->ownTableProblem(QStringLiteral("ATTACHMENT")).isEmpty())
        return section;
    section.table.titles = QStringList{QStringLiteral("File"), QStringLiteral("Dimensione"), QStringLiteral("Aggiunto il"),
                                       QStringLiteral("Aggiunto da")};
    // One flag per title, in the same order; the size is the numeric column.
    section.table.numeric = {false, true, false, false};
    for (const Entry &e : list(c, AttachmentOwner{AttachmentOwner::WorkOrder, workOrderId, QString()}))
        section.table.rows << QStringList{e.name, sizeText(e.size), SheetText::when(e.day, e.time), e.addedBy};
    return section;
}

// ---- texts ---------------------------------------------------------------------------------------

QString Attachments::sizeText(qint64 bytes)
{
    // The units are powers of 1024 and the decimal sign follows the locale. Below 10 KB one
    // decimal is shown, so 1536 bytes read 1.5 KB and 20480 bytes read 20 KB. Megabytes get a
    // decimal below 100 unless the size is a whole number of them: 5242880 bytes read 5 MB.
    const QLocale locale;
    if (bytes < 1024)
        return QStringLiteral("%1 byte").arg(bytes);
    if (bytes < 1024 * 1024)
        return locale.toString(double(bytes) / 1024.0, 'f', bytes < 10 * 1024 ? 1 : 0) + QStringLiteral(" KB");
    const double mb = double(bytes) / (1024.0 * 1024.0);
    return locale.toString(mb, 'f', mb < 100 && bytes % (1024 * 1024) != 0 ? 1 : 0) + QStringLiteral(" MB");
}

QString Attachments::fileSystemName(const QString &name)
{
    // These characters, together with control characters, become underscores one for one:
    // "a/b?.pdf" turns into "a_b_.pdf". With the slashes gone, the name cannot lead into another
    // folder.
    static const QString refused = QStringLiteral("\\/:*?\"<>|");
    QString out;
    out.reserve(name.size());
    for (const QChar ch : name)
        out += (ch.unicode() < 0x20 || ch.unicode() == 0x7f || refused.contains(ch)) ? QLatin1Char('_') : ch;
    // Trailing dots and spaces are removed because some file systems do not accept them. A name
    // made of nothing else, such as "...", ends up empty and gets the fallback name below.
    while (!out.isEmpty() && (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char(' '))))
        out.chop(1);
    if (out.isEmpty() || out == QLatin1String(".."))
        out = QStringLiteral("allegato");
    // The limit counts UTF-8 bytes, not characters, since file systems commonly limit names in
    // bytes and an accented letter takes two.
    constexpr int MostBytes = 200;
    if (out.toUtf8().size() > MostBytes) {
        const QString suffix = QFileInfo(out).suffix();
        // The extension is kept so that the system still finds the right program, unless it is
        // longer than 16 characters and therefore treated as part of the name. For 150 times "è"
        // plus ".pdf", 304 bytes, the stem shrinks to 98 letters: 196 + 4 = 200.
        QString stem = suffix.isEmpty() || suffix.size() > 16 ? out : out.left(out.size() - suffix.size() - 1);
        const QString tail = suffix.isEmpty() || suffix.size() > 16 ? QString() : QLatin1Char('.') + suffix;
        while (!stem.isEmpty() && (stem + tail).toUtf8().size() > MostBytes)
            stem.chop(1);
        // chop removes one UTF-16 unit at a time and may split a surrogate pair; the orphaned
        // first half is dropped as well.
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
        out = stem + tail;
    }
    return out;
}
