#pragma once

#include "FieldType.h"

#include <QString>
#include <QVector>

// The program's own tables, beside the plant's 24 (which stay exactly as they are): the one list
// of them, with their definitions. Each comes from a script of its own feature that creates the
// tables with everything that goes with them (keys, indexes, generators, triggers, grants); a new
// area adds its script and the definitions of its tables here. DatabaseSchema makes them, with the
// schema in a new database and in an older database that lacks some.
namespace OwnTables {

struct Script {
    QString resource;           // the script, among the program's resources
    QVector<TableDef> tables;   // the tables it creates
    QString feature;            // what of the program needs them, in Italian
};
const QVector<Script> &scripts();
// The script that creates `table`; nullptr when it is none of the program's tables.
const Script *scriptOf(const QString &table);

// Every own table, in script order.
QVector<TableDef> tables();
const TableDef *table(const QString &name);   // nullptr when unknown

// A script's text (throws DbError when the program lacks it).
QString scriptText(const Script &script);
// Every script, in order (for a new database, and to read its constraints).
QString script();

} // namespace OwnTables
