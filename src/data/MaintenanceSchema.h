#pragma once

#include "FieldType.h"

#include <QString>
#include <QVector>

class Connection;

// The tables of preventive maintenance, beside the plant's 24: plans (PM_PLAN) with their tasks
// (PM_TASK) and spare parts (PM_PLAN_PART), running-hour readings (PM_READING), executions
// (PM_EXECUTION) with their operators, tasks and parts, and the due list a desk computed (PM_DUE,
// a temporary table private to each connection). They live in a script of their own.
namespace MaintenanceSchema {

const QVector<TableDef> &tables();
const TableDef *table(const QString &name);   // nullptr when unknown

QString script();

// Runs the script's statements in the connection's open transaction; the caller commits.
void create(Connection &connection);

// True when every table of the script is in the database.
bool isPresent(Connection &connection);

// At the first open of a database made before preventive maintenance: creates its tables, all in
// one transaction (all or nothing). Returns an empty text when they are there afterwards, else
// the Italian message that tells why not (the database is left as it was).
QString upgrade(Connection &connection);

} // namespace MaintenanceSchema
