#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

class Connection;

// What a plant database holds beyond its rows, and the one place that makes it so: the plant's 24
// tables with their generators and triggers (schema.sql, described by TableCatalogue), the
// program's own tables (OwnTables) and the change log's trigger on every table of both
// (ChangeLogSchema). It creates the whole in a new database, says whether an open database holds
// it, and brings a database made by an earlier version up to it. The data module uses it at every
// open, DatabaseCreation to fill a new database, DatabaseBackup to judge what it restores and what
// it finds under a restore's name.
namespace DatabaseSchema {

// The plant's schema script.
QString script();

// Creates the whole schema in the empty database open on `connection`, and commits.
void create(Connection &connection);

// The tables of the open database: the plant's, the program's and any other.
QSet<QString> presentTables(Connection &connection);
// The tables and triggers of the plant's schema that the open database lacks (empty: complete).
QStringList missingObjects(Connection &connection);
// Why the open database is not a finished plant database, in Italian: the part of the schema it
// lacks, or a restore that never reached its end (the database still shut down, its indexes not
// yet activated). Empty for a finished database.
QString unfinished(Connection &connection);
// True when every table of the open database is one of the plant's (its schema and the program's
// own tables): a database this program made, never another program's.
bool holdsOnlyPlantTables(Connection &connection);
// Throws DbError with a plain Italian message, saying how to make the database anew, when the
// open database lacks part of the plant's schema.
void requireComplete(Connection &connection);

// The program's own tables that the open database lacks.
QStringList missingOwnTables(Connection &connection);
// The logged tables present in the open database whose trigger of the change log is missing,
// switched off, or made for other columns by an earlier version.
QStringList staleLogTriggers(Connection &connection);

struct Upgrade {
    // Why some own tables or triggers of the change log are missing and could not be made, in
    // Italian: which, why, and what of the program cannot work without them. Empty when the
    // database has them all.
    QString problem;
    QStringList lackingTables;   // the own tables still missing
};
// At every open of a plant database: refuses one that lacks part of the plant's schema
// (requireComplete), then makes the own tables that an older database lacks (every script that
// creates one of them runs whole) and the change log's triggers that are missing or older (for
// the tables just added too), all in one transaction of their own, so the database gets them all
// or is left as it was. Another desk adding them at the same moment counts as added. Ends the
// transaction it used: no transaction is held afterwards.
Upgrade upgrade(Connection &connection);

} // namespace DatabaseSchema
