#pragma once

#include <QString>
#include <QStringList>

class QObject;
class QWidget;
class RecordSet;
class TDataModule1;
struct TableDef;

// The record sets of the preventive maintenance windows: each window owns its own, over the data
// module's connection, on the tables of maintenance.sql (OwnTables) or on a list's own column layout.
namespace MaintenanceSets {

// The record sets are made on the connection of the data module current when the window is made
// (DataModule1), which the window keeps for all its work.

// A record set on `table` (one of maintenance.sql, as OwnTables lists it); editable when `editable`.
RecordSet *make(QObject *owner, const QString &name, const QString &sql, const QString &table, bool editable);
// A read-only record set whose statement returns the columns of `layout` (which must outlive it).
RecordSet *make(QObject *owner, const QString &name, const QString &sql, const TableDef &layout);

// False, after telling the user why, when the database lacks the tables of preventive
// maintenance (a database made before them that could not be given them).
bool available(TDataModule1 *dm, QWidget *parent);

} // namespace MaintenanceSets
