#pragma once

#include <QString>

class Connection;
class QObject;
class RecordGrid;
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

// The columns a list of changes shows, with their titles and claims on the width, and a change not
// confirmed yet in another colour: in a record's history (the kind and what tells a row of the
// record apart, after the operation), in the change log (the kind and the record, before it).
enum class Columns { History, Log };
void showIn(RecordGrid *grid, Columns columns);

// The rows of the changes that `where` keeps (a condition over c, CHANGE_LOG) in `order` (one of
// newestFirst(), or none), those of their fields that `fields` keeps (over f, CHANGE_LOG_FIELD, and
// t, CHANGE_LOG_TEXT; all when empty).
QString select(const QString &where, const QString &order = QString(), const QString &fields = QString());
// One row per change that `where` keeps, without its fields (the deletions of a kind of record).
QString selectChanges(const QString &where);
// The changes of a record of `table` (its key the parameter named `key`) and of the rows that
// belong to it (their key the record's, or starting with the parameter `below`: the key and ";").
QString recordCondition(const QString &table, const QString &key, const QString &below);
// A record's history, oldest first (parameters RKEY and BELOW).
QString historySql(const QString &table);
// Newest first, as the change log lists them: by walking the index of the moments (the quickest way
// to the first rows of a period's changes), the index of each user's changes (one user's), or by
// sorting the rows found otherwise (the quickest when they are few: one record, a kind of record
// or a user seldom seen).
enum class Order { ByMoment, ByUser, Sorted };
QString newestFirst(Order order = Order::ByMoment);

} // namespace ChangeLogRows
