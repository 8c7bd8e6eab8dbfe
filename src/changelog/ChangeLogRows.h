#pragma once

#include <QString>

class Connection;
class QObject;
class RecordSet;
struct TableDef;

// The rows of the change log as its lists show them: one per field a change or a deletion touched,
// one for a creation, with who made it, the kind of record and the record, the operation, the
// field's title and the values before and after as the windows show them (LogValues). The record
// set reads them as the user scrolls, and finds and sorts in the database.
namespace ChangeLogRows {

// The columns the statements return.
const TableDef &layout();

// A read-only record set over `sql` (a statement of select()) with the calculated fields. In a
// record's history (`withinParent`) the rows of the record itself name no record, and those of
// its closure, bookings or tasks only what tells them apart within it.
RecordSet *make(QObject *owner, Connection &connection, const QString &name, const QString &sql, bool withinParent);

// The rows of the changes that `where` keeps (a condition over c, CHANGE_LOG), without an order.
QString select(const QString &where);
// One row per change that `where` keeps, without its fields (the deletions of a kind of record).
QString selectChanges(const QString &where);
// A record's history, oldest first: the rows of the record (parameters TABLE_NAME, ROW_KEY) and
// of the rows that belong to it (ROW_KEY itself, or starting with BELOW: ROW_KEY and ";").
QString historySql(const QString &table);
// Newest first, as the change log lists them.
QString newestFirst();

} // namespace ChangeLogRows
