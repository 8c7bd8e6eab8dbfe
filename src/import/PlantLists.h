#pragma once

#include "ImportFormat.h"

class Connection;
class QObject;
class RecordGrid;
class RecordSet;

// What the plant holds, one list per kind of import file, with the columns and titles the import
// reads first: "Esporta CSV…" of such a list gives a file that the import of another plant takes
// whole (machines and parts with their full codes, operators with their specialisation's code,
// spare parts with their type's code, class, stock and price). On an empty plant it exports the
// header alone: the form to fill in.
namespace PlantLists {

// A read-only record set over the kind's rows (closed).
RecordSet *createRecordSet(Connection &connection, ImportFormat::Kind kind, QObject *parent = nullptr);
// Puts the kind's columns, titled as the import reads them, into a grid over such a record set.
void setColumns(RecordGrid *grid, ImportFormat::Kind kind);

} // namespace PlantLists
