#pragma once

// The editor of a record set: its update statements and what writes a row through them, at
// once, inside the connection's open transaction. A modify or a delete applies only to the row
// as this desk read it (every column as it was, the "old" values kept when the edit began); a
// row another desk changed or deleted since is left alone, and the error says which it was.

#include "RecordFields.h"

#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>

class Connection;
class DbError;
class Query;

// The insert, modify and delete statements of one table. Parameters are named after the columns;
// modify and delete find the row by "OLD_" + key column, the key values before the edit. The
// insert returns the key columns, so a new row learns the key the database gave it at once.
struct UpdateSql {
    QString name;
    const TableDef *table = nullptr;
    QString insertSql;
    QString modifySql;
    QString deleteSql;

    static UpdateSql forTable(const QString &name, const TableDef &table);
};

class RecordEditor {
public:
    RecordEditor(Connection &connection, const RecordFields &fields) : m_connection(connection), m_fields(fields) {}

    void setUpdateSql(const UpdateSql *update) { m_update = update; }
    const UpdateSql *updateSql() const { return m_update; }

    // The row as it was when the edit began (values by field), what modify compares with.
    void begin(const QVector<QVariant> &old) { m_old = old; }
    const QVector<QVariant> &old() const { return m_old; }
    void end() { m_old.clear(); }

    // Each writes `row` (values by field, the data fields bound). Insert returns what the
    // database gave back (field, value): the key of the new row. Modify and remove throw the
    // stale-row error when the row is no longer as it was read.
    QVector<QPair<int, QVariant>> insert(const QVector<QVariant> &row) const;
    void modify(const QVector<QVariant> &row) const;
    void remove(const QVector<QVariant> &row) const;

    // A row gone from the table told apart from one another desk changed.
    DbError staleRowError(const QVector<QVariant> &old, bool modifying) const;

private:
    void bindRow(Query &query, const QVector<QVariant> &row, const QVector<QVariant> &old) const;

    Connection &m_connection;
    const RecordFields &m_fields;
    const UpdateSql *m_update = nullptr;
    QVector<QVariant> m_old;
};
