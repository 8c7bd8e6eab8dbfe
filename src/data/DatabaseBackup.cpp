#include "DatabaseBackup.h"

#include "Connection.h"
#include "DatabaseCreation.h"
#include "DatabaseSchema.h"
#include "DbError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QLocale>
#include <QSaveFile>
#include <QStorageInfo>
#include <QThread>

#include <ibase.h>

#include <cerrno>
#include <optional>
#include <cstdio>
#include <unistd.h>

namespace {

// The service manager to attach and the database's name as that service sees it.
struct ServiceTarget {
    QByteArray service;
    QByteArray database;
};

ServiceTarget serviceTarget(const ConnectionSettings &settings)
{
    if (!settings.isRemote())
        return {QByteArrayLiteral("service_mgr"), QFile::encodeName(QFileInfo(settings.database).absoluteFilePath())};
    const QString location = settings.location();
    const int colon = location.indexOf(QLatin1Char(':'));
    return {QFile::encodeName(location.left(colon) + QStringLiteral(":service_mgr")),
            QFile::encodeName(location.mid(colon + 1))};
}

void appendShort(QByteArray &block, int value)
{
    block.append(char(value & 0xff));
    block.append(char((value >> 8) & 0xff));
}

void appendLong(QByteArray &block, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        block.append(char((value >> (8 * i)) & 0xff));
}

quint32 readLong(const char *p)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | quint8(p[i]);
    return value;
}

// An item of a start block with a string: tag, two bytes of length, the string.
void appendString(QByteArray &block, char tag, const QByteArray &value)
{
    block.append(tag);
    appendShort(block, int(value.size()));
    block.append(value);
}

// The threads of this process. A service on a local database runs in a thread of the engine in
// this process, which outlives the service's own end by a moment.
int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// One attachment to a service manager, detached however the work ends.
class Service {
public:
    Service(const ConnectionSettings &settings, const QByteArray &name)
    {
        Connection::prepareClientEnvironment();
        QByteArray spb;
        spb.append(char(isc_spb_version));
        spb.append(char(isc_spb_current_version));
        auto add = [&spb](char tag, const QByteArray &value) {
            spb.append(tag);
            spb.append(char(qMin<qsizetype>(value.size(), 255)));
            spb.append(value.left(255));
        };
        add(char(isc_spb_user_name), settings.user.toUtf8());
        add(char(isc_spb_password), settings.password.toUtf8());
        if (settings.isRemote()) {
            for (char tag : {char(isc_spb_connect_timeout), char(isc_spb_dummy_packet_interval)}) {
                spb.append(tag);
                spb.append(char(4));
                appendLong(spb, quint32(Connection::ConnectTimeoutSeconds));
            }
        }
        ISC_STATUS_ARRAY status;
        if (isc_service_attach(status, 0, name.constData(), &m_handle, ushort(spb.size()), spb.constData())) {
            m_handle = 0;
            if (settings.isRemote())
                throw DbError(QStringLiteral("Il server del database %1 non risponde o rifiuta la connessione: "
                                             "controllare che sia acceso e raggiungibile, e l'utente e la "
                                             "password.\n\n%2")
                                  .arg(settings.database, Connection::statusMessage(status)),
                              long(status[1]));
            throw Connection::errorFromStatus(status);
        }
        m_threads = threadCount();
    }
    ~Service()
    {
        if (!m_handle)
            return;
        ISC_STATUS_ARRAY status;
        isc_service_detach(status, &m_handle);
        // Until the engine's thread of a local service is gone: the client library must not be
        // let go while it still runs (the program would crash on its way out).
        QElapsedTimer clock;
        clock.start();
        while (threadCount() > m_threads && clock.elapsed() < 10000)
            QThread::msleep(10);
    }
    Service(const Service &) = delete;
    Service &operator=(const Service &) = delete;

    void start(const QByteArray &request)
    {
        ISC_STATUS_ARRAY status;
        if (isc_service_start(status, &m_handle, nullptr, ushort(request.size()), request.constData()))
            fail(status);
    }

    // What one round of questions brought back.
    struct Answer {
        QByteArray data;          // output of the service (the backup, or its lines)
        quint32 wantsInput = 0;   // bytes of input the service asks for next
        bool more = false;        // the service has not finished
    };

    // Asks the service for `item` (its output), sending `input` when the service asked for it.
    // The call comes back within about a second even when the service has nothing to say.
    // An input sent empty tells the service that the input has ended.
    Answer query(char item, bool acceptsInput, const std::optional<QByteArray> &input = std::nullopt)
    {
        QByteArray send;
        send.append(char(isc_info_svc_timeout));
        appendShort(send, 4);
        appendLong(send, 1);
        if (input) {
            send.append(char(isc_info_svc_line));
            appendShort(send, int(input->size()));
            send.append(*input);
        }
        send.append(char(isc_info_end));
        QByteArray items;
        items.append(item);
        if (acceptsInput)
            items.append(char(isc_info_svc_stdin));
        QByteArray buffer(32768, '\0');
        ISC_STATUS_ARRAY status;
        if (isc_service_query(status, &m_handle, nullptr, ushort(send.size()), send.constData(), ushort(items.size()),
                              items.constData(), ushort(buffer.size()), buffer.data()))
            fail(status);

        Answer answer;
        const char *p = buffer.constData();
        const char *const end = p + buffer.size();
        while (p < end && *p != char(isc_info_end)) {
            const char tag = *p++;
            if (tag == char(isc_info_svc_to_eof) || tag == char(isc_info_svc_line)) {
                if (end - p < 2)
                    break;
                const int length = quint8(p[0]) | (quint8(p[1]) << 8);
                p += 2;
                if (length > end - p)
                    throw DbError(QStringLiteral("Risposta del servizio di backup non valida."));
                answer.data.append(p, length);
                p += length;
                if (length > 0)
                    answer.more = true;
            } else if (tag == char(isc_info_svc_stdin)) {
                if (end - p < 4)
                    break;
                answer.wantsInput = readLong(p);
                p += 4;
                if (answer.wantsInput > 0)
                    answer.more = true;
            } else if (tag == char(isc_info_truncated) || tag == char(isc_info_data_not_ready)
                       || tag == char(isc_info_svc_timeout)) {
                answer.more = true;
                if (tag == char(isc_info_truncated))
                    break;
            } else {
                throw DbError(QStringLiteral("Risposta del servizio di backup non valida (voce %1).").arg(int(quint8(tag))));
            }
        }
        return answer;
    }

    // Waits until the service has ended its work on the server (or in this process, for a local
    // database): a restore that failed or was stopped is still tearing down what it made for a
    // while, and must be done before that can be dropped or the client library let go. Gives up
    // after `seconds`; returns whether it ended.
    bool waitUntilEnded(int seconds)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < qint64(seconds) * 1000) {
            QByteArray send;
            send.append(char(isc_info_svc_timeout));
            appendShort(send, 4);
            appendLong(send, 1);
            send.append(char(isc_info_end));
            const char items[] = {char(isc_info_svc_running), char(isc_info_svc_line)};
            QByteArray buffer(4096, '\0');
            ISC_STATUS_ARRAY status;
            if (isc_service_query(status, &m_handle, nullptr, ushort(send.size()), send.constData(), ushort(sizeof items),
                                  items, ushort(buffer.size()), buffer.data())) {
                QThread::msleep(200);
                continue;
            }
            bool running = true;
            const char *p = buffer.constData();
            const char *const end = p + buffer.size();
            while (p < end && *p != char(isc_info_end)) {
                const char tag = *p++;
                if (tag == char(isc_info_svc_running) && end - p >= 4) {
                    running = readLong(p) != 0;
                    p += 4;
                } else if (tag == char(isc_info_svc_line) && end - p >= 2) {
                    const int length = quint8(p[0]) | (quint8(p[1]) << 8);
                    p += 2 + length;
                } else {
                    break;
                }
            }
            if (!running)
                return true;
            QThread::msleep(100);
        }
        return false;
    }

private:
    // The service's failure; a restore that met an existing database says so in its code.
    [[noreturn]] static void fail(const ISC_STATUS *status)
    {
        const DbError error = Connection::errorFromStatus(status);
        if (Connection::statusHas(status, isc_gbak_db_exists))
            throw DbError(error.text(), isc_gbak_db_exists);
        throw error;
    }

    isc_svc_handle m_handle = 0;
    int m_threads = 0;
};

// Brings a database that a stopped restore left shut down back online, so that it can be dropped.
void bringOnline(const ConnectionSettings &database)
{
    const ServiceTarget target = serviceTarget(database);
    Service service(database, target.service);
    QByteArray request;
    request.append(char(isc_action_svc_properties));
    appendString(request, char(isc_spb_dbname), target.database);
    request.append(char(isc_spb_options));
    appendLong(request, isc_spb_prp_db_online);
    service.start(request);
    service.waitUntilEnded(30);
}

// Drops what a failed or stopped restore made on a server. Empty when nothing is left; else why
// it could not be dropped.
QString dropLeftover(const ConnectionSettings &database)
{
    QString reason;
    QElapsedTimer clock;
    clock.start();
    do {
        try {
            Connection leftover;
            leftover.open(database);
            leftover.dropDatabase();
            return QString();
        } catch (const DbError &e) {
            if (e.code() == isc_io_error && e.text().contains(QLatin1String("No such file")))
                return QString();   // there is none
            reason = e.text();
            if (e.code() == isc_shutdown) {
                try {
                    bringOnline(database);
                } catch (const DbError &) {
                }
            }
        }
        // The server lets go of a database a moment after the service that made it has ended.
        QThread::msleep(500);
    } while (clock.elapsed() < 15000);
    return reason;
}

QString leftoverText(const QString &database, const QString &reason, bool local)
{
    if (local)
        return QStringLiteral("Il file parziale %1 è rimasto e non si è potuto eliminare (%2): eliminarlo a mano.")
            .arg(database, reason);
    return QStringLiteral("Il database parziale %1 è rimasto sul server e non si è potuto eliminare:\n%2\n"
                          "Eliminarlo prima di ripetere il ripristino con lo stesso nome: se è chiuso, riaprirlo "
                          "con \"gfix -online %1\", poi collegarsi con \"isql-fb %1\" ed eseguire "
                          "\"DROP DATABASE;\" (come utente proprietario o SYSDBA).")
        .arg(database, reason);
}

DbError cancelled(bool restoring)
{
    return DbError(restoring ? QStringLiteral("Operazione interrotta: nessun database è stato creato.")
                             : QStringLiteral("Operazione interrotta: il file di backup non è stato scritto."),
                   isc_cancelled);
}

// Removes the local file a failed restore was building. Empty when it is gone; else why not.
QString removeLeftoverFile(const QString &path)
{
    QFile file(path);
    if (!file.exists() || file.remove())
        return QString();
    return file.errorString();
}

// A failed restore's error, saying truthfully what it left behind (`reason` empty: nothing).
DbError failedRestore(const DbError &error, const QString &reason, const QString &leftover, bool local)
{
    if (reason.isEmpty())
        return error;
    const QString left = leftoverText(leftover, reason, local);
    if (error.code() == isc_cancelled)
        return error.reworded(QStringLiteral("Operazione interrotta. ") + left);
    return error.reworded(error.text() + QStringLiteral("\n\n") + left);
}

QString sameFile(const QString &a, const QString &b)
{
    const QFileInfo ia(a), ib(b);
    const QString ca = ia.exists() ? ia.canonicalFilePath() : ia.absoluteFilePath();
    const QString cb = ib.exists() ? ib.canonicalFilePath() : ib.absoluteFilePath();
    return ca == cb ? ca : QString();
}

QString existsText(const QString &database)
{
    return QStringLiteral("Il database %1 esiste già: il ripristino non lo sovrascrive.\n"
                          "Indicare con --database un nome nuovo, oppure spostare prima il database esistente.")
        .arg(database);
}

// Makes room for a restore under the name a server database `target` gives. A finished database
// is never touched, nor anything that is not a plant database or cannot be opened (a database
// shut down while a restore is still building it); what an interrupted restore or creation left
// there is removed, and said so in `said`.
void clearTheName(const ConnectionSettings &target, QStringList *said)
{
    Connection probe;
    try {
        probe.open(target);
    } catch (const DbError &e) {
        if (e.code() == isc_shutdown)
            throw DbError(QStringLiteral("Il database %1 esiste già ed è chiuso (shutdown): un ripristino potrebbe "
                                         "essere ancora in corso sul server, oppure un amministratore lo ha chiuso. "
                                         "Il ripristino non lo tocca: riprovare fra qualche minuto, oppure indicare "
                                         "con --database un nome nuovo.\n\n%2")
                              .arg(target.database, e.text()),
                          e.code());
        return;   // nothing there; a server that refuses says so again when the restore starts
    }
    QString why;
    bool ours = false;
    try {
        why = DatabaseSchema::unfinished(probe);
        ours = DatabaseSchema::holdsOnlyPlantTables(probe);
    } catch (const DbError &) {
        throw DbError(existsText(target.database));
    }
    if (why.isEmpty() || !ours)
        throw DbError(existsText(target.database));
    probe.dropDatabase();
    *said << QStringLiteral("Il database %1 era incompleto (%2): lo aveva lasciato un ripristino o una creazione "
                            "interrotti, ed è stato rimosso.")
                 .arg(target.database, why);
}

// Opens the restored database and makes sure it is a whole plant database kept with forced
// writes, as every plant database is.
void checkRestored(const ConnectionSettings &restored, const QString &file)
{
    Connection connection;
    connection.open(restored);
    const QStringList missing = DatabaseSchema::missingObjects(connection);
    if (!missing.isEmpty())
        throw DbError(QStringLiteral("Il file %1 non contiene un database dell'impianto completo "
                                     "(mancano: %2): il ripristino è stato annullato.")
                          .arg(file, missing.join(QStringLiteral(", "))));
    bool on;
    {
        Query forced(connection, QStringLiteral("select MON$FORCED_WRITES from MON$DATABASE"));
        on = forced.scalar().toInt() == 1;
    }
    connection.rollback();
    if (!on)
        connection.reopenWithForcedWrites(restored, true);
    connection.close();
}

// Gives the restored file its name, never replacing a file that appeared meanwhile.
void putInPlace(const QString &temporary, const QString &database)
{
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(database);
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return;
    }
    if (errno == EEXIST)
        throw DbError(existsText(database));
    // A file system without hard links.
    if (QFileInfo::exists(database))
        throw DbError(existsText(database));
    if (std::rename(from.constData(), to.constData()) != 0)
        throw DbError(QStringLiteral("Impossibile dare al database ripristinato il suo nome %1.").arg(database));
}

// Streams the backup file into a restore service already started.
void feed(Service &service, QFile &input, const DatabaseBackup::ProgressHandler &progress)
{
    DatabaseBackup::Progress state;
    state.total = input.size();
    quint32 wanted = 0;
    bool stopping = false;
    for (;;) {
        std::optional<QByteArray> pending;
        if (wanted > 0 && stopping) {
            // Told to stop: the input ends here, and the service gives up the database it was
            // making before it finishes.
            pending = QByteArray();
        } else if (wanted > 0) {
            // What fits in one request beside the other items; nothing left tells the end.
            const qint64 room = qMin<qint64>(wanted, 65535 - 16);
            pending = input.read(room);
            if (pending->isEmpty() && input.error() != QFile::NoError)
                throw DbError(QStringLiteral("Lettura del file di backup %1 non riuscita: %2")
                                  .arg(input.fileName(), input.errorString()));
            state.bytes += pending->size();
        }
        Service::Answer answer;
        try {
            answer = service.query(char(isc_info_svc_line), true, pending);
        } catch (const DbError &) {
            if (stopping)
                throw cancelled(true);
            throw;
        }
        wanted = answer.wantsInput;
        if (!stopping && progress && !progress(state))
            stopping = true;
        if (!answer.more)
            break;
    }
    if (stopping)
        throw cancelled(true);
}

// Copies what a backup service writes into the file.
// A write of the backup file that failed: a full disk said as such, whatever the system's text.
DbError writeFailed(const QString &file, const QString &systemText, qint64 written)
{
    const int error = errno;
    const QStorageInfo disk(QFileInfo(file).absolutePath());
    if (error == ENOSPC || error == EDQUOT || (disk.isValid() && disk.bytesAvailable() < 1024 * 1024))
        return DbError(QStringLiteral("Spazio esaurito sul disco di %1 (disco pieno): il backup non è stato scritto "
                                      "(ne erano stati prodotti %2 MB). Liberare spazio o scegliere un'altra cartella; "
                                      "un backup precedente con lo stesso nome resta com'era.")
                           .arg(file, QLocale(QLocale::Italian).toString(double(written) / (1024.0 * 1024.0), 'f', 1)));
    return DbError(QStringLiteral("Scrittura del file di backup %1 non riuscita: %2").arg(file, systemText));
}

void pump(Service &service, QSaveFile &output, DatabaseBackup::Progress &state,
          const DatabaseBackup::ProgressHandler &progress)
{
    for (;;) {
        const Service::Answer answer = service.query(char(isc_info_svc_to_eof), false);
        if (!answer.data.isEmpty()) {
            errno = 0;
            if (output.write(answer.data) != answer.data.size())
                throw writeFailed(output.fileName(), output.errorString(), state.bytes);
            state.bytes += answer.data.size();
        }
        if (progress && !progress(state))
            throw cancelled(false);
        if (!answer.more)
            break;
    }
}

// A local database that the program holds open cannot be backed up by another: said as such;
// any other error as it is.
DbError inUseOr(const ConnectionSettings &source, const DbError &e)
{
    if (!source.isRemote() && e.text().contains(QLatin1String("engine instance"), Qt::CaseInsensitive))
        return DbError(QStringLiteral("Il database %1 è aperto dal programma su questo computer: chiudere il "
                                      "programma e ripetere il backup (un database condiviso tramite un "
                                      "server si salva invece anche mentre le postazioni lavorano).\n\n%2")
                           .arg(source.database, e.text()),
                       e.code());
    return e;
}

} // namespace

qint64 DatabaseBackup::backup(const ConnectionSettings &source, const QString &file, const ProgressHandler &progress)
{
    if (file.isEmpty())
        throw DbError(QStringLiteral("Manca il nome del file di backup."));
    if (!source.isRemote()) {
        if (!QFileInfo::exists(source.database))
            throw DbError(QStringLiteral("Il database %1 non esiste.").arg(source.database));
        if (!sameFile(source.database, file).isEmpty())
            throw DbError(QStringLiteral("Il file di backup %1 è il database stesso: scegliere un altro nome.").arg(file));
    }
    if (QFileInfo(file).isDir())
        throw DbError(QStringLiteral("%1 è una cartella: indicare il nome del file di backup.").arg(file));

    // A database that an interrupted restore or creation left half made gives a backup that
    // restores the same half database: refused, saying why.
    {
        Connection check;
        QString why;
        try {
            check.open(source);
            why = DatabaseSchema::unfinished(check);
        } catch (const DbError &e) {
            throw inUseOr(source, e);
        }
        check.close();
        if (!why.isEmpty())
            throw DbError(QStringLiteral("Il database %1 è incompleto: %2. Di solito resta così quando un suo "
                                         "ripristino o la sua creazione sono stati interrotti; un suo backup non "
                                         "ridarebbe l'impianto, e non è stato scritto. Per riavere il database, "
                                         "ripristinarlo da un backup precedente con cmms --restore FILE --database %1 "
                                         "(il database incompleto viene rimosso).")
                              .arg(source.database, why));
    }

    const ServiceTarget target = serviceTarget(source);
    Service service(source, target.service);
    QByteArray request;
    request.append(char(isc_action_svc_backup));
    appendString(request, char(isc_spb_dbname), target.database);
    appendString(request, char(isc_spb_bkp_file), QByteArrayLiteral("stdout"));

    QSaveFile output(file);
    output.setDirectWriteFallback(false);
    if (!output.open(QIODevice::WriteOnly))
        throw DbError(QStringLiteral("Impossibile scrivere il file di backup %1: %2").arg(file, output.errorString()));
    // Every row and the users' password hashes are in it: for its owner's eyes only, whatever the
    // file it replaces allowed.
    output.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    Progress state;
    try {
        service.start(request);
        pump(service, output, state, progress);
    } catch (const DbError &e) {
        throw inUseOr(source, e);
    }
    if (state.bytes == 0)
        throw DbError(QStringLiteral("Il servizio di backup non ha prodotto dati: il backup non è stato scritto."));
    errno = 0;
    if (!output.commit())
        throw writeFailed(file, output.errorString(), state.bytes);
    return state.bytes;
}

void DatabaseBackup::restore(const QString &file, const ConnectionSettings &target, const ProgressHandler &progress,
                             QStringList *removed)
{
    QStringList ignored;
    QStringList &said = removed ? *removed : ignored;
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Impossibile leggere il file di backup %1: %2").arg(file, input.errorString()));
    if (target.database.isEmpty())
        throw DbError(QStringLiteral("Manca il database da creare (--database)."));

    const bool local = !target.isRemote();
    ConnectionSettings building = target;
    if (local) {
        // The program builds a local database under a temporary name, so a file under the name
        // itself is a database of its own (or some other file): never opened, never touched.
        if (QFileInfo::exists(target.database))
            throw DbError(existsText(target.database));
        if (!DatabaseCreation::makeFolder(QFileInfo(target.database).absolutePath()))
            throw DbError(QStringLiteral("Impossibile creare la cartella di %1.").arg(target.database));
        building.database = DatabaseCreation::temporaryPath(target.database, DatabaseCreation::Restore);
        // What an earlier, interrupted restore left behind; never one that is under way.
        if (DatabaseCreation::heldOpen(building.database))
            throw DbError(QStringLiteral("Il database %1 è già in ripristino in un altro programma (file %2).")
                              .arg(target.database, building.database));
        QFile::remove(building.database);
    } else {
        // A server database cannot be built under another name: make sure there is none now, and
        // let the service refuse one that appears meanwhile.
        clearTheName(target, &said);
    }

    const ServiceTarget service = serviceTarget(building);
    bool created = false;
    std::optional<Service> manager;
    try {
        manager.emplace(building, service.service);
        QByteArray request;
        request.append(char(isc_action_svc_restore));
        appendString(request, char(isc_spb_bkp_file), QByteArrayLiteral("stdin"));
        appendString(request, char(isc_spb_dbname), service.database);
        request.append(char(isc_spb_options));
        appendLong(request, isc_spb_res_create);
        manager->start(request);
        created = true;
        // The file the engine makes is readable by its group: for the owner alone from its first
        // moment, as every local database of the plant.
        bool private_ = !local;
        feed(*manager, input, [&](const Progress &p) {
            if (!private_ && QFileInfo::exists(building.database)) {
                DatabaseCreation::keepPrivate(building.database);
                private_ = true;
            }
            return !progress || progress(p);
        });
    } catch (const DbError &e) {
        // The engine's service goes on tearing down what it made for a while: only once it has
        // ended can that be removed (and the client library be let go).
        if (manager)
            manager->waitUntilEnded(600);
        manager.reset();
        if (e.code() == isc_gbak_db_exists)
            throw DbError(existsText(target.database));   // someone else's database: never dropped
        throw failedRestore(e, local ? removeLeftoverFile(building.database)
                                     : created ? dropLeftover(building) : QString(),
                            building.database, local);
    }
    manager.reset();

    try {
        checkRestored(building, file);
        if (local) {
            DatabaseCreation::keepPrivate(building.database);
            putInPlace(building.database, target.database);
        }
    } catch (const DbError &e) {
        throw failedRestore(e, local ? removeLeftoverFile(building.database) : dropLeftover(building),
                            building.database, local);
    }
}
