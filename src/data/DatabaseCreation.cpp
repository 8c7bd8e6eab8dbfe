/*
 * Builds a plant database in steps, so that a local file gets its real name only once schema and
 * contents are committed. The creation path picks a temporary name, clears an old file there,
 * makes the database, runs the schema and the caller's fill, closes the connection and renames; an
 * exception on the way removes the file, or drops the database on a server. Cleanup after an
 * interrupted run uses the same temporary names, and both paths look through /proc first so that a
 * file in use stays untouched.
 */
#include "DatabaseCreation.h"

#include "Connection.h"
#include "DatabaseSchema.h"
#include "DbError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

// The file stays in the database's own folder, so the final rename does not cross file systems.
// For /srv/a.fdb a creation gives /srv/.a.fdb.in-creazione.
QString DatabaseCreation::temporaryPath(const QString &database, Maker maker)
{
    const QFileInfo info(database);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName()
        + (maker == Creation ? QStringLiteral(".in-creazione") : QStringLiteral(".in-ripristino"));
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
        // Process folders have numeric names; entries such as "self" or "meminfo" are skipped.
        if (process->d_name[0] < '0' || process->d_name[0] > '9')
            continue;
        const QByteArray folder = QByteArrayLiteral("/proc/") + process->d_name + QByteArrayLiteral("/fd");
        DIR *fds = ::opendir(folder.constData());
        // The process may have ended since, or belong to another user.
        if (!fds)
            continue;
        while (const dirent *fd = ::readdir(fds)) {
            char link[4096];
            const QByteArray name = folder + '/' + fd->d_name;
            const ssize_t n = ::readlink(name.constData(), link, sizeof link);
            // readlink adds no terminating zero, so the length is compared before the bytes; its
            // -1 on failure, as for "." and "..", matches no size.
            if (n == target.size() && std::memcmp(link, target.constData(), size_t(n)) == 0) {
                held = true;
                // Leaves only the inner loop, so both folders still get closed.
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
        {temporaryPath(database, Creation), QStringLiteral("una creazione interrotta")},
        {temporaryPath(database, Restore), QStringLiteral("un ripristino interrotto")}};
    for (const auto &[path, what] : leftovers) {
        QFileInfo info(path);
        if (!info.exists())
            continue;
        // Taken before the removal, while the file still has a size: 1572864 bytes read "1,5".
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
        building.database = temporaryPath(settings.database, Creation);
        // What an earlier, interrupted creation left behind; never one that is under way.
        if (heldOpen(building.database))
            throw DbError(QStringLiteral("Il database %1 è già in creazione in un altro programma (file %2).")
                              .arg(settings.database, building.database));
        QFile::remove(building.database);
    }
    Connection connection;
    // Stands before the try: if this throws, the handler below does not run and drops no server
    // database that this call did not make.
    connection.createDatabase(building);
    if (local)
        keepPrivate(building.database);
    try {
        DatabaseSchema::create(connection);
        if (fill) {
            if (bulk)
                connection.reopenWithForcedWrites(building, false);
            fill(connection);
            connection.commit();
            // Comes after the commit, so the fill's rows are not pending when the connection is
            // reopened.
            if (bulk)
                connection.reopenWithForcedWrites(building, true);
        }
        if (!local) {
            connection.close();
            return;
        }
        // The engine must let go of the file before it changes name.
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
            // A failing drop is swallowed so that the caller gets the original error from the
            // rethrow.
            try {
                connection.dropDatabase();
            } catch (...) {
            }
        }
        throw;
    }
}

bool DatabaseCreation::makeFolder(const QString &folder)
{
    const QString path = QFileInfo(folder).absoluteFilePath();
    if (QFileInfo(path).isDir())
        return true;
    // Parents come first: with only /a present, /a/b/c makes /a/b, then /a/b/c. The root is its
    // own parent, which ends the recursion.
    const QString above = QFileInfo(path).absolutePath();
    if (above != path && !makeFolder(above))
        return false;
    // mkdir also fails when another process has just made the folder, so a folder found there
    // counts as success.
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || QFileInfo(path).isDir();
}

void DatabaseCreation::keepPrivate(const QString &file)
{
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
