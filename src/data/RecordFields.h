#pragma once

// The fields of a record set, which every part of it reads: their definitions in order and by
// name, the table behind the data fields, and the two rules every part shares: a value made the
// field's type (coerce) and a key compared as text (keyText).

#include "FieldType.h"
#include "RowStore.h"
#include "TypedInput.h"

#include <QHash>
#include <QStringList>
#include <QVariant>
#include <QVector>

class RecordSet;

enum class FieldKind { Data, Lookup, Calculated };

enum class DisplayFormat {
    Plain,        // integers as they are, numbers in general format, text as stored
    Money,        // local currency
    HourMinute,   // "hh:mm"
    Digits,       // general format with `digits` significant digits
    Decimals      // fixed format with `digits` decimals, the same for every row of a column
};

struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;
    bool required = false;
    FieldKind kind = FieldKind::Data;

    // Lookup fields: the value of `resultField` in the row of `lookupSet` whose `lookupKey`
    // equals this row's `keyField` (which may itself be a lookup field).
    QString keyField;
    RecordSet *lookupSet = nullptr;
    QString lookupKey;
    QString resultField;

    DisplayFormat format = DisplayFormat::Plain;
    int digits = 15;
    // What a typed number of a Double field may be (its limit); integers take the 32-bit range.
    TypedInput::Kind numberKind = TypedInput::Kind::Measure;
    QString editMask;
    QVariant defaultValue;   // value a new row starts with

    // Calculated fields: the same value as an SQL expression over the row's columns, each
    // written "{column}" (for example "coalesce({SUPCOST}, 0) + coalesce({OPECOST}, 0)"), so
    // that finding and sorting by the field run in the database. Empty: they run in memory,
    // after every row is read.
    QString sql;
};

class RecordFields {
public:
    int count() const { return int(m_fields.size()); }
    int indexOf(const QString &name) const { return m_index.value(name, -1); }   // -1 when unknown
    const FieldDef &at(int field) const { return m_fields.at(field); }
    FieldDef &at(int field) { return m_fields[field]; }
    const QVector<FieldDef> &all() const { return m_fields; }
    const TableDef *table() const { return m_table; }

    // The data fields become `columns` of `table` (all when empty); derived fields stay after them.
    void setColumns(const TableDef &table, const QStringList &columns);
    FieldDef &add(const FieldDef &field);
    // How a RowStore holds them: data and calculated fields stored, lookups computed.
    static RowStore::Column storedAs(const FieldDef &field) { return {field.kind != FieldKind::Lookup, field.type}; }
    QVector<RowStore::Column> storedColumns() const;

    // The fields of the table's key columns, in key order; -1 for a key column not among them.
    QVector<int> keyFields() const;
    // The field of the table's one key column, -1 when it has another number of keys.
    QString singleKey() const { return m_table && m_table->keys.size() == 1 ? m_table->keys.first() : QString(); }

    // A value as the field holds it (int, double, QString, QDate, QTime; invalid for NULL).
    // Throws DbError for an integer beyond the column's range.
    static QVariant coerce(const FieldDef &def, const QVariant &value);
    // Keys compare by this text: 3, 3.0 and "3" are the same key.
    static QString keyText(const QVariant &value);

private:
    QVector<FieldDef> m_fields;
    QHash<QString, int> m_index;
    const TableDef *m_table = nullptr;
};
