#include "RecordReader.h"
#include "Connection.h"
#include "RowCounter.h"
#include "Sql.h"

#include <limits>

namespace {

// Rows read at open: a screenful and more, few enough to come at once.
constexpr int FirstBatch = 200;
// Later batches double up to this.
constexpr int LargestBatch = 8192;
// A jump to a row this far beyond the rows read, among the last rows of the list, reads the last
// rows by position; a nearer one reads on in order.
int tailGap = RecordReader::DefaultTailGap;
// The last rows read by such a jump: a screenful and more, or from the row asked for to the end
// when that is at most MostTailRows rows.
constexpr int TailRows = 200;
constexpr int MostTailRows = 4096;

// Binds the parameters that the statement has (a part cut off, such as the order, may have
// taken some away).
void bindPresent(Query &query, const SqlParams &params)
{
    const QStringList names = query.parameterNames();
    for (const auto &p : params)
        if (names.contains(p.first.toUpper()))
            query.bind(p.first, p.second);
}

} // namespace

RecordReader::RecordReader(Connection &connection, const RecordFields &fields, Host &host, QObject *asker)
    : m_connection(connection), m_fields(fields), m_host(host), m_asker(asker)
{
}

RecordReader::~RecordReader() = default;

void RecordReader::setColumns(const QVector<RowStore::Column> &columns)
{
    m_store.setColumns(columns);
    m_tail.setColumns(columns);
}

void RecordReader::addColumn(const RowStore::Column &column)
{
    m_store.addColumn(column);
    m_tail.addColumn(column);
}

void RecordReader::setTailGap(int rows)
{
    tailGap = qMax(1, rows);
}

// ---- the statement ---------------------------------------------------------------------------

void RecordReader::start(const RecordStatement &statement, bool whole)
{
    reset();
    m_statement = statement;
    ++m_reading;
    if (!m_cursor)
        m_cursor = std::make_unique<Cursor>(m_connection);
    m_cursor->open(m_statement.sql, m_statement.params);
    m_columnOf.fill(-1, m_fields.count());
    for (int f = 0; f < m_fields.count(); ++f)
        if (m_fields.at(f).kind == FieldKind::Data)
            m_columnOf[f] = m_cursor->columnIndex(m_fields.at(f).name);
    m_atEnd = false;
    m_consumed = 0;
    m_expected = 0;
    m_counted = false;   // no look past the batch until counted
    m_nextBatch = FirstBatch;
    try {
        fetch(whole || m_statement.count.isEmpty() ? std::numeric_limits<int>::max() : FirstBatch);
        if (!m_atEnd)
            startCount();
    } catch (...) {
        reset();
        throw;
    }
}

void RecordReader::reset()
{
    if (m_cursor)
        m_cursor->close();
    if (!m_counted && m_connection.isOpen())
        m_connection.rowCounter()->cancel(m_asker);
    m_counted = true;
    m_store.clear();
    m_tail.clear();
    m_tailStart = -1;
    m_order.clear();
    m_ordered = false;
    m_skipKeys.clear();
    m_localTail.clear();
    m_atEnd = true;
    m_expected = m_consumed = 0;
    invalidateIndexes();
}

void RecordReader::close()
{
    reset();
    m_cursor.reset();
}

// ---- the count -------------------------------------------------------------------------------

// The rows not read yet are counted: on this connection when its transaction has written (other
// attachments would not see those rows), else away from the window, the answer coming a moment
// after the first rows are shown.
void RecordReader::startCount()
{
    m_counted = false;
    if (!m_connection.wroteInTransaction()) {
        const quint64 reading = m_reading;
        m_connection.rowCounter()->count(m_asker, m_statement.count, m_statement.params, [this, reading](qint64 rows) {
            if (reading == m_reading && m_cursor)
                takeCount(rows);
        });
        return;
    }
    countNow();
}

void RecordReader::countNow()
{
    if (isFullyRead() || m_counted || m_statement.count.isEmpty())
        return;
    m_connection.rowCounter()->cancel(m_asker);
    Query count(m_connection, m_statement.count);
    bindPresent(count, m_statement.params);
    takeCount(count.scalar().toLongLong());
}

void RecordReader::takeCount(qint64 rows)
{
    if (isFullyRead())
        return;
    m_expected = rows;
    m_counted = true;
    if (m_consumed >= m_expected)
        fetch(0);   // every counted row read: whether the end is there
    m_host.countChanged();   // the count has come (the counter shows it from now on)
}

int RecordReader::recordCount() const
{
    if (m_tailStart >= 0)
        return m_tailStart + m_tail.rowCount();   // the last rows read: the end is there
    const int held = rowsHeld();
    if (isFullyRead())
        return held;
    // Not at the end yet: the rows counted, at least one more than held (the reader finds out);
    // one more until the count comes.
    const qint64 rest = m_counted ? qMax<qint64>(1, m_expected - m_consumed) : 1;
    return int(qMin<qint64>(held + rest, std::numeric_limits<int>::max()));
}

qint64 RecordReader::bytesHeld() const
{
    return m_store.bytesHeld() + m_tail.bytesHeld() + qint64(m_order.capacity() * sizeof(int)) + qint64(m_skipKeys.size()) * 48;
}

// ---- reading on ------------------------------------------------------------------------------

bool RecordReader::ensureRow(int row)
{
    if (inTail(row) || (row >= rowsHeld() + tailGap && readTail(row)))
        return row < recordCount();
    return readOn(row);
}

bool RecordReader::readOn(int row)
{
    while (row >= rowsHeld() && !isFullyRead() && !m_fetching) {
        const int want = qMax(qMin<qint64>(qint64(row) + 1 - rowsHeld(), std::numeric_limits<int>::max()), qint64(m_nextBatch));
        m_nextBatch = qMin(m_nextBatch * 2, LargestBatch);
        // Nothing came short of the end: a row being typed among the last rows held apart
        // keeps them, and the rows read in order have reached them.
        if (fetch(want) == 0 && !isFullyRead())
            break;
    }
    return row < rowsHeld();
}

int RecordReader::fetch(int wanted)
{
    if (m_fetching || isFullyRead() || !m_cursor)
        return 0;
    m_fetching = true;
    const int countBefore = recordCount();
    const bool countedBefore = isCounted();
    const int begin = m_store.rowCount();
    // A row being typed among the last rows held apart keeps them: the rows read in order stop
    // where those begin.
    const bool keepTail = inTail(m_host.editingRow());
    if (keepTail)
        wanted = qMin(wanted, qMax(0, m_tailStart - begin));
    int added = 0;
    try {
        if (!m_cursor->isOpen()) {
            // A commit or rollback ended the statement half way: run it again in the new
            // transaction and pass over the rows already held.
            m_cursor->open(m_statement.sql, m_statement.params);
            ++m_reading;
            for (int r = 0; r < m_store.rowCount(); ++r) {
                const QString key = keyIn(m_store, r);
                if (!key.isEmpty())
                    m_skipKeys.insert(key);
            }
            m_consumed = 0;
        }
        auto take = [this, &added]() {
            if (!m_cursor->next()) {
                m_atEnd = true;
                return false;
            }
            ++m_consumed;
            if (!m_skipKeys.isEmpty() && m_skipKeys.contains(cursorKey(*m_cursor)))
                return true;
            storeCursorRow(*m_cursor, m_store, m_store.appendRow());
            ++added;
            return true;
        };
        // The rows asked for come in batches, each in one call (a watched connection keeps the
        // windows alive meanwhile).
        m_cursor->readAhead(wanted);
        while (added < wanted && take()) {
        }
        // Every counted row read: one more tells whether the end is really there.
        for (const int had = added; !keepTail && !m_atEnd && m_counted && m_consumed >= m_expected && added == had;)
            take();
        // Reaching the last rows held apart: on to the end, whose rows replace them.
        if (!keepTail && m_tailStart >= 0 && m_store.rowCount() >= m_tailStart)
            m_cursor->readAhead(std::numeric_limits<qint64>::max());
        while (!keepTail && m_tailStart >= 0 && m_store.rowCount() >= m_tailStart && take()) {
        }
        if (added > 0)
            m_host.rowsRead(begin, m_store.rowCount());
    } catch (...) {
        m_fetching = false;
        throw;
    }
    if (m_atEnd) {
        m_cursor->close();
        m_skipKeys.clear();
    }
    m_fetching = false;
    if (m_atEnd)
        dropTail();
    if (recordCount() != countBefore || isCounted() != countedBefore)
        m_host.countChanged();
    return added;
}

void RecordReader::storeCursorRow(const Cursor &cursor, RowStore &store, int row)
{
    Cursor::Raw raw;
    for (int f = 0; f < m_fields.count(); ++f) {
        const int c = m_columnOf.at(f);
        if (c < 0)
            continue;
        cursor.raw(c, &raw);
        if (raw.kind == Cursor::Raw::Null)
            continue;
        const FieldDef &def = m_fields.at(f);
        switch (def.type) {
        case FieldType::Integer:
            if (raw.kind == Cursor::Raw::Integer && raw.integer >= std::numeric_limits<int>::min()
                && raw.integer <= std::numeric_limits<int>::max()) {
                store.setInt(row, f, qint32(raw.integer));
                continue;
            }
            break;
        case FieldType::Double:
            if (raw.kind == Cursor::Raw::Real) {
                store.setDouble(row, f, raw.real);
                continue;
            }
            if (raw.kind == Cursor::Raw::Integer) {
                store.setDouble(row, f, double(raw.integer));
                continue;
            }
            break;
        case FieldType::String:
            if (raw.kind == Cursor::Raw::Text) {
                store.setUtf8(row, f, QByteArrayView(raw.text, raw.length));
                continue;
            }
            break;
        case FieldType::Date:
            if (raw.kind == Cursor::Raw::Day) {
                store.setJulianDay(row, f, qint32(raw.integer));
                continue;
            }
            break;
        case FieldType::Time:
            if (raw.kind == Cursor::Raw::Msecs) {
                store.setMsecs(row, f, qint32(raw.integer));
                continue;
            }
            break;
        }
        store.setValue(row, f, RecordFields::coerce(def, cursor.value(c)));
    }
}

// ---- keys ------------------------------------------------------------------------------------

// The key of a row of `store` as one text (the key columns joined), empty when it has none.
QString RecordReader::keyIn(const RowStore &store, int row) const
{
    const QVector<int> keys = m_fields.keyFields();
    if (keys.isEmpty())
        return QString();
    QStringList parts;
    for (int f : keys) {
        if (f < 0)
            return QString();
        parts << RecordFields::keyText(store.value(row, f));
    }
    return parts.join(QChar(0x1f));
}

QString RecordReader::cursorKey(const Cursor &cursor) const
{
    const QVector<int> keys = m_fields.keyFields();
    if (keys.isEmpty())
        return QString();
    QStringList parts;
    for (int f : keys) {
        if (f < 0 || m_columnOf.value(f, -1) < 0)
            return QString();
        parts << RecordFields::keyText(RecordFields::coerce(m_fields.at(f), cursor.value(m_columnOf.at(f))));
    }
    return parts.join(QChar(0x1f));
}

// A row held that the statement, still being read, may bring again later (a row inserted or
// re-keyed here while the cursor reads live rows): the cursor must pass over it.
void RecordReader::noteLocalKey(int storeRow)
{
    if (isFullyRead())
        return;
    const QString key = keyIn(m_store, storeRow);
    if (!key.isEmpty())
        m_skipKeys.insert(key);
}

void RecordReader::notePosted(int row)
{
    int s = 0;
    storeOf(row, &s);
    // Among the last rows held apart, it stays there when the rows read in order reach them.
    if (inTail(row)) {
        const QString key = keyIn(m_tail, s);
        if (!key.isEmpty()) {
            m_localTail.insert(key);
            m_skipKeys.insert(key);
        }
    } else {
        noteLocalKey(s);
    }
}

// ---- the last rows held apart ----------------------------------------------------------------

// The last rows of the statement from about `row` on, read by position: the database passes over
// the rows before them, which are not read. Only for a list being read in order, whose statement
// can be nested and whose count is known, and a row among its last MostTailRows.
bool RecordReader::readTail(int row)
{
    if (inTail(row))
        return true;
    // Moving up from the last rows held apart, still far from the rows read in order: the last
    // rows are read again from a screenful above the row asked for.
    const bool above = m_tailStart >= 0 && row < m_tailStart;
    if (m_tailStart >= 0 && !above)
        return false;
    if (m_host.editingRow() >= 0 || isFullyRead() || m_fetching || !m_cursor || m_statement.sql.isEmpty()
        || !m_statement.nestable)
        return false;
    if (!m_counted)
        countNow();
    if (isFullyRead() || !m_counted)
        return false;
    const int held = rowsHeld();
    const qint64 total = recordCount();
    const qint64 asked = qMin<qint64>(row, total - 1);
    if (asked < qint64(held) + tailGap || total - asked > MostTailRows)
        return false;
    const qint64 start = above ? qMax(asked - TailRows, total - MostTailRows) : qMin(asked, total - TailRows);
    if (start <= held)
        return false;
    const int countBefore = recordCount();
    Mark mark;
    QVector<QPair<int, QVector<QVariant>>> kept;   // rows posted here among the old last rows
    if (above) {
        const int current = m_host.currentRow();
        mark = inTail(current) ? markOf(current) : Mark();
        kept = localTailRows();
        m_tail.clear();
        m_tailStart = -1;
        invalidateIndexes();
    }
    m_fetching = true;
    try {
        // The statement's rows are numbered from 1; the ones not read yet start after m_consumed.
        SqlParams params = m_statement.params;
        params.append({QStringLiteral("TAIL_FROM"), m_consumed + (start - held) + 1});
        params.append({QStringLiteral("TAIL_TO"), qint64(std::numeric_limits<int>::max())});
        Cursor cursor(m_connection);
        cursor.open(QStringLiteral("select * from (%1) t rows :TAIL_FROM to :TAIL_TO").arg(m_statement.sql), params);
        cursor.readAhead(MostTailRows + 1);
        while (cursor.next()) {
            if (!m_skipKeys.isEmpty() && m_skipKeys.contains(cursorKey(cursor)))
                continue;   // held already, among the first rows
            storeCursorRow(cursor, m_tail, m_tail.appendRow());
        }
        if (m_tail.rowCount() > 0 || !kept.isEmpty()) {
            m_tailStart = int(start);
            invalidateIndexes();
            m_host.rowsRead(m_tailStart, m_tailStart + m_tail.rowCount());
            // (they are passed over as held; back where they were shown, calculated already)
            for (const auto &row : std::as_const(kept)) {
                const int at = qBound(0, row.first - m_tailStart, m_tail.rowCount());
                m_tail.insertRow(at);
                m_tail.setRowValues(at, row.second);
            }
            invalidateIndexes();
        }
    } catch (...) {
        m_fetching = false;
        m_tail.clear();
        m_tailStart = -1;
        invalidateIndexes();
        throw;
    }
    m_fetching = false;
    if (m_tailStart < 0) {
        // None there after all (rows deleted since the count): read on in order.
        if (mark.isValid()) {
            fetchAll();
            m_host.keepCurrent(mark);
        }
        return false;
    }
    if (mark.isValid())
        m_host.keepCurrent(mark);   // the same row, wherever the rows read again put it
    if (recordCount() != countBefore)
        m_host.countChanged();
    return true;
}

// The rows read in order have reached the last rows held apart: these go, and the current row, if
// it was one of them, is found again among the rows read in order.
void RecordReader::dropTail()
{
    if (m_tailStart < 0)
        return;
    const int current = m_host.currentRow();
    const Mark mark = inTail(current) ? markOf(current) : Mark();
    // Rows posted here among them were passed over by the rows read in order: they stay where
    // they were shown.
    const QVector<QPair<int, QVector<QVariant>>> kept = localTailRows();
    m_tail.clear();
    m_tailStart = -1;
    m_localTail.clear();
    for (const auto &row : kept) {
        const int at = qMin(row.first, m_store.rowCount());
        m_store.insertRow(at);
        m_store.setRowValues(at, row.second);
    }
    invalidateIndexes();
    if (mark.isValid())
        m_host.keepCurrent(mark);
}

// The rows posted here among the last rows held apart (shown row, values), in order.
QVector<QPair<int, QVector<QVariant>>> RecordReader::localTailRows() const
{
    QVector<QPair<int, QVector<QVariant>>> rows;
    if (m_localTail.isEmpty())
        return rows;
    for (int t = 0; t < m_tail.rowCount(); ++t)
        if (m_localTail.contains(keyIn(m_tail, t)))
            rows.append({m_tailStart + t, m_tail.rowValues(t)});
    return rows;
}

void RecordReader::closeGap()
{
    if (m_tailStart >= 0)
        fetchAll();
}

// ---- the rows held ---------------------------------------------------------------------------

const RowStore &RecordReader::storeOf(int row, int *at) const
{
    if (inTail(row)) {
        *at = row - m_tailStart;
        return m_tail;
    }
    *at = storeRow(row);
    return m_store;
}

QVariant RecordReader::heldValue(int row, int field) const
{
    int at = 0;
    const RowStore &store = storeOf(row, &at);
    return store.value(at, field);
}

QVector<QVariant> RecordReader::rowValues(int row) const
{
    return m_store.rowValues(storeRow(row));
}

void RecordReader::setRowValues(int row, const QVector<QVariant> &values)
{
    m_store.setRowValues(storeRow(row), values);
}

RecordReader::Mark RecordReader::markOf(int row) const
{
    Mark mark;
    mark.row = row;
    if (row >= 0 && m_fields.table())
        for (int f : m_fields.keyFields())
            mark.keys << (f >= 0 ? heldValue(row, f) : QVariant());
    return mark;
}

int RecordReader::findRow(const QString &field, const QVariant &key) const
{
    const int f = m_fields.indexOf(field);
    const QString k = RecordFields::keyText(key);
    if (f < 0 || k.isEmpty())
        return -1;
    // The index covers the rows held; rows read since are added to it.
    Index &index = m_indexes[field];
    const int held = rowsHeld();
    if (index.upTo > held)
        index = Index();
    if (index.upTo < held) {
        index.rows.reserve(held);
        for (int r = index.upTo; r < held; ++r) {
            const QString t = RecordFields::keyText(m_host.shownValue(r, f));
            const auto at = index.rows.constFind(t);
            if (at == index.rows.constEnd() || *at > r)
                index.rows.insert(t, r);   // the first row wins
        }
        index.upTo = held;
    }
    if (m_tailStart >= 0 && !index.tail) {
        for (int r = m_tailStart; r < recordCount(); ++r) {
            const QString t = RecordFields::keyText(m_host.shownValue(r, f));
            if (!index.rows.contains(t))
                index.rows.insert(t, r);
        }
        index.tail = true;
    }
    return index.rows.value(k, -1);
}

int RecordReader::findOrRead(const QString &field, const QVariant &key)
{
    int row = findRow(field, key);
    while (row < 0 && !isFullyRead() && !m_fetching) {
        readOn(rowsHeld());
        row = findRow(field, key);
    }
    return row;
}

void RecordReader::keepIndex(const QString &field)
{
    for (auto it = m_indexes.begin(); it != m_indexes.end();)
        it = it.key() == field ? std::next(it) : m_indexes.erase(it);
}

bool RecordReader::shownHolds(const QVariant &key) const
{
    if (m_statement.probe.isEmpty())
        return true;   // not to be asked: as if it were
    Query probe(m_connection, m_statement.probe);
    bindPresent(probe, m_statement.params);
    probe.bind(QStringLiteral("KEEP_KEY"), key);
    return !probe.scalar().isNull();
}

void RecordReader::setOrder(std::vector<int> rows)
{
    m_order = std::move(rows);
    m_ordered = true;
    invalidateIndexes();
}

void RecordReader::clearOrder()
{
    m_ordered = false;
    m_order.clear();
    invalidateIndexes();
}

int RecordReader::insertShownRow(int row)
{
    RowStore *store = &m_store;
    int s = row;
    if (inTail(row)) {
        store = &m_tail;
        s = row - m_tailStart;
        m_tail.insertRow(s);
    } else if (m_ordered) {
        s = m_store.appendRow();
        m_order.insert(m_order.begin() + row, s);
    } else {
        m_store.insertRow(row);
    }
    for (int f = 0; f < m_fields.count(); ++f)
        if (m_fields.at(f).kind == FieldKind::Data)
            store->setValue(s, f, RecordFields::coerce(m_fields.at(f), m_fields.at(f).defaultValue));
    invalidateIndexes();
    return s;
}

void RecordReader::removeShownRow(int row)
{
    if (inTail(row)) {
        m_localTail.remove(keyIn(m_tail, row - m_tailStart));
        m_tail.removeRow(row - m_tailStart);
        invalidateIndexes();
        return;
    }
    const int s = storeRow(row);
    m_store.removeRow(s);
    if (m_ordered) {
        m_order.erase(m_order.begin() + row);
        for (int &v : m_order)
            if (v > s)
                --v;
    }
    invalidateIndexes();
}
