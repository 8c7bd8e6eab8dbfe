#pragma once

#include "FieldType.h"

#include <QString>
#include <QVector>

class Connection;

// The tables of preventive maintenance, beside the plant's 24: plans (PM_PLAN) with their tasks
// (PM_TASK) and spare parts (PM_PLAN_PART), running-hour readings (PM_READING), executions
// (PM_EXECUTION) with their operators, tasks and parts, and the due list a desk computed (PM_DUE,
// a temporary table private to each connection). They live in a script of their own, made with
// the program's other own tables (OwnTables).
namespace MaintenanceSchema {

const QVector<TableDef> &tables();
const TableDef *table(const QString &name);   // nullptr when unknown

} // namespace MaintenanceSchema
