#include "RecordSet.h"
#include "Connection.h"
#include "DbError.h"
#include "RowCounter.h"
#include "SafeSums.h"
#include "Sql.h"
#include "SqlText.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Rows read at open: a screenful and more, few enough to come at once.
constexpr int FirstBatch = 200;
// Later batches double up to this.
constexpr int LargestBatch = 8192;
// A view that changes keeps the current row when it is among this many first rows.
constexpr int KeepCurrentWithin = 2000;
// Keys read together by a lookup that misses (one statement).
constexpr int KeysPerRead = 128;
// A jump to a row this far beyond the rows read, among the last rows of the list, reads the last
// rows by position; a nearer one reads on in order.
int tailGap = RecordSet::DefaultTailGap;
// The last rows read by such a jump: a screenful and more, or from the row asked for to the end
// when that is at most MostTailRows rows.
constexpr int TailRows = 200;
constexpr int MostTailRows = 4096;

// The collation that finding and sorting compare texts by: case and accents ignored.
const QString FoldedCollation = QStringLiteral(" collate UNICODE_CI_AI");
const QString FilterParam = QStringLiteral("VIEW_TEXT");
constexpr int FilterLength = 200;   // characters of a filter at most

QString castToText(const QString &expression, int size)
{
    return QStringLiteral("cast(%1 as varchar(%2) character set utf8)").arg(expression).arg(size > 0 ? size : 8191);
}

// Binds the parameters that the statement has (a part cut off, such as the order, may have
// taken some away).
void bindPresent(Query &query, const QVector<QPair<QString, QVariant>> &params)
{
    const QStringList names = query.parameterNames();
    for (const auto &p : params)
        if (names.contains(p.first.toUpper()))
            query.bind(p.first, p.second);
}

} // namespace

UpdateSql UpdateSql::forTable(const QString &name, const TableDef &table)
{
    UpdateSql u;
    u.name = name;
    u.table = &table;
    QStringList columns, values, sets, where, keys;
    for (const ColumnDef &c : table.columns) {
        columns << quotedIdentifier(c.name);
        values << QLatin1Char(':') + c.name;
        sets << quotedIdentifier(c.name) + QLatin1String(" = :") + c.name;
    }
    for (const QString &k : table.keys) {
        where << quotedIdentifier(k) + QLatin1String(" = :OLD_") + k;
        keys << quotedIdentifier(k);
    }
    // Modify and delete apply only to the row as this desk read it: every other column must
    // still hold the value read (null equal to null). A row changed or deleted by another desk
    // since then is left alone and the caller is told (no rows affected).
    for (const ColumnDef &c : table.columns)
        if (!table.keys.contains(c.name))
            where << quotedIdentifier(c.name) + QLatin1String(" IS NOT DISTINCT FROM :OLD_") + c.name;
    u.insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                      .arg(quotedIdentifier(table.name), columns.join(QLatin1String(", ")),
                           values.join(QLatin1String(", ")), keys.join(QLatin1String(", ")));
    u.modifySql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                      .arg(quotedIdentifier(table.name), sets.join(QLatin1String(", ")),
                           where.join(QLatin1String(" AND ")));
    u.deleteSql = QStringLiteral("DELETE FROM %1 WHERE %2")
                      .arg(quotedIdentifier(table.name), where.join(QLatin1String(" AND ")));
    return u;
}

RecordSet::RecordSet(Connection &connection, const QString &name, const QString &sql, QObject *parent)
    : QObject(parent), m_connection(connection)
{
    setObjectName(name);
    setSql(sql);
}

RecordSet::~RecordSet() = default;

// ---- definition ------------------------------------------------------------------------------

void RecordSet::setSql(const QString &sql)
{
    m_sql = sql;
    // Keep the values of parameters that the new text still has.
    QVector<QPair<QString, QVariant>> old = m_params;
    m_params.clear();
    for (const QString &name : Query::parameterNames(sql)) {
        QVariant value;
        for (const auto &p : std::as_const(old))
            if (p.first == name)
                value = p.second;
        m_params.append({name, value});
    }
}

void RecordSet::setParam(const QString &name, const QVariant &value)
{
    const QString key = name.toUpper();
    for (auto &p : m_params) {
        if (p.first == key) {
            p.second = value;
            return;
        }
    }
    throw DbError(QStringLiteral("%1: parametro %2 non trovato.").arg(objectName(), name));
}

void RecordSet::setParam(int index, const QVariant &value)
{
    if (index < 0 || index >= m_params.size())
        throw DbError(QStringLiteral("%1: parametro %2 non trovato.").arg(objectName()).arg(index));
    m_params[index].second = value;
}

QVariant RecordSet::param(const QString &name) const
{
    const QString key = name.toUpper();
    for (const auto &p : m_params)
        if (p.first == key)
            return p.second;
    return QVariant();
}

QStringList RecordSet::paramNames() const
{
    QStringList names;
    for (const auto &p : m_params)
        names << p.first;
    return names;
}

void RecordSet::setColumns(const TableDef &table, const QStringList &columns)
{
    m_table = &table;
    QVector<FieldDef> derived;
    for (const FieldDef &f : std::as_const(m_fields))
        if (f.kind != FieldKind::Data)
            derived << f;
    m_fields.clear();
    for (const ColumnDef &c : table.columns) {
        if (!columns.isEmpty() && !columns.contains(c.name))
            continue;
        FieldDef f;
        f.name = c.name;
        f.type = c.type;
        f.size = c.size;
        f.required = c.required;
        m_fields << f;
    }
    m_fields << derived;
    m_fieldIndex.clear();
    QVector<RowStore::Column> stored;
    for (int i = 0; i < m_fields.size(); ++i) {
        m_fieldIndex.insert(m_fields.at(i).name, i);
        stored.append({m_fields.at(i).kind != FieldKind::Lookup, m_fields.at(i).type});
    }
    m_store.setColumns(stored);
    m_tail.setColumns(stored);
}

void RecordSet::setUpdateSql(const UpdateSql *update)
{
    m_update = update;
}

FieldDef &RecordSet::addLookup(const QString &name, const QString &keyField, RecordSet *lookupSet,
                               const QString &lookupKey, const QString &resultField)
{
    FieldDef f;
    f.name = name;
    f.kind = FieldKind::Lookup;
    f.keyField = keyField;
    f.lookupSet = lookupSet;
    f.lookupKey = lookupKey;
    f.resultField = resultField;
    const int resultIndex = lookupSet->fieldIndex(resultField);
    if (resultIndex >= 0) {
        const FieldDef &r = lookupSet->field(resultIndex);
        f.type = r.type;
        f.size = r.size;
        f.format = r.format;
        f.digits = r.digits;
    }
    m_fields << f;
    m_fieldIndex.insert(name, m_fields.size() - 1);
    m_store.addColumn({false, f.type});
    m_tail.addColumn({false, f.type});
    return m_fields.last();
}

FieldDef &RecordSet::addCalculated(const QString &name, FieldType type, int size)
{
    FieldDef f;
    f.name = name;
    f.kind = FieldKind::Calculated;
    f.type = type;
    f.size = size;
    m_fields << f;
    m_fieldIndex.insert(name, m_fields.size() - 1);
    m_store.addColumn({true, type});
    m_tail.addColumn({true, type});
    return m_fields.last();
}

int RecordSet::fieldIndex(const QString &name) const
{
    return m_fieldIndex.value(name, -1);
}

FieldDef &RecordSet::fieldDef(const QString &name)
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw DbError(QStringLiteral("%1: campo %2 non trovato.").arg(objectName(), name));
    return m_fields[index];
}

// ---- life ------------------------------------------------------------------------------------

void RecordSet::open()
{
    if (isActive())
        close();
    startReading();
    m_current = rowsHeld() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = m_current < 0;
    setState(Browse);
    emit rowsReset();
    emit currentChanged(m_current);
}

void RecordSet::close()
{
    resetReading();
    m_cursor.reset();
    m_old.clear();
    m_current = -1;
    m_eof = m_bof = true;
    if (m_state != Inactive) {
        setState(Inactive);
        emit rowsReset();
        emit currentChanged(-1);
    }
}

void RecordSet::refresh()
{
    const Bookmark mark = bookmark();
    const State before = m_state;
    m_old.clear();
    startReading();
    m_state = Browse;
    m_current = -1;
    emit rowsReset();
    gotoBookmark(mark);
    if (m_current < 0 && rowsHeld() > 0)
        moveTo(0);
    if (before != Browse)
        emit stateChanged(m_state);
}

void RecordSet::resetReading()
{
    if (m_cursor)
        m_cursor->close();
    if (!m_counted && m_connection.isOpen())
        m_connection.rowCounter()->cancel(this);
    m_counted = true;
    m_store.clear();
    m_tail.clear();
    m_tailStart = -1;
    m_view.clear();
    m_memoryView = false;
    m_skipKeys.clear();
    m_localTail.clear();
    m_atEnd = true;
    m_expected = m_consumed = 0;
    invalidateIndexes();
    dropCaches();
}

void RecordSet::statementParts(QString *body, QString *order, QVector<QPair<QString, QVariant>> *params) const
{
    SqlText::splitOrderBy(m_sql, body, order);
    *params = m_params;
}

// A statement that starts with WITH cannot be nested in another: it is read whole, and its
// count and view come from its rows.
static bool nestable(const QString &sql)
{
    return !sql.trimmed().startsWith(QLatin1String("with"), Qt::CaseInsensitive);
}

bool RecordSet::viewNeedsMemory() const
{
    if (m_viewSpec.isEmpty())
        return false;
    if (m_readWhole || !nestable(m_sql))
        return true;   // every row is held anyway, and reading again costs its calculations
    QVector<QPair<QString, QVariant>> ignored;
    if (!m_viewSpec.filter.isEmpty()) {
        for (const QString &name : m_viewSpec.filterFields) {
            const int f = fieldIndex(name);
            if (f >= 0 && sqlText(f, QStringLiteral("v"), &ignored).isNull())
                return true;
        }
    }
    if (!m_viewSpec.sortField.isEmpty()) {
        const int f = fieldIndex(m_viewSpec.sortField);
        if (f >= 0 && sqlValue(f, QStringLiteral("v"), &ignored).isNull())
            return true;
    }
    return false;
}

// What runs: the statement as it stands, or wrapped with the view's condition and order.
void RecordSet::buildStatement()
{
    QString body, order;
    statementParts(&body, &order, &m_statementParams);
    m_countStatement = nestable(m_sql) ? QStringLiteral("select count(*) from (%1)").arg(body) : QString();
    // Whether a row (by the table's one key) is among the rows shown: the key compared outside.
    const QString key = m_table && m_table->keys.size() == 1 ? QStringLiteral("v.") + quotedIdentifier(m_table->keys.first())
                                                             : QString();
    m_probeStatement = nestable(m_sql) && !key.isEmpty()
        ? QStringLiteral("select first 1 1 from (%1) v where %2 = :KEEP_KEY").arg(body, key)
        : QString();
    m_statement = m_sql;
    if (m_viewSpec.isEmpty() || viewNeedsMemory())
        return;
    const QString alias = QStringLiteral("v");
    QString where;
    if (!m_viewSpec.filter.isEmpty()) {
        QStringList any;
        for (const QString &name : m_viewSpec.filterFields) {
            const int f = fieldIndex(name);
            if (f < 0)
                continue;
            const QString text = sqlText(f, alias, &m_statementParams);
            const FieldDef &def = m_fields.at(f);
            // The typed text as a long text of its own (a parameter takes the type of what it is
            // compared with, and a column of one letter would refuse it).
            const QString typed = QStringLiteral("cast(:%1 as varchar(%2) character set utf8)").arg(FilterParam).arg(FilterLength);
            if (def.type != FieldType::String)
                any << SqlText::containing(text, typed, false);   // digits and separators
            else if (def.kind == FieldKind::Data)
                any << SqlText::containing(text, typed, true);
            else   // an expression: computed once, through the accent-blind collation
                any << castToText(text, def.size) + FoldedCollation + QStringLiteral(" containing ") + typed;
        }
        if (!any.isEmpty()) {
            where = QStringLiteral(" where (%1)").arg(any.join(QLatin1String(" or ")));
            m_statementParams.append({FilterParam, foldedText(m_viewSpec.filter).left(FilterLength)});
        }
    }
    QString source = QStringLiteral("select * from (%1) %2").arg(body, alias);
    QString sorted;
    const int sortField = fieldIndex(m_viewSpec.sortField);
    if (sortField >= 0) {
        const FieldDef &def = m_fields.at(sortField);
        QString value = sqlValue(sortField, alias, &m_statementParams);
        if (def.type == FieldType::String)
            value = castToText(value, def.size) + FoldedCollation;
        QStringList keys{value + (m_viewSpec.descending ? QStringLiteral(" desc nulls last") : QStringLiteral(" asc nulls first"))};
        if (m_table)
            for (const QString &k : m_table->keys)
                if (fieldIndex(k) >= 0)
                    keys << alias + QLatin1Char('.') + quotedIdentifier(k);
        sorted = QStringLiteral(" order by ") + keys.join(QLatin1String(", "));
    } else if (!order.isEmpty()) {
        // The statement's own order, applied outside when it names plain columns; an order on
        // qualified names stays inside, where those names mean something.
        if (order.contains(QLatin1Char('.')))
            source = QStringLiteral("select * from (%1 order by %2) %3").arg(body, order, alias);
        else
            sorted = QStringLiteral(" order by ") + order;
    }
    m_statement = source + where + sorted;
    m_countStatement = QStringLiteral("select count(*) from (%1) %2%3").arg(body, alias, where);
    if (!key.isEmpty())
        m_probeStatement = QStringLiteral("select first 1 1 from (%1) v%2 %3 %4 = :KEEP_KEY")
                               .arg(body, where, where.isEmpty() ? QStringLiteral("where") : QStringLiteral("and"), key);
}

void RecordSet::startReading()
{
    resetReading();
    buildStatement();
    const bool inMemory = viewNeedsMemory();
    ++m_reading;
    if (!m_cursor)
        m_cursor = std::make_unique<Cursor>(m_connection);
    m_cursor->open(m_statement, m_statementParams);
    m_columnOf.fill(-1, m_fields.size());
    for (int f = 0; f < m_fields.size(); ++f)
        if (m_fields.at(f).kind == FieldKind::Data)
            m_columnOf[f] = m_cursor->columnIndex(m_fields.at(f).name);
    m_atEnd = false;
    m_consumed = 0;
    m_expected = 0;
    m_counted = false;   // no look past the batch until counted
    m_nextBatch = FirstBatch;
    const bool quiet = signalsBlocked();
    blockSignals(true);   // the count below is news only once the rows are announced
    try {
        fetch(m_readWhole || inMemory || m_countStatement.isEmpty() ? std::numeric_limits<int>::max() : FirstBatch);
        if (!m_atEnd)
            startCount();
    } catch (...) {
        blockSignals(quiet);
        resetReading();
        throw;
    }
    blockSignals(quiet);
    if (inMemory)
        applyMemoryView();
}

// The rows not read yet are counted: on this connection when its transaction has written (other
// attachments would not see those rows), else away from the window, the answer coming a moment
// after the first rows are shown.
void RecordSet::startCount()
{
    m_counted = false;
    if (!m_connection.wroteInTransaction()) {
        const quint64 reading = m_reading;
        m_connection.rowCounter()->count(this, m_countStatement, m_statementParams, [this, reading](qint64 rows) {
            if (reading == m_reading && isActive())
                takeCount(rows);
        });
        return;
    }
    countNow();
}

void RecordSet::countRows()
{
    if (isActive())
        countNow();
}

void RecordSet::countNow()
{
    if (isFullyRead() || m_counted || m_countStatement.isEmpty())
        return;
    m_connection.rowCounter()->cancel(this);
    Query count(m_connection, m_countStatement);
    bindPresent(count, m_statementParams);
    takeCount(count.scalar().toLongLong());
}

void RecordSet::takeCount(qint64 rows)
{
    if (isFullyRead())
        return;
    m_expected = rows;
    m_counted = true;
    if (m_consumed >= m_expected)
        fetch(0);   // every counted row read: whether the end is there
    emit countChanged();   // the count has come (the counter shows it from now on)
}

bool RecordSet::isFullyRead() const
{
    return m_atEnd || m_memoryView;
}

int RecordSet::rowsHeld() const
{
    return m_memoryView ? int(m_view.size()) : m_store.rowCount();
}

int RecordSet::recordCount() const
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

void RecordSet::fetchAll()
{
    if (isActive())
        readOn(std::numeric_limits<int>::max() - 1);
}

void RecordSet::setTailGap(int rows)
{
    tailGap = qMax(1, rows);
}

qint64 RecordSet::bytesHeld() const
{
    return m_store.bytesHeld() + m_tail.bytesHeld() + qint64(m_view.capacity() * sizeof(int)) + qint64(m_skipKeys.size()) * 48;
}

bool RecordSet::ensureRow(int row)
{
    if (inTail(row) || (row >= rowsHeld() + tailGap && readTail(row)))
        return row < recordCount();
    return readOn(row);
}

bool RecordSet::readOn(int row)
{
    while (row >= rowsHeld() && !isFullyRead() && !m_fetching) {
        const int want = qMax(qMin<qint64>(qint64(row) + 1 - rowsHeld(), std::numeric_limits<int>::max()), qint64(m_nextBatch));
        m_nextBatch = qMin(m_nextBatch * 2, LargestBatch);
        fetch(want);
    }
    return row < rowsHeld();
}

QString RecordSet::rowKey(int storeRow) const
{
    return keyIn(m_store, storeRow);
}

// The key of a row of `store` as one text (the key columns joined), empty when it has none.
QString RecordSet::keyIn(const RowStore &store, int row) const
{
    if (!m_table || m_table->keys.isEmpty())
        return QString();
    QStringList parts;
    for (const QString &k : m_table->keys) {
        const int f = fieldIndex(k);
        if (f < 0)
            return QString();
        parts << keyText(store.value(row, f));
    }
    return parts.join(QChar(0x1f));
}

QString RecordSet::cursorKey(const Cursor &cursor) const
{
    if (!m_table || m_table->keys.isEmpty())
        return QString();
    QStringList parts;
    for (const QString &k : m_table->keys) {
        const int f = fieldIndex(k);
        if (f < 0 || m_columnOf.value(f, -1) < 0)
            return QString();
        parts << keyText(coerce(m_fields.at(f), cursor.value(m_columnOf.at(f))));
    }
    return parts.join(QChar(0x1f));
}

// A row held that the statement, still being read, may bring again later (a row inserted or
// re-keyed here while the cursor reads live rows): the cursor must pass over it.
void RecordSet::noteLocalKey(int storeRow)
{
    if (isFullyRead())
        return;
    const QString key = rowKey(storeRow);
    if (!key.isEmpty())
        m_skipKeys.insert(key);
}

void RecordSet::storeCursorRow(const Cursor &cursor, RowStore &store, int row)
{
    Cursor::Raw raw;
    for (int f = 0; f < m_fields.size(); ++f) {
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
        store.setValue(row, f, coerce(def, cursor.value(c)));
    }
}

int RecordSet::fetch(int wanted)
{
    if (m_fetching || isFullyRead() || !m_cursor)
        return 0;
    m_fetching = true;
    const int countBefore = recordCount();
    const bool countedBefore = isCounted();
    const int begin = m_store.rowCount();
    // A row being typed among the last rows held apart keeps them: the rows read in order stop
    // where those begin.
    const bool keepTail = m_tailStart >= 0 && isEditing() && inTail(m_current);
    if (keepTail)
        wanted = qMin(wanted, qMax(0, m_tailStart - begin));
    int added = 0;
    try {
        if (!m_cursor->isOpen()) {
            // A commit or rollback ended the statement half way: run it again in the new
            // transaction and pass over the rows already held.
            m_cursor->open(m_statement, m_statementParams);
            ++m_reading;
            for (int r = 0; r < m_store.rowCount(); ++r) {
                const QString key = rowKey(r);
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
            calculateBatch(begin, m_store.rowCount());
    } catch (...) {
        m_bulk = false;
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
        emit countChanged();
    return added;
}

void RecordSet::calculateBatch(int begin, int end)
{
    m_batchBegin = begin;
    m_batchEnd = end;
    if (m_prepare)
        m_prepare(*this);
    if (m_calc) {
        m_bulk = true;
        for (int r = begin; r < end; ++r)
            calculate(r);
        m_bulk = false;
    }
}

const RowStore &RecordSet::storeOf(int row, int *at) const
{
    if (inTail(row)) {
        *at = row - m_tailStart;
        return m_tail;
    }
    *at = storeRow(row);
    return m_store;
}

QVariant RecordSet::heldValue(int row, int field) const
{
    int at = 0;
    const RowStore &store = storeOf(row, &at);
    return store.value(at, field);
}

// The last rows of the statement from about `row` on, read by position: the database passes over
// the rows before them, which are not read. Only for a list being read in order, whose statement
// can be nested and whose count is known, and a row among its last MostTailRows.
bool RecordSet::readTail(int row)
{
    if (inTail(row))
        return true;
    // Moving up from the last rows held apart, still far from the rows read in order: the last
    // rows are read again from a screenful above the row asked for.
    const bool above = m_tailStart >= 0 && row < m_tailStart;
    if (m_tailStart >= 0 && !above)
        return false;
    if (m_state != Browse || isFullyRead() || m_fetching || !m_cursor || m_statement.isEmpty() || !nestable(m_sql))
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
    Bookmark mark;
    QVector<QPair<int, QVector<QVariant>>> kept;   // rows posted here among the old last rows
    if (above) {
        mark = inTail(m_current) ? bookmark() : Bookmark();
        kept = localTailRows();
        m_tail.clear();
        m_tailStart = -1;
        invalidateIndexes();
    }
    m_fetching = true;
    try {
        // The statement's rows are numbered from 1; the ones not read yet start after m_consumed.
        QVector<QPair<QString, QVariant>> params = m_statementParams;
        params.append({QStringLiteral("TAIL_FROM"), m_consumed + (start - held) + 1});
        params.append({QStringLiteral("TAIL_TO"), qint64(std::numeric_limits<int>::max())});
        Cursor cursor(m_connection);
        cursor.open(QStringLiteral("select * from (%1) t rows :TAIL_FROM to :TAIL_TO").arg(m_statement), params);
        cursor.readAhead(MostTailRows + 1);
        while (cursor.next()) {
            if (!m_skipKeys.isEmpty() && m_skipKeys.contains(cursorKey(cursor)))
                continue;   // held already, among the first rows
            storeCursorRow(cursor, m_tail, m_tail.appendRow());
        }
        if (m_tail.rowCount() > 0 || !kept.isEmpty()) {
            m_tailStart = int(start);
            invalidateIndexes();
            calculateBatch(m_tailStart, m_tailStart + m_tail.rowCount());
            // (they are passed over as held; back where they were shown, calculated already)
            for (const auto &row : std::as_const(kept)) {
                const int at = qBound(0, row.first - m_tailStart, m_tail.rowCount());
                m_tail.insertRow(at);
                m_tail.setRowValues(at, row.second);
            }
            invalidateIndexes();
        }
    } catch (...) {
        m_bulk = false;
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
            readOn(std::numeric_limits<int>::max() - 1);
            keepCurrent(mark);
        }
        return false;
    }
    if (mark.isValid())
        keepCurrent(mark);   // the same row, wherever the rows read again put it
    if (recordCount() != countBefore)
        emit countChanged();
    return true;
}

void RecordSet::keepCurrent(const Bookmark &mark)
{
    const bool bof = m_bof, eof = m_eof;
    gotoBookmark(mark);
    m_bof = bof;
    m_eof = eof;
}

// The rows read in order have reached the last rows held apart: these go, and the current row, if
// it was one of them, is found again among the rows read in order.
void RecordSet::dropTail()
{
    if (m_tailStart < 0)
        return;
    const Bookmark mark = inTail(m_current) ? bookmark() : Bookmark();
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
        keepCurrent(mark);
}

// The rows posted here among the last rows held apart (shown row, values), in order.
QVector<QPair<int, QVector<QVariant>>> RecordSet::localTailRows() const
{
    QVector<QPair<int, QVector<QVariant>>> rows;
    if (m_localTail.isEmpty())
        return rows;
    for (int t = 0; t < m_tail.rowCount(); ++t)
        if (m_localTail.contains(tailKey(t)))
            rows.append({m_tailStart + t, m_tail.rowValues(t)});
    return rows;
}

QString RecordSet::tailKey(int tailRow) const
{
    return keyIn(m_tail, tailRow);
}

void RecordSet::closeGap()
{
    if (m_tailStart >= 0)
        fetchAll();
}

// ---- finding and sorting ---------------------------------------------------------------------

QString RecordSet::foldedText(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return out.toCaseFolded();
}

void RecordSet::setView(const View &view)
{
    if (view.filter == m_viewSpec.filter && view.filterFields == m_viewSpec.filterFields
        && view.sortField == m_viewSpec.sortField && view.descending == m_viewSpec.descending)
        return;
    if (isEditing())
        throw DbError(QStringLiteral("%1: il record è in modifica.").arg(objectName()));
    const bool hadDatabaseView = hasView() && !m_memoryView;
    m_viewSpec = view;
    if (!isActive())
        return;
    const Bookmark mark = bookmark();
    if (!hadDatabaseView && isFullyRead() && (view.isEmpty() || viewNeedsMemory())) {
        // Every row of the statement is held: the view is a choice among them.
        m_memoryView = false;
        m_view.clear();
        invalidateIndexes();
        if (!view.isEmpty())
            applyMemoryView();
    } else {
        startReading();
    }
    // The same row stays current when it is among the first rows (read on a little for it, once
    // the database says the rows shown hold it at all; a list of many thousands is not read
    // through to find it).
    m_current = -1;
    if (!mark.keys.isEmpty() && !mark.keys.first().isNull() && m_table && m_table->keys.size() == 1) {
        int r = findRow(m_table->keys.first(), mark.keys.first());
        if (r < 0 && !isFullyRead() && !shownHolds(mark.keys.first()))
            r = -2;   // not among them: nothing to read on for
        while (r == -1 && !isFullyRead() && rowsHeld() < KeepCurrentWithin) {
            ensureRow(rowsHeld());
            r = findRow(m_table->keys.first(), mark.keys.first());
        }
        m_current = qMax(r, -1);
    }
    if (m_current < 0 && rowsHeld() > 0)
        m_current = 0;
    m_bof = m_current <= 0;
    m_eof = m_current < 0;
    emit rowsReset();
    emit currentChanged(m_current);
}

// True when the rows the statement (with its view) gives hold the row whose key is `key`: one
// statement by key, the rows themselves not read.
bool RecordSet::shownHolds(const QVariant &key) const
{
    if (m_probeStatement.isEmpty())
        return true;   // not to be asked: as if it were
    Query probe(m_connection, m_probeStatement);
    bindPresent(probe, m_statementParams);
    probe.bind(QStringLiteral("KEEP_KEY"), key);
    return !probe.scalar().isNull();
}

void RecordSet::applyMemoryView()
{
    m_memoryView = false;
    std::vector<int> rows;
    const int n = m_store.rowCount();
    rows.reserve(size_t(n));
    if (m_viewSpec.filter.isEmpty()) {
        for (int r = 0; r < n; ++r)
            rows.push_back(r);
    } else {
        const QString wanted = foldedText(m_viewSpec.filter);
        QVector<int> fields;
        for (const QString &name : m_viewSpec.filterFields)
            if (fieldIndex(name) >= 0)
                fields << fieldIndex(name);
        const QString group = QLocale().groupSeparator();
        for (int r = 0; r < n; ++r) {
            for (int f : std::as_const(fields)) {
                const QString text = foldedText(displayText(r, f));
                // Numbers are found as typed, with or without the thousands separator.
                if (text.contains(wanted)
                    || (m_fields.at(f).type != FieldType::String && !group.isEmpty()
                        && QString(text).remove(group).contains(wanted))) {
                    rows.push_back(r);
                    break;
                }
            }
        }
    }
    const int f = fieldIndex(m_viewSpec.sortField);
    if (f >= 0) {
        const FieldDef &def = m_fields.at(f);
        std::vector<QVariant> values(static_cast<size_t>(n));
        std::vector<QString> folded(def.type == FieldType::String ? size_t(n) : 0);
        for (int r : rows) {
            values[size_t(r)] = value(r, f);
            if (def.type == FieldType::String)
                folded[size_t(r)] = foldedText(values[size_t(r)].toString());
        }
        const bool descending = m_viewSpec.descending;
        // Ties by key, as the database sorts them.
        QVector<int> keyFields;
        if (m_table)
            for (const QString &k : m_table->keys)
                if (fieldIndex(k) >= 0)
                    keyFields << fieldIndex(k);
        auto byKey = [&](int a, int b) {
            for (int k : std::as_const(keyFields)) {
                const QVariant x = m_store.value(a, k), y = m_store.value(b, k);
                const QPartialOrdering order = QVariant::compare(x, y);
                if (order == QPartialOrdering::Less)
                    return true;
                if (order == QPartialOrdering::Greater)
                    return false;
            }
            return false;
        };
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            const QVariant &x = values[size_t(a)], &y = values[size_t(b)];
            const bool nx = x.isNull(), ny = y.isNull();
            if (nx || ny) {
                if (nx == ny)
                    return byKey(a, b);
                return descending ? ny : nx;   // empty values first, or last the other way
            }
            int c = 0;
            switch (def.type) {
            case FieldType::String:
                c = folded[size_t(a)].compare(folded[size_t(b)]);
                if (c == 0)
                    c = x.toString().compare(y.toString());
                break;
            case FieldType::Date: c = x.toDate() < y.toDate() ? -1 : y.toDate() < x.toDate() ? 1 : 0; break;
            case FieldType::Time: c = x.toTime() < y.toTime() ? -1 : y.toTime() < x.toTime() ? 1 : 0; break;
            default: {
                const double dx = x.toDouble(), dy = y.toDouble();
                c = dx < dy ? -1 : dy < dx ? 1 : 0;
            }
            }
            if (c == 0)
                return byKey(a, b);
            return descending ? c > 0 : c < 0;
        });
    }
    m_view = std::move(rows);
    m_memoryView = true;
    invalidateIndexes();
}

QString RecordSet::sqlValue(int field, const QString &alias, QVector<QPair<QString, QVariant>> *params) const
{
    if (field < 0 || field >= m_fields.size())
        return QString();
    const FieldDef &def = m_fields.at(field);
    switch (def.kind) {
    case FieldKind::Data:
        return alias + QLatin1Char('.') + quotedIdentifier(def.name);
    case FieldKind::Calculated: {
        if (def.sql.isEmpty())
            return QString();
        QString expression = def.sql;
        for (const FieldDef &column : m_fields)
            if (column.kind == FieldKind::Data)
                expression.replace(QLatin1Char('{') + column.name + QLatin1Char('}'),
                                   alias + QLatin1Char('.') + quotedIdentifier(column.name));
        return QLatin1Char('(') + expression + QLatin1Char(')');
    }
    case FieldKind::Lookup: {
        // The value as the look-up set's own statement gives it, by key: a subquery.
        const RecordSet *source = def.lookupSet;
        if (!source || !source->isActive() || source->m_memoryView || source->m_statement.isEmpty())
            return QString();
        const QString key = sqlValue(fieldIndex(def.keyField), alias, params);
        const QString inner = alias + QStringLiteral("_") + QString::number(field);
        const QString result = source->sqlValue(source->fieldIndex(def.resultField), inner, params);
        if (key.isNull() || result.isNull() || source->fieldIndex(def.lookupKey) < 0)
            return QString();
        QString body, order;
        SqlText::splitOrderBy(source->m_statement, &body, &order);
        const QString prefix = source->objectName().toUpper() + QLatin1Char('_');
        for (const auto &p : source->m_statementParams) {
            const QString name = prefix + p.first;
            bool known = false;
            for (const auto &q : std::as_const(*params))
                known = known || q.first == name;
            if (!known)
                params->append({name, p.second});
        }
        return QStringLiteral("(select first 1 %1 from (%2) %3 where %3.%4 = %5)")
            .arg(result, SqlText::prefixParameters(body, prefix), inner, quotedIdentifier(def.lookupKey), key);
    }
    }
    return QString();
}

QString RecordSet::sqlText(int field, const QString &alias, QVector<QPair<QString, QVariant>> *params) const
{
    const QString v = sqlValue(field, alias, params);
    if (v.isNull())
        return v;
    const FieldDef &def = m_fields.at(field);
    const QLocale locale;
    const QString point = SqlText::literal(locale.decimalPoint());
    if ((def.type == FieldType::Integer || def.type == FieldType::Double) && def.format == DisplayFormat::Money) {
        // As the grid shows it, less the thousands separators.
        const QString one = locale.toCurrencyString(1.0), digits = locale.toString(1.0, 'f', 2);
        const int at = int(one.indexOf(digits));
        const QString before = at < 0 ? QString() : one.left(at), after = at < 0 ? QString() : one.mid(at + digits.size());
        // An amount beyond what numeric(18, 2) holds (a stored 10^308) is found by its digits.
        return QStringLiteral("case when abs(%2) < 1e16 then %1 || replace(cast(cast(%2 as numeric(18, 2)) as varchar(24)), "
                              "'.', %3) || %4 else cast(%2 as varchar(32)) end")
            .arg(SqlText::literal(before), v, point, SqlText::literal(after));
    }
    switch (def.type) {
    case FieldType::String:
        return v;
    case FieldType::Integer:
        return QStringLiteral("cast(%1 as varchar(12))").arg(v);
    case FieldType::Date:
        return QStringLiteral("lpad(extract(day from %1), 2, '0') || '/' || lpad(extract(month from %1), 2, '0') || '/' "
                              "|| extract(year from %1)")
            .arg(v);
    case FieldType::Time:
        return QStringLiteral("lpad(extract(hour from %1), 2, '0') || ':' || lpad(extract(minute from %1), 2, '0')").arg(v);
    case FieldType::Double:
        if (def.format != DisplayFormat::Plain)
            return QString();   // a count of significant digits: found in memory
        // Whole numbers as integers, others with up to six decimals and the locale's point.
        return QStringLiteral("case when %1 = trunc(%1) and abs(%1) < 1e15 then cast(cast(%1 as bigint) as varchar(20)) "
                              "when abs(%1) < 1e12 then replace(trim(trailing '.' from trim(trailing '0' from "
                              "cast(cast(%1 as numeric(18, 6)) as varchar(24)))), '.', %2) "
                              "else cast(%1 as varchar(32)) end")
            .arg(v, point);
    }
    return QString();
}

// ---- position --------------------------------------------------------------------------------

void RecordSet::requireActive() const
{
    if (m_state == Inactive)
        throw DbError(QStringLiteral("%1: operazione non consentita su un insieme chiuso.").arg(objectName()));
}

void RecordSet::moveTo(int row)
{
    if (row >= 0)
        ensureRow(row);
    const int held = inTail(row) ? recordCount() : rowsHeld();
    if (held == 0) {
        m_current = -1;
        return;
    }
    row = qBound(0, row, held - 1);
    if (row != m_current) {
        m_current = row;
        emit currentChanged(m_current);
    }
}

void RecordSet::first()
{
    requireActive();
    checkBrowseMode();
    moveTo(0);
    m_bof = true;
    m_eof = rowsHeld() == 0;
}

void RecordSet::last()
{
    requireActive();
    checkBrowseMode();
    // A long list not read yet jumps to its last rows; any other is read to the end.
    if (!readTail(std::numeric_limits<int>::max()))
        fetchAll();
    moveTo(recordCount() - 1);
    m_eof = true;
    m_bof = recordCount() == 0;
}

void RecordSet::next()
{
    requireActive();
    checkBrowseMode();
    if (!ensureRow(m_current + 1)) {
        m_eof = true;
    } else {
        moveTo(m_current + 1);
        m_eof = false;
    }
    m_bof = false;
}

void RecordSet::prior()
{
    requireActive();
    checkBrowseMode();
    if (m_current <= 0) {
        m_bof = true;
    } else {
        moveTo(m_current - 1);
        m_bof = false;
    }
    m_eof = false;
}

void RecordSet::setRecNo(int recNo)
{
    requireActive();
    checkBrowseMode();
    moveTo(recNo - 1);
    m_bof = m_eof = false;
}

RecordSet::Bookmark RecordSet::bookmark() const
{
    Bookmark mark;
    mark.row = m_current;
    if (m_current >= 0 && m_table) {
        for (const QString &k : m_table->keys) {
            const int f = fieldIndex(k);
            mark.keys << (f >= 0 ? heldValue(m_current, f) : QVariant());
        }
    }
    return mark;
}

void RecordSet::gotoBookmark(const Bookmark &mark)
{
    if (!mark.isValid() || !isActive())
        return;
    bool haveKeys = !mark.keys.isEmpty() && m_table && mark.keys.size() == m_table->keys.size();
    for (const QVariant &k : mark.keys)
        haveKeys = haveKeys && !k.isNull();
    if (haveKeys) {
        QVector<int> fields;
        for (const QString &k : m_table->keys)
            fields << fieldIndex(k);
        auto matches = [&](int r) {
            for (int i = 0; i < fields.size(); ++i)
                if (fields[i] < 0 || keyText(value(r, fields[i])) != keyText(mark.keys[i]))
                    return false;
            return true;
        };
        // Where it was, else anywhere among the rows held, else reading on.
        int found = -1;
        if (ensureRow(mark.row) && matches(mark.row)) {
            found = mark.row;
        } else if (fields.size() == 1) {
            found = findOrRead(m_table->keys.first(), mark.keys.first());
        } else {
            for (int from = 0; found < 0;) {
                const int held = rowsHeld();
                for (int r = from; r < held && found < 0; ++r)
                    if (matches(r))
                        found = r;
                if (found >= 0 || isFullyRead())
                    break;
                from = held;
                readOn(held);
            }
        }
        if (found >= 0) {
            moveTo(found);
            m_bof = m_eof = false;
            return;
        }
    }
    if (rowsHeld() == 0 && !ensureRow(0))
        return;
    moveTo(mark.row);
    m_bof = m_eof = false;
}

bool RecordSet::locate(const QString &field, const QVariant &value)
{
    requireActive();
    checkBrowseMode();
    const int row = findOrRead(field, value);
    if (row < 0)
        return false;
    moveTo(row);
    m_bof = m_eof = false;
    return true;
}

// ---- values ----------------------------------------------------------------------------------

QVariant RecordSet::coerce(const FieldDef &def, const QVariant &v) const
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (def.type) {
    case FieldType::Integer: {
        if (v.typeId() == QMetaType::Int)
            return v;
        bool ok = false;
        double d;
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            d = v.toDouble(&ok);
        } else {
            const qlonglong i = v.toLongLong(&ok);
            d = ok ? double(i) : v.toDouble(&ok);
        }
        if (!ok)
            return QVariant();
        // Never wrap a value the column cannot hold.
        if (!std::isfinite(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
            throw DbError(QStringLiteral("Il valore %1 è fuori dall'intervallo del campo %2.").arg(d).arg(def.name));
        return QVariant(int(d));
    }
    case FieldType::Double:
        return v.typeId() == QMetaType::Double ? v : QVariant(v.toDouble());
    case FieldType::String:
        return v.typeId() == QMetaType::QString ? v : QVariant(v.toString());
    case FieldType::Date:
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().date();
        return v.typeId() == QMetaType::QDate ? v : QVariant(v.toDate());
    case FieldType::Time:
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().time();
        return v.typeId() == QMetaType::QTime ? v : QVariant(v.toTime());
    }
    return v;
}

QVariant RecordSet::value(int row, int field) const
{
    if (row < 0 || field < 0 || field >= m_fields.size())
        return QVariant();
    // A row not read yet is read now (with the rows before it, or among the last rows).
    if (!isHeld(row) && !const_cast<RecordSet *>(this)->ensureRow(row))
        return QVariant();
    const FieldDef &def = m_fields.at(field);
    if (def.kind == FieldKind::Lookup)
        return lookupValue(def, row);
    return heldValue(row, field);
}

QVariant RecordSet::value(int row, const QString &field) const
{
    const int f = fieldIndex(field);
    if (f < 0)
        throw DbError(QStringLiteral("%1: campo %2 non trovato.").arg(objectName(), field));
    return value(row, f);
}

QVariant RecordSet::lookupValue(const FieldDef &def, int row) const
{
    const RecordSet *source = def.lookupSet;
    if (!source || !source->isActive())
        return QVariant();
    const QVariant key = value(row, def.keyField);
    if (key.isNull())
        return QVariant();
    int other = source->findRow(def.lookupKey, key);
    if (other >= 0)
        return source->value(other, def.resultField);
    if (source->isFullyRead())
        return QVariant();
    const int result = source->fieldIndex(def.resultField);
    if (result < 0)
        return QVariant();
    if (source->field(result).kind == FieldKind::Data) {
        const QVector<QVariant> *values = source->keyedRow(def.lookupKey, key, this, def, row);
        return values ? values->value(result) : QVariant();
    }
    // A derived result needs the row among the set's own: read on to it.
    other = const_cast<RecordSet *>(source)->findOrRead(def.lookupKey, key);
    return other >= 0 ? source->value(other, def.resultField) : QVariant();
}

// The row of a set not read to the end, read by key through its own statement (and with it the
// rows of the other keys of the asking set's rows nearby, in one statement).
const QVector<QVariant> *RecordSet::keyedRow(const QString &field, const QVariant &key, const RecordSet *asker,
                                             const FieldDef &def, int askerRow) const
{
    QHash<QString, QVector<QVariant>> &cache = m_keyed[field];
    const QString text = keyText(key);
    auto it = cache.constFind(text);
    if (it == cache.constEnd()) {
        QVector<QVariant> keys{key};
        QSet<QString> seen{text};
        // The asker's rows around askerRow, among the same rows held (the first ones or the last).
        const bool tail = asker->inTail(askerRow);
        const int first = qMax(askerRow - askerRow % KeysPerRead, tail ? asker->m_tailStart : 0);
        const int last = qMin(first + KeysPerRead, tail ? asker->recordCount() : asker->rowsHeld());
        const int keyField = asker->fieldIndex(def.keyField);
        for (int r = first; r < last && keys.size() < KeysPerRead; ++r) {
            const QVariant other = asker->value(r, keyField);
            const QString otherText = keyText(other);
            if (otherText.isEmpty() || seen.contains(otherText) || cache.contains(otherText) || findRow(field, other) >= 0)
                continue;
            seen.insert(otherText);
            keys << other;
        }
        readByKeys(field, keys);
        it = cache.constFind(text);
    }
    return it == cache.constEnd() || it->isEmpty() ? nullptr : &*it;
}

void RecordSet::readByKeys(const QString &field, const QVector<QVariant> &keys) const
{
    QHash<QString, QVector<QVariant>> &cache = m_keyed[field];
    for (const QVariant &k : keys)
        cache.insert(keyText(k), QVector<QVariant>());   // none, unless read below
    QStringList columns;
    QVector<int> fieldOf;
    for (int f = 0; f < m_fields.size(); ++f) {
        if (m_fields.at(f).kind != FieldKind::Data)
            continue;
        columns << QStringLiteral("k.") + quotedIdentifier(m_fields.at(f).name);
        fieldOf << f;
    }
    QString body, order;
    SqlText::splitOrderBy(m_statement.isEmpty() ? m_sql : m_statement, &body, &order);
    // Always as many places as a full block, so that the statement is prepared once.
    QStringList places;
    for (int i = 0; i < KeysPerRead; ++i)
        places << QStringLiteral(":KEY%1").arg(i);
    Query query(m_connection, QStringLiteral("select %1 from (%2) k where k.%3 in (%4)")
                                  .arg(columns.join(QLatin1String(", ")), body, quotedIdentifier(field),
                                       places.join(QLatin1String(", "))));
    bindPresent(query, m_statementParams);
    // The keys stand last, in order: bound by position (by name, each would look through all).
    const int firstKey = int(query.parameterNames().indexOf(QStringLiteral("KEY0")));
    for (int i = 0; i < KeysPerRead; ++i)
        query.bind(firstKey + i, keys.value(i, keys.first()));
    query.exec();
    const int keyColumn = int(fieldOf.indexOf(fieldIndex(field)));
    while (query.next()) {
        QVector<QVariant> values(m_fields.size());
        for (int c = 0; c < fieldOf.size(); ++c)
            values[fieldOf.at(c)] = coerce(m_fields.at(fieldOf.at(c)), query.value(c));
        const QString k = keyText(values.value(fieldOf.value(keyColumn)));
        if (cache.value(k).isEmpty())
            cache.insert(k, values);   // the first row wins, as among the rows held
    }
}

void RecordSet::dropCaches()
{
    m_keyed.clear();
}

// What was read by key for lookups about the rows whose `keyField` holds one of `keys` is read
// again when next asked (and every "no such row", which one of them may now answer); the rest
// of what was read stands.
void RecordSet::forgetKeyed(const QString &keyField, const QVector<QVariant> &keys)
{
    QSet<QString> texts;
    for (const QVariant &k : keys)
        texts.insert(keyText(k));
    const int key = fieldIndex(keyField);
    for (auto it = m_keyed.begin(); it != m_keyed.end(); ++it) {
        QHash<QString, QVector<QVariant>> &cache = it.value();
        const bool byKey = it.key() == keyField;
        for (auto e = cache.begin(); e != cache.end();) {
            const bool about = byKey ? texts.contains(e.key())
                                     : e->isEmpty() || key < 0 || texts.contains(keyText(e->value(key)));
            e = about ? cache.erase(e) : std::next(e);
        }
    }
}

QString RecordSet::keyText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    default:
        return v.toString();
    }
}

void RecordSet::refreshRows(const QString &keyField, const QVector<QVariant> &keys)
{
    requireActive();
    if (isEditing())
        throw DbError(QStringLiteral("%1: il record è in modifica.").arg(objectName()));
    if (!m_table || keys.isEmpty())
        return;
    forgetKeyed(keyField, keys);
    QStringList columns;
    QVector<int> fieldOf;
    for (int f = 0; f < m_fields.size(); ++f) {
        if (m_fields.at(f).kind != FieldKind::Data)
            continue;
        columns << quotedIdentifier(m_fields.at(f).name);
        fieldOf << f;
    }
    Query query(m_connection, QStringLiteral("select %1 from %2 where %3 = :KEY")
                                  .arg(columns.join(QLatin1String(", ")), quotedIdentifier(m_table->name),
                                       quotedIdentifier(keyField)));
    for (const QVariant &key : keys) {
        const int row = findRow(keyField, key);
        if (row < 0)
            continue;
        query.bind(QStringLiteral("KEY"), key);
        query.exec();
        if (query.next()) {
            int at = 0;
            RowStore &store = storeOf(row, &at);
            for (int c = 0; c < fieldOf.size(); ++c)
                store.setValue(at, fieldOf.at(c), coerce(m_fields.at(fieldOf.at(c)), query.value(c)));
            while (query.next()) {
            }
            // Found again by the same key: only what is found by its other values may have moved.
            for (auto it = m_indexes.begin(); it != m_indexes.end();)
                it = it.key() == keyField ? std::next(it) : m_indexes.erase(it);
            calculate(row);
            emit rowChanged(row);
        } else {
            removeShownRow(row);
            emit rowRemoved(row);
            const int shown = m_tailStart >= 0 ? recordCount() : rowsHeld();
            if (m_current >= shown || m_current == row) {
                const int keep = qMin(row, shown - 1);
                m_current = -1;
                if (keep >= 0)
                    moveTo(keep);
                else
                    emit currentChanged(-1);
            } else if (m_current > row) {
                --m_current;
                emit currentChanged(m_current);
            }
        }
    }
}

int RecordSet::findRow(const QString &field, const QVariant &key) const
{
    const int f = fieldIndex(field);
    const QString k = keyText(key);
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
            const QString t = keyText(value(r, f));
            const auto at = index.rows.constFind(t);
            if (at == index.rows.constEnd() || *at > r)
                index.rows.insert(t, r);   // the first row wins
        }
        index.upTo = held;
    }
    if (m_tailStart >= 0 && !index.tail) {
        for (int r = m_tailStart; r < recordCount(); ++r) {
            const QString t = keyText(value(r, f));
            if (!index.rows.contains(t))
                index.rows.insert(t, r);
        }
        index.tail = true;
    }
    return index.rows.value(k, -1);
}

int RecordSet::findOrRead(const QString &field, const QVariant &key)
{
    int row = findRow(field, key);
    while (row < 0 && !isFullyRead() && !m_fetching) {
        readOn(rowsHeld());
        row = findRow(field, key);
    }
    return row;
}

void RecordSet::invalidateIndexes()
{
    m_indexes.clear();
}

void RecordSet::removeShownRow(int row)
{
    if (inTail(row)) {
        m_localTail.remove(tailKey(row - m_tailStart));
        m_tail.removeRow(row - m_tailStart);
        invalidateIndexes();
        dropCaches();
        return;
    }
    const int s = storeRow(row);
    m_store.removeRow(s);
    if (m_memoryView) {
        m_view.erase(m_view.begin() + row);
        for (int &v : m_view)
            if (v > s)
                --v;
    }
    invalidateIndexes();
    dropCaches();
}

int RecordSet::insertShownRow(int row)
{
    RowStore *store = &m_store;
    int s = row;
    if (inTail(row)) {
        store = &m_tail;
        s = row - m_tailStart;
        m_tail.insertRow(s);
    } else if (m_memoryView) {
        s = m_store.appendRow();
        m_view.insert(m_view.begin() + row, s);
    } else {
        m_store.insertRow(row);
    }
    for (int f = 0; f < m_fields.size(); ++f)
        if (m_fields.at(f).kind == FieldKind::Data)
            store->setValue(s, f, coerce(m_fields.at(f), m_fields.at(f).defaultValue));
    invalidateIndexes();
    return s;
}

QVariant RecordSet::value(const QString &field) const
{
    return value(m_current, field);
}

bool RecordSet::isNull(const QString &field) const
{
    const QVariant v = value(field);
    return !v.isValid() || v.isNull();
}

QString RecordSet::asString(const QString &field) const
{
    const int f = fieldIndex(field);
    if (f < 0)
        throw DbError(QStringLiteral("%1: campo %2 non trovato.").arg(objectName(), field));
    return editText(m_fields.at(f), value(m_current, f));
}

int RecordSet::asInt(const QString &field) const { return value(field).toInt(); }
double RecordSet::asDouble(const QString &field) const { return value(field).toDouble(); }
QDate RecordSet::asDate(const QString &field) const { return value(field).toDate(); }
QTime RecordSet::asTime(const QString &field) const { return value(field).toTime(); }

void RecordSet::setValue(const QString &field, const QVariant &v)
{
    const int f = fieldIndex(field);
    if (f < 0)
        throw DbError(QStringLiteral("%1: campo %2 non trovato.").arg(objectName(), field));
    const FieldDef &def = m_fields.at(f);
    if (def.kind == FieldKind::Calculated && m_current >= 0) {
        int at = 0;
        storeOf(m_current, &at).setValue(at, f, coerce(def, v));
        emit rowChanged(m_current);
        return;
    }
    if (def.kind != FieldKind::Data)
        throw DbError(QStringLiteral("%1: il campo %2 non si può modificare.").arg(objectName(), field));
    if (!isEditing())
        throw DbError(QStringLiteral("%1: il record non è in modifica.").arg(objectName()));
    // A computed amount beyond what a number can hold is never written (every sum would fail).
    if (def.type == FieldType::Double && !v.isNull() && !std::isfinite(v.toDouble()))
        throw DbError(QStringLiteral("Il valore del campo %1 è troppo grande per essere registrato.").arg(field));
    int at = 0;
    storeOf(m_current, &at).setValue(at, f, coerce(def, v));
    invalidateIndexes();
    calculate(m_current);
    emit fieldChanged(field);
    emit rowChanged(m_current);
}

void RecordSet::setAsString(const QString &field, const QString &text)
{
    const int f = fieldIndex(field);
    if (f < 0)
        throw DbError(QStringLiteral("%1: campo %2 non trovato.").arg(objectName(), field));
    const FieldDef &def = m_fields.at(f);
    if (text.isEmpty() && def.type != FieldType::String) {
        setValue(field, QVariant());
        return;
    }
    // What the user types, read as every field reads it (TypedInput).
    QVariant v;
    bool ok = false;
    switch (def.type) {
    case FieldType::Integer: {
        int i = 0;
        ok = TypedInput::readInteger(text, &i);
        v = i;
        break;
    }
    case FieldType::Double: {
        double d = 0;
        ok = TypedInput::readNumber(text, def.numberKind, &d);
        v = d;
        break;
    }
    case FieldType::Date: {
        QDate d;
        ok = TypedInput::readDate(text, &d);
        v = d;
        break;
    }
    case FieldType::Time: {
        QTime t;
        ok = TypedInput::readTime(text, &t);
        v = t;
        break;
    }
    case FieldType::String:
        ok = true;
        v = text;
        break;
    }
    if (!ok)
        throw DbError(QStringLiteral("'%1' non è un valore valido per il campo %2.").arg(text, field));
    setValue(field, v);
}

QString RecordSet::editText(const FieldDef &def, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (def.type) {
    case FieldType::Integer:
        return QString::number(v.toLongLong());
    case FieldType::Double:
        return TypedInput::numberText(v.toDouble());   // as it can be typed back
    case FieldType::Date:
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case FieldType::Time:
        return v.toTime().toString(QStringLiteral("hh:mm"));
    case FieldType::String:
        break;
    }
    return v.toString();
}

QString RecordSet::formatValue(const FieldDef &def, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    if (def.type == FieldType::Integer || def.type == FieldType::Double) {
        if (def.format == DisplayFormat::Money)
            return QLocale().toCurrencyString(SafeSums::cents(v.toDouble()));
        if (def.format == DisplayFormat::Digits && def.type == FieldType::Double)
            return QLocale().toString(v.toDouble(), 'g', def.digits);
        if (def.format == DisplayFormat::Decimals && def.type == FieldType::Double) {
            // A value beyond any typed limit (stored before the limits) in general format.
            const double d = v.toDouble();
            return QLocale().toString(d, std::isfinite(d) && std::fabs(d) < 1e15 ? 'f' : 'g', def.digits);
        }
    }
    return editText(def, v);
}

QString RecordSet::displayText(int row, int field) const
{
    if (field < 0 || field >= m_fields.size())
        return QString();
    return formatValue(m_fields.at(field), value(row, field));
}

QString RecordSet::displayText(const QString &field) const
{
    return displayText(m_current, fieldIndex(field));
}

void RecordSet::setCalculatedValue(int row, const QString &field, const QVariant &v)
{
    setCalculatedValue(row, fieldIndex(field), v);
}

void RecordSet::setCalculatedValue(int row, int f, const QVariant &v)
{
    if (f < 0 || f >= m_fields.size() || !isHeld(row))
        return;
    int at = 0;
    storeOf(row, &at).setValue(at, f, coerce(m_fields.at(f), v));
}

void RecordSet::calculate(int row)
{
    if (!m_calc || m_calculating || row < 0)
        return;
    m_calculating = true;
    try {
        m_calc(*this, row);
    } catch (...) {
        m_calculating = false;
        throw;
    }
    m_calculating = false;
}

// ---- editing ---------------------------------------------------------------------------------

void RecordSet::requireEditable() const
{
    requireActive();
    if (!m_update)
        throw DbError(QStringLiteral("%1: insieme di sola lettura.").arg(objectName()));
}

void RecordSet::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void RecordSet::checkBrowseMode()
{
    if (isEditing())
        post();
}

void RecordSet::insert()
{
    requireEditable();
    checkBrowseMode();
    // Where the user is, among the rows read in order or among the last rows held apart after a
    // jump to the end: the list is not read to its end for a new row.
    const int at = m_current < 0 ? 0 : m_current;
    insertShownRow(at);
    m_old.clear();
    m_current = at;
    m_bof = m_eof = false;
    setState(Insert);
    emit rowInserted(at);
    calculate(at);
    emit currentChanged(m_current);
}

void RecordSet::append()
{
    requireEditable();
    checkBrowseMode();
    fetchAll();
    m_current = rowsHeld();
    insertShownRow(m_current);
    m_old.clear();
    m_bof = m_eof = false;
    setState(Insert);
    emit rowInserted(m_current);
    calculate(m_current);
    emit currentChanged(m_current);
}

void RecordSet::edit()
{
    requireEditable();
    if (isEditing())
        return;
    if (m_current < 0)
        throw DbError(QStringLiteral("%1: nessun record da modificare.").arg(objectName()));
    closeGap();
    m_old = m_store.rowValues(storeRow(m_current));
    setState(Edit);
}

void RecordSet::bindRow(Query &query, const QStringList &names, const QVector<QVariant> &old) const
{
    for (const QString &p : names) {
        if (p.isEmpty())
            continue;
        if (p.startsWith(QLatin1String("OLD_"))) {
            const QString column = p.mid(4);
            for (int f = 0; f < m_fields.size(); ++f)
                if (m_fields.at(f).name.toUpper() == column && m_fields.at(f).kind == FieldKind::Data)
                    query.bind(p, old.value(f));
            continue;
        }
        for (int f = 0; f < m_fields.size(); ++f)
            if (m_fields.at(f).name.toUpper() == p && m_fields.at(f).kind == FieldKind::Data)
                query.bind(p, heldValue(m_current, f));
    }
}

DbError RecordSet::staleRowError(const QVector<QVariant> &old, bool modifying) const
{
    // Tell a row that is gone from one that another desk changed.
    QStringList where;
    for (const QString &k : m_table->keys)
        where << quotedIdentifier(k) + QLatin1String(" = :") + k;
    Query probe(m_connection, QStringLiteral("select count(*) from %1 where %2")
                                  .arg(quotedIdentifier(m_table->name), where.join(QLatin1String(" and "))));
    for (const QString &k : m_table->keys)
        probe.bind(k, old.value(fieldIndex(k)));
    const bool exists = probe.scalar().toInt() > 0;
    const QString what = exists ? QStringLiteral("modificato") : QStringLiteral("eliminato");
    if (modifying)
        return DbError(QStringLiteral("Il record è stato %1 da un'altra postazione dopo che è stato letto: "
                                      "le modifiche non sono state salvate.\n"
                                      "Annullare e riaprire i dati per vedere il record com'è ora.")
                           .arg(what));
    return DbError(QStringLiteral("Il record è stato %1 da un'altra postazione dopo che è stato letto: "
                                  "non è stato eliminato.\nRiaprire i dati per vedere il record com'è ora.")
                       .arg(what));
}

void RecordSet::post()
{
    if (!isEditing())
        return;
    const int row = m_current;
    int s = 0;
    RowStore &store = storeOf(row, &s);
    if (m_state == Insert) {
        Query query(m_connection, m_update->insertSql);
        bindRow(query, query.parameterNames(), {});
        query.exec();
        if (query.next()) {
            for (int c = 0; c < query.columnCount(); ++c) {
                const int f = fieldIndex(query.columnName(c));
                if (f >= 0)
                    store.setValue(s, f, coerce(m_fields.at(f), query.value(c)));
            }
        }
    } else {
        Query query(m_connection, m_update->modifySql);
        bindRow(query, query.parameterNames(), m_old);
        query.exec();
        if (query.rowsAffected() == 0)
            throw staleRowError(m_old, true);
    }
    // The statement still being read may bring this row again: it is held already (among the
    // last rows held apart, it stays there when the rows read in order reach them).
    if (inTail(row)) {
        const QString key = tailKey(s);
        if (!key.isEmpty()) {
            m_localTail.insert(key);
            m_skipKeys.insert(key);
        }
    } else {
        noteLocalKey(s);
    }
    m_old.clear();
    invalidateIndexes();
    dropCaches();
    setState(Browse);
    calculate(row);
    emit rowChanged(row);
}

void RecordSet::cancel()
{
    if (!isEditing())
        return;
    const int row = m_current;
    if (m_state == Insert) {
        removeShownRow(row);
        setState(Browse);
        emit rowRemoved(row);
        m_current = -1;
        if (rowsHeld() > 0)
            moveTo(qMin(row, rowsHeld() - 1));
        else
            emit currentChanged(-1);
        return;
    }
    m_store.setRowValues(storeRow(row), m_old);
    m_old.clear();
    invalidateIndexes();
    setState(Browse);
    emit rowChanged(row);
}

void RecordSet::remove()
{
    requireEditable();
    if (m_state == Insert) {
        cancel();
        return;
    }
    if (m_current < 0)
        throw DbError(QStringLiteral("%1: nessun record da eliminare.").arg(objectName()));
    if (m_state == Edit)
        cancel();
    closeGap();
    const int row = m_current;
    {
        const QVector<QVariant> values = m_store.rowValues(storeRow(row));
        Query query(m_connection, m_update->deleteSql);
        bindRow(query, query.parameterNames(), values);
        query.exec();
        if (query.rowsAffected() == 0)
            throw staleRowError(values, false);
    }
    removeShownRow(row);
    emit rowRemoved(row);
    m_current = -1;
    if (rowsHeld() > 0)
        moveTo(qMin(row, rowsHeld() - 1));
    else
        emit currentChanged(-1);
}
