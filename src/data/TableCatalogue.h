#pragma once

#include "FieldType.h"

// The 24 tables of the plant database, as the schema script creates them.
namespace TableCatalogue {
const QVector<TableDef> &tables();
const TableDef *table(const QString &name);   // nullptr when unknown
}
