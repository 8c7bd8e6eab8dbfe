#pragma once

#include "FieldType.h"

#include <QString>
#include <QStringList>
#include <QVector>

class Connection;

// The change log's triggers: one per table of the plant and of the program, made from the
// catalogue of tables (TableCatalogue and OwnTables, which lists the log's own tables of
// changelog.sql too), so a table that a later version adds to the catalogue gets its trigger at
// the first open by that version, with the tables it adds (DatabaseSchema makes them).
//
// A trigger writes, in the transaction of the change, one CHANGE_LOG row per row inserted,
// changed or deleted, and for a change one CHANGE_LOG_FIELD row per field whose value differs
// (before and after), for a deletion one per field that held a value. An update that changes no
// value writes nothing. A password is never written: its change is logged as "password cambiata".
// Values are kept as text: integers as digits, numbers as digits with a point (whole numbers
// without it, others with 16 significant digits, exponent when needed), days as YYYY-MM-DD, times
// as HH:MM:SS.ffff, texts as they are.
//
// Each trigger carries a mark of the generator's version and of the table's columns; at every
// open the triggers missing, switched off or made for other columns are made again, all in one
// transaction (DatabaseSchema::upgrade).
namespace ChangeLogSchema {

// CHANGE_LOG, CHANGE_LOG_FIELD and CHANGE_LOG_TEXT, as OwnTables lists them.
const QVector<TableDef> &tables();

// The tables whose changes are logged: every table of the plant and of the program but the log's
// own and the program's working tables, which hold no data of the plant (FAILED_PART_HOLD, rows
// held only while a desk writes a work order; PM_DUE, the due list a desk computed).
QVector<TableDef> loggedTables();
const TableDef *loggedTable(const QString &name);   // nullptr when not logged
bool isLogged(const QString &table);

// The key columns in the order ROW_KEY joins them: the key of the record a row belongs to first
// (a booking's work order, a plan's task's plan), then the others in key order.
QStringList rowKeyColumns(const TableDef &table);
// The table of the record whose rows these are (WORK_ORDER for its closure and bookings,
// SPARE_PART for its variables and suppliers, PM_PLAN for its tasks and parts, PM_EXECUTION for
// what an execution recorded), or an empty text.
QString parentTable(const QString &table);
// The tables whose rows belong to `table`'s records.
QStringList childTables(const QString &table);
// A key as ROW_KEY holds it.
QString rowKey(const QStringList &values);

// The columns that never reach the log, and what is logged when one changes.
bool isSecret(const QString &table, const QString &column);
QString secretChangedText();   // "password cambiata"

QString triggerName(const QString &table);
QString triggerSql(const TableDef &table);
// The statements that make the trigger of `table` with its rights on the log, in order.
QStringList triggerStatements(const TableDef &table);
// Whether a trigger whose source starts with `source` (its first line of mark is enough) is the one
// triggerSql() makes now, or one of a later version (which is left to it).
bool isCurrentTrigger(const TableDef &table, const QString &source);

// The context variables (USER_SESSION) through which the program's user reaches the triggers.
constexpr const char *UserIdVariable = "CMMS_USER_ID";
constexpr const char *UserNameVariable = "CMMS_USER";

// For the rest of the open transaction the triggers write nothing, if the connection's account
// owns the database (who could drop the triggers anyway); for any other account it changes
// nothing. For filling a new plant database whose log is then written as the plant's own history.
void pauseForOwner(Connection &connection);
void resume(Connection &connection);

} // namespace ChangeLogSchema
