/*
 * Finds the values of lookup fields in another record set and runs the calculation handlers over
 * rows. A lookup starts in the resolver of the asking set, tries the rows the source set holds,
 * and then turns to the source's own resolver, so m_set is the asker in lookupValue() but the
 * source in keyedRow() and readByKeys(). Rows read by key stay in m_keyed, one cache per key
 * field, where an empty entry records that no such row exists. forget() has to drop the entries
 * that a change of rows makes stale.
 */
#include "LookupResolver.h"
#include "Connection.h"
#include "RecordSet.h"
#include "Sql.h"
#include "SqlText.h"

#include <QSet>

namespace {

// Keys read together by a lookup that misses (one statement).
constexpr int KeysPerRead = 128;

} // namespace

// Tries the cheapest way first: the rows the source holds, then its cache of rows by key, then
// reading on. An inactive source, a null key or an unknown result field gives a null value.
QVariant LookupResolver::lookupValue(const FieldDef &def, int row) const
{
    const RecordSet *source = def.lookupSet;
    if (!source || !source->isActive())
        return QVariant();
    const QVariant key = m_set.value(row, def.keyField);
    if (key.isNull())
        return QVariant();
    int other = source->m_reader.findRow(def.lookupKey, key);
    if (other >= 0)
        return source->value(other, def.resultField);
    // A fully read source holds all its rows, so a key not found there has no row and needs no
    // statement.
    if (source->isFullyRead())
        return QVariant();
    const int result = source->fieldIndex(def.resultField);
    if (result < 0)
        return QVariant();
    if (source->field(result).kind == FieldKind::Data) {
        const QVector<QVariant> *values = source->m_lookups.keyedRow(def.lookupKey, key, m_set, def, row);
        return values ? values->value(result) : QVariant();
    }
    // A derived result needs the row among the set's own: read on to it.
    other = const_cast<RecordSet *>(source)->m_reader.findOrRead(def.lookupKey, key);
    return other >= 0 ? source->value(other, def.resultField) : QVariant();
}

// Returns null when no row has the key. The pointer leads into the cache, so it must be used
// before anything is inserted or erased there; lookupValue() copies its value out at once.
const QVector<QVariant> *LookupResolver::keyedRow(const QString &field, const QVariant &key, const RecordSet &asker,
                                                  const FieldDef &def, int askerRow) const
{
    QHash<QString, QVector<QVariant>> &cache = m_keyed[field];
    const QString text = RecordFields::keyText(key);
    auto it = cache.constFind(text);
    if (it == cache.constEnd()) {
        QVector<QVariant> keys{key};
        QSet<QString> seen{text};
        // The asker's rows around askerRow, among the same rows held (the first ones or the last).
        const RecordReader &rows = asker.m_reader;
        const bool tail = rows.inTail(askerRow);
        // Blocks are aligned to 128: row 300 starts at 256 and stops before 384 or at the end of
        // the rows held. If the row lies in a tail that starts at 290, the block starts at 290, as
        // the rows before it are not held.
        const int first = qMax(askerRow - askerRow % KeysPerRead, tail ? rows.tailStart() : 0);
        const int last = qMin(first + KeysPerRead, tail ? rows.recordCount() : rows.rowsHeld());
        const int keyField = asker.fieldIndex(def.keyField);
        for (int r = first; r < last && keys.size() < KeysPerRead; ++r) {
            const QVariant other = asker.value(r, keyField);
            const QString otherText = RecordFields::keyText(other);
            // Leaves out keys that need no read: empty ones, repeats, those already cached (known
            // misses too) and those of rows the source holds, which lookupValue() finds before it
            // comes here.
            if (otherText.isEmpty() || seen.contains(otherText) || cache.contains(otherText)
                || m_set.m_reader.findRow(field, other) >= 0)
                continue;
            seen.insert(otherText);
            keys << other;
        }
        readByKeys(field, keys);
        it = cache.constFind(text);
    }
    return it == cache.constEnd() || it->isEmpty() ? nullptr : &*it;
}

// Expects between 1 and KeysPerRead keys: the first one fills the spare places, and a key beyond
// the last place would be recorded as missing without being asked for.
void LookupResolver::readByKeys(const QString &field, const QVector<QVariant> &keys) const
{
    QHash<QString, QVector<QVariant>> &cache = m_keyed[field];
    for (const QVariant &k : keys)
        cache.insert(RecordFields::keyText(k), QVector<QVariant>());   // none, unless read below
    const RecordFields &fields = m_set.m_fields;
    QStringList columns;
    QVector<int> fieldOf;
    for (int f = 0; f < fields.count(); ++f) {
        // Only data fields are columns of the statement; derived ones stay null in the cached row,
        // which is why lookupValue() comes here for data fields only.
        if (fields.at(f).kind != FieldKind::Data)
            continue;
        columns << QStringLiteral("k.") + quotedIdentifier(fields.at(f).name);
        fieldOf << f;
    }
    const RecordStatement &statement = m_set.m_reader.statement();
    QString body, order;
    // The set's own statement becomes the inner query, so its conditions still decide which rows a
    // key can find; the ordering split off is not used.
    SqlText::splitOrderBy(statement.sql.isEmpty() ? m_set.sql() : statement.sql, &body, &order);
    // Always as many places as a full block, so that the statement is prepared once.
    QStringList places;
    for (int i = 0; i < KeysPerRead; ++i)
        places << QStringLiteral(":KEY%1").arg(i);
    Query query(m_set.connection(), QStringLiteral("select %1 from (%2) k where k.%3 in (%4)")
                                        .arg(columns.join(QLatin1String(", ")), body, quotedIdentifier(field),
                                             places.join(QLatin1String(", "))));
    const QStringList names = query.parameterNames();
    for (const auto &p : statement.params)
        if (names.contains(p.first.toUpper()))
            query.bind(p.first, p.second);
    // The keys stand last, in order: bound by position (by name, each would look through all).
    const int firstKey = int(names.indexOf(QStringLiteral("KEY0")));
    for (int i = 0; i < KeysPerRead; ++i)
        query.bind(firstKey + i, keys.value(i, keys.first()));
    query.exec();
    const int keyColumn = int(fieldOf.indexOf(fields.indexOf(field)));
    while (query.next()) {
        // Sized for all fields, not just the columns read, so that a field's index in the set is
        // also its index here.
        QVector<QVariant> values(fields.count());
        for (int c = 0; c < fieldOf.size(); ++c)
            values[fieldOf.at(c)] = RecordFields::coerce(fields.at(fieldOf.at(c)), query.value(c));
        const QString k = RecordFields::keyText(values.value(fieldOf.value(keyColumn)));
        if (cache.value(k).isEmpty())
            cache.insert(k, values);   // the first row wins, as among the rows held
    }
}

// The rest of what was read stands; every "no such row" goes, which one of them may now answer.
void LookupResolver::forget(const QString &keyField, const QVector<QVariant> &keys)
{
    QSet<QString> texts;
    for (const QVariant &k : keys)
        texts.insert(RecordFields::keyText(k));
    const int key = m_set.fieldIndex(keyField);
    for (auto it = m_keyed.begin(); it != m_keyed.end(); ++it) {
        QHash<QString, QVector<QVariant>> &cache = it.value();
        const bool byKey = it.key() == keyField;
        for (auto e = cache.begin(); e != cache.end();) {
            // In the cache by keyField the entry's own key decides, for misses too. In a cache by
            // another field a changed row may now carry a value that was missing, so all misses
            // go, along with the rows whose keyField is among the keys; if the set lacks that
            // field, everything goes.
            const bool about = byKey ? texts.contains(e.key())
                                     : e->isEmpty() || key < 0 || texts.contains(RecordFields::keyText(e->value(key)));
            e = about ? cache.erase(e) : std::next(e);
        }
    }
}

void LookupResolver::calculate(int row)
{
    // A call that comes in while the handler is running returns at once, so a handler cannot set
    // off itself without end.
    if (!m_calc || m_calculating || row < 0)
        return;
    m_calculating = true;
    try {
        m_calc(m_set, row);
    } catch (...) {
        // Without this reset a handler that throws would block every later calculation of the set.
        m_calculating = false;
        throw;
    }
    m_calculating = false;
}

// Works on rows [begin, end). The prepare handler runs once, before any row, so that the calc
// handler can draw on what it gathered.
void LookupResolver::calculateBatch(int begin, int end)
{
    m_batchBegin = begin;
    m_batchEnd = end;
    if (m_prepare)
        m_prepare(m_set);
    if (m_calc) {
        // Raised only around this loop and lowered on an exception too, so that a row calculated
        // later on its own does not pass for part of a batch.
        m_bulk = true;
        try {
            for (int r = begin; r < end; ++r)
                calculate(r);
        } catch (...) {
            m_bulk = false;
            throw;
        }
        m_bulk = false;
    }
}
