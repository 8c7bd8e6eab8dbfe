#pragma once

// The look-up resolver of a record set: the values of its derived fields. A lookup finds its
// value among the rows its look-up set holds; when that set has not read every row, a key it
// does not hold yet is read by key through the set's own statement (in blocks of keys, kept
// until the rows change), or, for a calculated or lookup result, by reading the set on until it
// holds it. Calculated fields are filled batch by batch: the prepare handler runs once per batch
// of rows read, then the calc handler for each of its rows.

#include "RecordFields.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

class RecordSet;

class LookupResolver {
public:
    using CalcHandler = std::function<void(RecordSet &, int row)>;
    using PrepareHandler = std::function<void(RecordSet &)>;

    explicit LookupResolver(RecordSet &set) : m_set(set) {}

    // ---- lookups
    // The value of lookup field `def` in shown row `row` of the set.
    QVariant lookupValue(const FieldDef &def, int row) const;
    // What was read by key about rows whose `keyField` holds one of `keys` is read again when
    // next asked; drop() forgets everything read by key.
    void forget(const QString &keyField, const QVector<QVariant> &keys);
    void drop() { m_keyed.clear(); }

    // ---- calculated fields
    void setCalcHandler(CalcHandler handler) { m_calc = std::move(handler); }
    void setPrepareHandler(PrepareHandler handler) { m_prepare = std::move(handler); }
    void calculate(int row);                    // one row afresh
    void calculateBatch(int begin, int end);    // rows just read, after the prepare handler
    bool bulkCalculation() const { return m_bulk; }
    int batchBegin() const { return m_batchBegin; }
    int batchEnd() const { return m_batchEnd; }

private:
    // The row of this set (not read to the end) whose `field` holds `key`, read by key through
    // its own statement with the other keys of `asker`'s rows near `askerRow`; null when none.
    const QVector<QVariant> *keyedRow(const QString &field, const QVariant &key, const RecordSet &asker,
                                      const FieldDef &def, int askerRow) const;
    void readByKeys(const QString &field, const QVector<QVariant> &keys) const;

    RecordSet &m_set;
    CalcHandler m_calc;
    PrepareHandler m_prepare;
    bool m_calculating = false;
    bool m_bulk = false;
    int m_batchBegin = 0;
    int m_batchEnd = 0;
    // Rows read by key for lookups, by key field and key text (an empty vector: no such row).
    mutable QHash<QString, QHash<QString, QVector<QVariant>>> m_keyed;
};
