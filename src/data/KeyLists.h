#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

class Connection;
class Query;

// Reads the rows of `selectWhere` (a statement that ends in its key column, as in "select ID_WO,
// \"end_date\" from WO_CLOSURE where ID_WO") for a list of keys, `perList` keys a statement: one
// statement with `perList` places, prepared once, whose last list repeats its last key to fill
// them. `row` runs for every row read.
void readByKeyLists(Connection &connection, const QString &selectWhere, const QVector<QVariant> &keys, int perList,
                    const std::function<void(const Query &)> &row);
