/*
 * Keeps a table of rows as one array per column, with texts packed end to end in a shared byte
 * area and reached through offsets. The arrays of stored columns are as long as m_rows, so methods
 * that add, drop or move rows touch them all in step. Values enter through setValue, which turns a
 * QVariant into a call of a typed setter, and leave through value. Replaced texts stay in the byte
 * area as dead bytes until compactText copies the live ones together, which setUtf8 and reorder
 * ask for.
 */
#include "RowStore.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <algorithm>
#include <cstring>

namespace {

// A text held at `p`: its length in 7-bit groups, low first (the high bit telling that another
// group follows), then its bytes. Returns the length and leaves `p` on the first byte.
size_t textLength(const char *&p)
{
    // Each byte gives seven more bits, the lowest first. The bytes 0xAC 0x02 read as 44 and then 2
    // shifted by 7, so 44 + 256 = 300.
    size_t length = 0;
    int shift = 0;
    unsigned char byte;
    do {
        byte = static_cast<unsigned char>(*p++);
        length |= size_t(byte & 0x7f) << shift;
        shift += 7;
    } while (byte & 0x80);
    return length;
}

} // namespace

void RowStore::setColumns(const QVector<Column> &columns)
{
    m_columns.clear();
    m_text.clear();
    m_deadText = 0;
    // Zero before the columns are added, because addColumn sizes its arrays by m_rows.
    m_rows = 0;
    for (const Column &c : columns)
        addColumn(c);
}

// Rows already held get null in the new column, so its arrays start as long as the others. A
// column that is not stored gets no array, and the methods that walk the columns must skip it.
void RowStore::addColumn(const Column &column)
{
    Data d;
    d.kind = column;
    if (column.stored) {
        switch (column.type) {
        case FieldType::String:
            d.texts.assign(size_t(m_rows), NoText);
            break;
        case FieldType::Double:
            d.doubles.assign(size_t(m_rows), 0.0);
            d.nulls.assign(size_t(m_rows), true);
            break;
        default:
            d.ints.assign(size_t(m_rows), 0);
            d.nulls.assign(size_t(m_rows), true);
            break;
        }
    }
    m_columns.push_back(std::move(d));
}

// The columns stay, only the rows go. Swapping with an empty temporary gives the memory back,
// which vector::clear would not do.
void RowStore::clear()
{
    for (Data &d : m_columns) {
        std::vector<qint32>().swap(d.ints);
        std::vector<double>().swap(d.doubles);
        std::vector<quint32>().swap(d.texts);
        std::vector<bool>().swap(d.nulls);
    }
    std::vector<char>().swap(m_text);
    m_deadText = 0;
    m_rows = 0;
}

// Makes room in the column arrays only; the shared text area still grows as texts arrive.
void RowStore::reserve(int rows)
{
    for (Data &d : m_columns) {
        if (!d.kind.stored)
            continue;
        switch (d.kind.type) {
        case FieldType::String: d.texts.reserve(size_t(rows)); break;
        case FieldType::Double: d.doubles.reserve(size_t(rows)); d.nulls.reserve(size_t(rows)); break;
        default: d.ints.reserve(size_t(rows)); d.nulls.reserve(size_t(rows)); break;
        }
    }
}

// The zeros pushed beside a true null flag are fillers that keep values and flags at the same
// index. The old m_rows is the new row's index.
int RowStore::appendRow()
{
    for (Data &d : m_columns) {
        if (!d.kind.stored)
            continue;
        switch (d.kind.type) {
        case FieldType::String: d.texts.push_back(NoText); break;
        case FieldType::Double: d.doubles.push_back(0.0); d.nulls.push_back(true); break;
        default: d.ints.push_back(0); d.nulls.push_back(true); break;
        }
    }
    return m_rows++;
}

// Every row from `at` on moves up by one, so indexes held by a caller go stale and the cost grows
// with the rows behind. A position at or past the end appends; a negative one is not caught.
void RowStore::insertRow(int at)
{
    if (at >= m_rows) {
        appendRow();
        return;
    }
    for (Data &d : m_columns) {
        if (!d.kind.stored)
            continue;
        switch (d.kind.type) {
        case FieldType::String: d.texts.insert(d.texts.begin() + at, NoText); break;
        case FieldType::Double:
            d.doubles.insert(d.doubles.begin() + at, 0.0);
            d.nulls.insert(d.nulls.begin() + at, true);
            break;
        default:
            d.ints.insert(d.ints.begin() + at, 0);
            d.nulls.insert(d.nulls.begin() + at, true);
            break;
        }
    }
    ++m_rows;
}

// An index out of range is ignored. Only a text's offset is erased here: its bytes remain in
// m_text until the next compaction.
void RowStore::removeRow(int at)
{
    if (at < 0 || at >= m_rows)
        return;
    for (Data &d : m_columns) {
        if (!d.kind.stored)
            continue;
        switch (d.kind.type) {
        case FieldType::String:
            if (d.texts[size_t(at)] != NoText)
                m_deadText += 1;   // counted roughly; compaction measures again
            d.texts.erase(d.texts.begin() + at);
            break;
        case FieldType::Double:
            d.doubles.erase(d.doubles.begin() + at);
            d.nulls.erase(d.nulls.begin() + at);
            break;
        default:
            d.ints.erase(d.ints.begin() + at);
            d.nulls.erase(d.nulls.begin() + at);
            break;
        }
    }
    --m_rows;
}

// Checks no range, unlike value(), so row and column must exist. A text is null by its offset,
// other types by their flag, and a column that is not stored is null for any row.
bool RowStore::isNull(int row, int column) const
{
    const Data &d = m_columns[size_t(column)];
    if (!d.kind.stored)
        return true;
    if (d.kind.type == FieldType::String)
        return d.texts[size_t(row)] == NoText;
    return d.nulls[size_t(row)];
}

QVariant RowStore::value(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= int(m_columns.size()))
        return QVariant();
    const Data &d = m_columns[size_t(column)];
    if (!d.kind.stored || isNull(row, column))
        return QVariant();
    switch (d.kind.type) {
    case FieldType::Integer: return QVariant(int(d.ints[size_t(row)]));
    case FieldType::Double: return QVariant(d.doubles[size_t(row)]);
    case FieldType::Date: return QVariant(QDate::fromJulianDay(d.ints[size_t(row)]));
    case FieldType::Time: return QVariant(QTime::fromMSecsSinceStartOfDay(d.ints[size_t(row)]));
    case FieldType::String: {
        const QByteArrayView text = utf8At(row, column);
        return QVariant(QString::fromUtf8(text.data(), text.size()));
    }
    }
    return QVariant();
}

// The column must exist and the row too, since only value() checks them. An empty string is not a
// null: it is stored as a text of length 0 with an offset of its own.
void RowStore::setValue(int row, int column, const QVariant &v)
{
    const Data &d = m_columns[size_t(column)];
    if (!d.kind.stored)
        return;
    if (!v.isValid() || v.isNull()) {
        setNull(row, column);
        return;
    }
    switch (d.kind.type) {
    case FieldType::Integer: setInt(row, column, v.toInt()); break;
    case FieldType::Double: setDouble(row, column, v.toDouble()); break;
    case FieldType::Date: setJulianDay(row, column, qint32(v.toDate().toJulianDay())); break;
    case FieldType::Time: setMsecs(row, column, v.toTime().msecsSinceStartOfDay()); break;
    case FieldType::String: {
        const QByteArray text = v.toString().toUtf8();
        setUtf8(row, column, QByteArrayView(text));
        break;
    }
    }
}

// For a number only the flag changes and the old value stays in the array, so intAt on a null
// returns something meaningless.
void RowStore::setNull(int row, int column)
{
    Data &d = m_columns[size_t(column)];
    if (!d.kind.stored)
        return;
    if (d.kind.type == FieldType::String) {
        if (d.texts[size_t(row)] != NoText)
            ++m_deadText;
        d.texts[size_t(row)] = NoText;
    } else {
        d.nulls[size_t(row)] = true;
    }
}

// Does not look at the column's type: a column without an integer array would be indexed out of
// bounds. Clearing the flag is what makes the value visible to value().
void RowStore::setInt(int row, int column, qint32 value)
{
    Data &d = m_columns[size_t(column)];
    d.ints[size_t(row)] = value;
    d.nulls[size_t(row)] = false;
}

void RowStore::setDouble(int row, int column, double value)
{
    Data &d = m_columns[size_t(column)];
    d.doubles[size_t(row)] = value;
    d.nulls[size_t(row)] = false;
}

void RowStore::setJulianDay(int row, int column, qint32 day) { setInt(row, column, day); }
void RowStore::setMsecs(int row, int column, qint32 msecs) { setInt(row, column, msecs); }

// `text` may point into m_text itself, for instance a view from utf8At, which the growth of that
// vector would leave dangling. The copy made for that case lies outside the store, so the second
// call goes straight on.
void RowStore::setUtf8(int row, int column, QByteArrayView text)
{
    if (!m_text.empty() && text.data() >= m_text.data() && text.data() < m_text.data() + m_text.size()) {
        const QByteArray copy = text.toByteArray();   // a text of this store: kept apart while the store grows
        setUtf8(row, column, QByteArrayView(copy));
        return;
    }
    Data &d = m_columns[size_t(column)];
    quint32 &slot = d.texts[size_t(row)];
    // The same text again (a row calculated afresh) takes no new room.
    if (slot != NoText && utf8At(row, column) == text)
        return;
    // The text about to be replaced becomes dead: its bytes plus one for the length, an estimate
    // that is enough to decide when to compact.
    if (slot != NoText)
        m_deadText += utf8At(row, column).size() + 1;
    // Both limits must be passed: more than 1,048,576 dead bytes and more than half of the area.
    // Small stores are thus never copied for little gain, and large ones only when at least about
    // half would go.
    if (m_deadText > 1 << 20 && m_deadText > qint64(m_text.size()) / 2) {
        compactText();
    }
    const size_t length = size_t(text.size());
    const size_t at = m_text.size();
    if (at + length + 3 > size_t(NoText))
        compactText();   // never beyond what an offset can address (a list of gigabytes of text)
    // The length in 7-bit groups, low first, the high bit telling that another group follows.
    size_t n = length;
    // A length of 300 gives 44 with the high bit set (0xAC), then 2 (0x02). A length of 0 still
    // writes one byte, because the test comes after the push.
    do {
        char byte = char(n & 0x7f);
        n >>= 7;
        if (n)
            byte = char(byte | 0x80);
        m_text.push_back(byte);
    } while (n);
    m_text.insert(m_text.end(), text.data(), text.data() + length);
    d.texts[size_t(row)] = quint32(at);
}

// The null flag is not consulted, so the caller asks isNull first.
qint32 RowStore::intAt(int row, int column) const
{
    return m_columns[size_t(column)].ints[size_t(row)];
}

// A null gives a null view, an empty text a view of size 0. The view points into m_text and holds
// only until a text is next written or the area compacted.
QByteArrayView RowStore::utf8At(int row, int column) const
{
    const quint32 at = m_columns[size_t(column)].texts[size_t(row)];
    if (at == NoText)
        return QByteArrayView();
    const char *p = m_text.data() + at;
    const size_t length = textLength(p);
    return QByteArrayView(p, qsizetype(length));
}

QVector<QVariant> RowStore::rowValues(int row) const
{
    QVector<QVariant> values(int(m_columns.size()));
    for (int c = 0; c < int(m_columns.size()); ++c)
        values[c] = value(row, c);
    return values;
}

void RowStore::setRowValues(int row, const QVector<QVariant> &values)
{
    for (int c = 0; c < int(m_columns.size()) && c < values.size(); ++c)
        setValue(row, c, values.at(c));
}

// Entry i names the old row that becomes row i: {2, 0} on three rows puts row 2 first, row 0
// second and drops row 1. Indexes must be valid, as they are not checked. Texts move by their
// offsets alone, and the compaction at the end then drops the bytes of the rows left out.
void RowStore::reorder(const std::vector<int> &rows)
{
    for (Data &d : m_columns) {
        if (!d.kind.stored)
            continue;
        if (d.kind.type == FieldType::String) {
            std::vector<quint32> texts(rows.size());
            for (size_t i = 0; i < rows.size(); ++i)
                texts[i] = d.texts[size_t(rows[i])];
            d.texts.swap(texts);
            continue;
        }
        std::vector<bool> nulls(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            nulls[i] = d.nulls[size_t(rows[i])];
        d.nulls.swap(nulls);
        if (d.kind.type == FieldType::Double) {
            std::vector<double> doubles(rows.size());
            for (size_t i = 0; i < rows.size(); ++i)
                doubles[i] = d.doubles[size_t(rows[i])];
            d.doubles.swap(doubles);
        } else {
            std::vector<qint32> ints(rows.size());
            for (size_t i = 0; i < rows.size(); ++i)
                ints[i] = d.ints[size_t(rows[i])];
            d.ints.swap(ints);
        }
    }
    m_rows = int(rows.size());
    compactText();
}

// Copies only the texts some slot still points to, so dead ones vanish without being searched for.
// Length bytes and text are copied together, and views handed out earlier become invalid.
void RowStore::compactText()
{
    std::vector<char> text;
    text.reserve(m_text.size() - size_t(qMin<qint64>(m_deadText, qint64(m_text.size()))));
    for (Data &d : m_columns) {
        if (!d.kind.stored || d.kind.type != FieldType::String)
            continue;
        for (quint32 &slot : d.texts) {
            if (slot == NoText)
                continue;
            const char *start = m_text.data() + slot;
            const char *p = start;
            const size_t length = textLength(p);
            const size_t total = size_t(p - start) + length;
            // Taken before the insert, when the size of the new area is exactly where this text
            // will begin.
            slot = quint32(text.size());
            text.insert(text.end(), start, start + total);
        }
    }
    m_text.swap(text);
    m_deadText = 0;
}

// vector<bool> packs its flags, so its capacity is in bits and is rounded up to bytes: 9 bits
// count as 2.
qint64 RowStore::bytesHeld() const
{
    qint64 bytes = qint64(m_text.capacity());
    for (const Data &d : m_columns) {
        bytes += qint64(d.ints.capacity() * sizeof(qint32)) + qint64(d.doubles.capacity() * sizeof(double))
            + qint64(d.texts.capacity() * sizeof(quint32)) + qint64((d.nulls.capacity() + 7) / 8);
    }
    return bytes + qint64(m_columns.capacity() * sizeof(Data));
}
