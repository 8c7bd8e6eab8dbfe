#pragma once

#include "ConnectionSettings.h"

#include <QStringList>
#include <functional>

class Connection;

// Making a plant database so that it exists complete or not at all: a new one by create(), a
// restored one by DatabaseBackup::restore.
//
// A local file is built under a temporary name in its folder (schema, then whatever `fill`
// writes, all committed) and renamed to its own name only at the end: a program killed or a disk
// filled up half way leaves no file under the real name. A server database cannot be renamed; it
// is dropped again on a failure, and a creation that was killed half way is recognised at the
// next connect (DatabaseSchema::requireComplete).
namespace DatabaseCreation {

using Fill = std::function<void(Connection &)>;

// Creates the database at settings.database (refusing an existing one). With `bulk`, forced
// writes are off while `fill` runs and on again before the end, so a large fill does not wait for
// the disk at every commit; the database ends as it would otherwise.
void create(const ConnectionSettings &settings, const Fill &fill = Fill(), bool bulk = false);

// The temporary name a local database is built under, beside its own name, by a creation or
// by a restore.
enum Maker { Creation, Restore };
QString temporaryPath(const QString &database, Maker maker);

// What an interrupted creation or restore of the local database left beside it (its temporary
// files): removed when no program holds them open. Returns a line for each file found, saying
// what became of it.
QStringList removeLeftovers(const ConnectionSettings &settings);
// True when a process of this computer has the file open.
bool heldOpen(const QString &path);

// A local database holds every row and the users' password hashes: its file is for its owner only
// (mode 0600), and so is a folder made for it (0700). `makeFolder` makes the folder and the ones
// above it that are missing, leaving existing ones as they are; false when it could not.
bool makeFolder(const QString &folder);
void keepPrivate(const QString &file);

} // namespace DatabaseCreation
