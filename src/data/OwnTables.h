#pragma once

#include "FieldType.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

class Connection;

// The program's own tables, beside the plant's 24 (which stay exactly as they are). Each comes
// from a script of its own feature that creates the tables with everything that goes with them
// (keys, indexes, generators, triggers, grants). This is the one place that lists them and makes
// them: with the schema in a new database, and at every open those that an older database lacks,
// all in one transaction.
namespace OwnTables {

struct Script {
    QString resource;           // the script, among the program's resources
    QVector<TableDef> tables;   // the tables it creates
    QString feature;            // what of the program needs them, in Italian
};
const QVector<Script> &scripts();

// Every own table, in script order.
QVector<TableDef> tables();
// Every script, in order (for a new database, and to read its constraints).
QString script();

// Runs every script in the connection's open transaction, then makes the change log's triggers
// of every table (ChangeLogSchema); the caller commits.
void create(Connection &connection);

// The tables the open database holds (the plant's, the program's and any other).
QSet<QString> present(Connection &connection);
// The own tables that the open database lacks.
QStringList missing(Connection &connection);

// Makes the own tables that the database lacks: every script that creates one of them runs whole,
// and the change log's triggers that are missing or older are made (for the tables just added
// too), all in one transaction of their own, so the database gets them all or is left as it was. Returns
// an empty text when they are all there afterwards (another desk adding them at the same moment
// included), else the Italian message that says which are missing, why they could not be added,
// and what of the program cannot work without them.
QString upgrade(Connection &connection);

} // namespace OwnTables
