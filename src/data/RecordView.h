#pragma once

// The view builder of a record set: what its statement becomes under a filter and a sort. In
// the database, by wrapping the statement, when every field involved has an SQL form (a data
// column, a calculated field with its `sql`, a lookup into a set whose own statement can be
// nested); otherwise in memory, over every row read. It builds the statements the reader runs
// (the rows, their count, the probe for one row by key) and the order of the rows shown in memory.

#include "RecordFields.h"

#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>

#include <vector>

using SqlParams = QVector<QPair<QString, QVariant>>;   // upper-case name, value

// What the reader runs: the rows, their count (empty: not countable apart, read whole), whether
// a row by the table's one key (:KEEP_KEY) is among them, and the parameters of all three.
struct RecordStatement {
    QString sql;
    QString count;
    QString probe;
    SqlParams params;
    bool nestable = true;   // may be wrapped in another statement (read by position, by key)
};

class RecordView {
public:
    struct Spec {
        QString filter;            // rows whose text in one of `filterFields` contains it
        QStringList filterFields;  // ignoring case and accents
        QString sortField;         // empty: the statement's own order
        bool descending = false;
        bool isEmpty() const { return filter.isEmpty() && sortField.isEmpty(); }
        bool operator==(const Spec &o) const
        {
            return filter == o.filter && filterFields == o.filterFields && sortField == o.sortField && descending == o.descending;
        }
    };

    explicit RecordView(const RecordFields &fields) : m_fields(fields) {}

    void setSpec(const Spec &spec) { m_spec = spec; }
    const Spec &spec() const { return m_spec; }

    // A statement that starts with WITH cannot be nested in another: it is read whole, and its
    // count and view come from its rows.
    static bool nestable(const QString &sql);
    // True when the view must run in memory over `sql` (a list read whole holds every row anyway).
    bool needsMemory(const QString &sql, bool readWhole) const;
    // The statement `sql` with the view's condition and order, or as it stands when the view is
    // empty or runs in memory.
    RecordStatement build(const QString &sql, const SqlParams &params, bool readWhole) const;

    // The field's value as an SQL expression over the statement's row (alias `alias`), or a null
    // string when it has none; parameters it needs are added to `params`.
    QString sqlValue(int field, const QString &alias, SqlParams *params) const;
    // The same as the grid shows it (text), for finding.
    QString sqlText(int field, const QString &alias, SqlParams *params) const;
    // Text as the filter compares it: case and accents folded.
    static QString foldedText(const QString &text);

    // The rows 0 to `rows` - 1 of `set` that the view shows, in its order (filter and sort in
    // memory, ties by key as the database breaks them).
    std::vector<int> memoryRows(const RecordSet &set, int rows) const;

private:
    const RecordFields &m_fields;
    Spec m_spec;
};
