#include "DatabaseCreation.h"

#include "Connection.h"
#include "DataModule.h"
#include "DatabaseBackup.h"
#include "DbError.h"
#include "OwnTables.h"
#include "TableCatalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

QString DatabaseCreation::temporaryPath(const QString &database)
{
    const QFileInfo info(database);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".in-creazione");
}

bool DatabaseCreation::heldOpen(const QString &path)
{
    // Every open file of every process readable here is a link under /proc/PID/fd.
    const QByteArray target = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    DIR *processes = ::opendir("/proc");
    if (!processes)
        return false;
    bool held = false;
    while (!held) {
        const dirent *process = ::readdir(processes);
        if (!process)
            break;
        if (process->d_name[0] < '0' || process->d_name[0] > '9')
            continue;
        const QByteArray folder = QByteArrayLiteral("/proc/") + process->d_name + QByteArrayLiteral("/fd");
        DIR *fds = ::opendir(folder.constData());
        if (!fds)
            continue;
        while (const dirent *fd = ::readdir(fds)) {
            char link[4096];
            const QByteArray name = folder + '/' + fd->d_name;
            const ssize_t n = ::readlink(name.constData(), link, sizeof link);
            if (n == target.size() && std::memcmp(link, target.constData(), size_t(n)) == 0) {
                held = true;
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(processes);
    return held;
}

QStringList DatabaseCreation::removeLeftovers(const ConnectionSettings &settings)
{
    QStringList said;
    const QString &database = settings.database;
    if (database.isEmpty() || settings.isRemote())
        return said;
    const QPair<QString, QString> leftovers[] = {
        {temporaryPath(database), QStringLiteral("una creazione interrotta")},
        {DatabaseBackup::temporaryPath(database), QStringLiteral("un ripristino interrotto")}};
    for (const auto &[path, what] : leftovers) {
        QFileInfo info(path);
        if (!info.exists())
            continue;
        const QString size = QLocale(QLocale::Italian).toString(double(info.size()) / (1024.0 * 1024.0), 'f', 1);
        if (heldOpen(path))
            said << QStringLiteral("Il file %1 (%2 MB) è in uso da un altro programma (una creazione o un ripristino "
                                   "in corso): non viene toccato.")
                        .arg(path, size);
        else if (QFile::remove(path))
            said << QStringLiteral("Rimosso il file %1 (%2 MB) lasciato da %3 del database %4.")
                        .arg(path, size, what, database);
        else
            said << QStringLiteral("Il file %1 (%2 MB), lasciato da %3, non si è potuto rimuovere: eliminarlo a mano.")
                        .arg(path, size, what);
    }
    return said;
}

void DatabaseCreation::create(const ConnectionSettings &settings, const Fill &fill, bool bulk)
{
    const bool local = !settings.isRemote();
    if (local && QFileInfo::exists(settings.database))
        throw DbError(QStringLiteral("Il file %1 esiste già: non viene sovrascritto.").arg(settings.database));
    ConnectionSettings building = settings;
    if (local) {
        if (!makeFolder(QFileInfo(settings.database).absolutePath()))
            throw DbError(QStringLiteral("Impossibile creare la cartella di %1.").arg(settings.database));
        building.database = temporaryPath(settings.database);
        // What an earlier, interrupted creation left behind; never one that is under way.
        if (heldOpen(building.database))
            throw DbError(QStringLiteral("Il database %1 è già in creazione in un altro programma (file %2).")
                              .arg(settings.database, building.database));
        QFile::remove(building.database);
    }
    Connection connection;
    connection.createDatabase(building);
    if (local)
        keepPrivate(building.database);
    try {
        TDataModule1::createSchema(connection);
        connection.commit();
        if (fill) {
            if (bulk)
                connection.reopenWithForcedWrites(building, false);
            fill(connection);
            connection.commit();
            if (bulk)
                connection.reopenWithForcedWrites(building, true);
        }
        if (!local) {
            connection.close();
            return;
        }
        connection.close();
        // rename(2) replaces an existing target; a file that appeared meanwhile is kept.
        if (QFileInfo::exists(settings.database))
            throw DbError(QStringLiteral("Il file %1 esiste già: non viene sovrascritto.").arg(settings.database));
        if (std::rename(QFile::encodeName(building.database).constData(),
                        QFile::encodeName(settings.database).constData())
            != 0)
            throw DbError(QStringLiteral("Impossibile dare al database il suo nome %1.").arg(settings.database));
    } catch (...) {
        if (local) {
            connection.close();
            QFile::remove(building.database);
        } else {
            try {
                connection.dropDatabase();
            } catch (...) {
            }
        }
        throw;
    }
}

QStringList DatabaseCreation::missingSchemaObjects(Connection &connection)
{
    QStringList missing;
    QSet<QString> tables, triggers;
    {
        Query q(connection, QStringLiteral("select trim(RDB$RELATION_NAME) from RDB$RELATIONS "
                                           "where coalesce(RDB$SYSTEM_FLAG, 0) = 0"));
        q.exec();
        while (q.next())
            tables.insert(q.value(0).toString());
    }
    {
        Query q(connection, QStringLiteral("select trim(RDB$TRIGGER_NAME) from RDB$TRIGGERS "
                                           "where coalesce(RDB$SYSTEM_FLAG, 0) = 0"));
        q.exec();
        while (q.next())
            triggers.insert(q.value(0).toString());
    }
    for (const TableDef &t : TableCatalogue::tables())
        if (!tables.contains(t.name))
            missing << t.name;
    static const QRegularExpression trigger(QStringLiteral("CREATE\\s+TRIGGER\\s+(\\w+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    auto it = trigger.globalMatch(TDataModule1::schemaScript());
    while (it.hasNext()) {
        const QString name = it.next().captured(1).toUpper();
        if (!triggers.contains(name))
            missing << name;
    }
    return missing;
}

QString DatabaseCreation::unfinished(Connection &connection)
{
    const QStringList missing = missingSchemaObjects(connection);
    if (!missing.isEmpty())
        return QStringLiteral("mancano %1 tabelle o trigger, fra cui %2")
            .arg(missing.size())
            .arg(missing.mid(0, 3).join(QStringLiteral(", ")));
    // A restore keeps the database shut down, and activates its indexes only at its very end.
    const int shutdown = Query(connection, QStringLiteral("select MON$SHUTDOWN_MODE from MON$DATABASE")).scalar().toInt();
    const int inactive = shutdown == 0 ? 0
        : Query(connection, QStringLiteral("select count(*) from RDB$INDICES where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
                                           "and coalesce(RDB$INDEX_INACTIVE, 0) <> 0"))
              .scalar()
              .toInt();
    connection.rollback();
    if (inactive > 0)
        return QStringLiteral("è chiuso (shutdown) con %1 indici non ancora attivati: il ripristino che lo "
                              "stava creando non è arrivato alla fine")
            .arg(inactive);
    return QString();
}

bool DatabaseCreation::holdsOnlyPlantTables(Connection &connection)
{
    QSet<QString> plant;
    for (const TableDef &t : TableCatalogue::tables())
        plant.insert(t.name);
    for (const TableDef &t : OwnTables::tables())
        plant.insert(t.name);
    Query q(connection, QStringLiteral("select trim(RDB$RELATION_NAME) from RDB$RELATIONS "
                                       "where coalesce(RDB$SYSTEM_FLAG, 0) = 0"));
    q.exec();
    bool only = true;
    while (only && q.next())
        only = plant.contains(q.value(0).toString());
    connection.rollback();
    return only;
}

bool DatabaseCreation::makeFolder(const QString &folder)
{
    const QString path = QFileInfo(folder).absoluteFilePath();
    if (QFileInfo(path).isDir())
        return true;
    const QString above = QFileInfo(path).absolutePath();
    if (above != path && !makeFolder(above))
        return false;
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || QFileInfo(path).isDir();
}

void DatabaseCreation::keepPrivate(const QString &file)
{
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void DatabaseCreation::requireComplete(Connection &connection)
{
    const QStringList missing = missingSchemaObjects(connection);
    if (missing.isEmpty())
        return;
    const ConnectionSettings &settings = connection.settings();
    const QString removal = settings.isRemote()
        ? QStringLiteral("Eliminarlo (eseguendo \"DROP DATABASE;\" in \"isql-fb %1\", come utente proprietario o "
                         "SYSDBA) e crearlo di nuovo con cmms --create-database %1, o ripristinarlo da un backup.")
              .arg(settings.database)
        : QStringLiteral("Eliminare il file e crearlo di nuovo: un file locale viene ricreato all'avvio se è quello "
                         "predefinito, altrimenti con cmms --create-database PERCORSO, o ripristinarlo da un backup.");
    throw DbError(QStringLiteral("Il database %1 è incompleto: la sua creazione o il suo ripristino sono stati "
                                 "interrotti (mancano %2 tabelle o trigger, fra cui %3).\n%4")
                      .arg(settings.database)
                      .arg(missing.size())
                      .arg(missing.mid(0, 3).join(QStringLiteral(", ")), removal));
}
