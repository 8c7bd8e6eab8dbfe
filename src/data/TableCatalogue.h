#pragma once

#include "FieldType.h"

// The 24 tables of the plant database, as the schema script creates them.
namespace TableCatalogue {
const QVector<TableDef> &tables();
const TableDef *table(const QString &name);   // nullptr when unknown

// How a catalogue of tables is written: one call per column and per table.
ColumnDef integer(const char *name, bool required);
ColumnDef real(const char *name, bool required);
ColumnDef text(const char *name, int size, bool required);
ColumnDef date(const char *name, bool required);
ColumnDef time(const char *name, bool required);
TableDef def(const char *name, QVector<ColumnDef> columns, QStringList keys, bool generatedKey);
}
