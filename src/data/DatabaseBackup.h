#pragma once

#include "ConnectionSettings.h"

#include <QString>
#include <QStringList>
#include <functional>

// Backup and restore of a plant database through the database engine's own backup service (the
// services API of the client library, the one the gbak tool uses), for a local file opened
// without a server and for a database on a server alike.
//
// The backup file always lives on the computer that runs the program: the service streams the
// backup to this side (and the restore streams it back), so a server's database can be saved to
// a local disk or a network share without access to the server's folders.
//
// Backup writes a new file under a temporary name and puts it in place only when the service
// has finished without error: a backup that fails half way never spoils an older backup of the
// same name. Restore never overwrites a database: it refuses an existing one, builds a local file
// under a temporary name, checks that what it restored is a complete plant database and only then
// gives it its name; a server database that fails half way is dropped again. A backup of a
// database left half made by an interrupted restore or creation is refused.
namespace DatabaseBackup {

// Told about once a second while the service works; returning false stops the work, which then
// fails as "interrupted" and leaves nothing behind.
struct Progress {
    qint64 bytes = 0;    // bytes of the backup written (backup) or read (restore) so far
    qint64 total = -1;   // the backup's size when known (restore), else -1
};
using ProgressHandler = std::function<bool(const Progress &)>;

// Backs up the database `source` names into `file` (replaced when it exists); returns the size
// of the backup. Throws DbError with an Italian message on failure.
qint64 backup(const ConnectionSettings &source, const QString &file, const ProgressHandler &progress = {});

// Restores the backup `file` as the new database `target` names. A database already under that
// name is never overwritten, except what an interrupted restore or creation left half made on a
// server (a plant database that lacks part of its schema, or whose restore never ended): that is
// removed first, and `removed` gets a line that says so (also when the restore then fails). A
// local database is built under a temporary name, so no half-made one is ever left under its own
// name: a local file there is refused untouched. Throws DbError
// with an Italian message on failure, leaving no database behind.
void restore(const QString &file, const ConnectionSettings &target, const ProgressHandler &progress = {},
             QStringList *removed = nullptr);

} // namespace DatabaseBackup
