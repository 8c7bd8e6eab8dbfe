/*
 * Joins a reader, a view, a lookup resolver and an editor into one cursor over the rows of a
 * query. startReading() has the view build the statement and the reader run it; value() then
 * serves a row from the reader's store or through the lookups, reading on when the row is not held
 * yet. m_current, m_bof, m_eof and m_state are shared by all of it: moveTo() sets only the row,
 * and its callers set the two flags after it. first(), last(), next(), prior(), setRecNo() and
 * locate() post a pending edit before they move. Signals go out after the store and the state have
 * changed.
 */
#include "RecordSet.h"
#include "Connection.h"
#include "DbError.h"
#include "SafeSums.h"
#include "Sql.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace {

// A view that changes keeps the current row when it is among this many first rows.
constexpr int KeepCurrentWithin = 2000;

} // namespace

// The parts keep to the order in which the header declares the members: m_fields and m_host come
// before m_reader, which takes both, so moving a declaration there could hand a part something not
// constructed yet.
RecordSet::RecordSet(Connection &connection, const QString &name, const QString &sql, QObject *parent)
    : QObject(parent), m_connection(connection), m_reader(connection, m_fields, m_host, this), m_view(m_fields),
      m_lookups(*this), m_editor(connection, m_fields)
{
    setObjectName(name);
    setSql(sql);
}

RecordSet::~RecordSet() = default;

// ---- definition ------------------------------------------------------------------------------

void RecordSet::setSql(const QString &sql)
{
    // Only the text and the parameter list change here. An open set goes on showing its rows until
    // open(), refresh() or a view that needs a new reading runs startReading().
    m_sql = sql;
    // Keep the values of parameters that the new text still has.
    SqlParams old = m_params;
    m_params.clear();
    // The list is rebuilt in the order parameterNames() gives, which is also the order the index
    // overload of setParam() counts in. With A=1 and B=2 set, a new text that has B and C leaves
    // B=2 and C as an invalid QVariant.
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
    // The name is upper-cased before the comparison and the stored names are not, so a match
    // depends on parameterNames() giving them in upper case.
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

// An unknown name gives an invalid QVariant here, the same answer as a parameter not set yet,
// while setParam() throws for it.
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
    // The fields go first because the reader's columns are derived from them; the store is later
    // read and written by field index, so both must stay in the same order.
    m_fields.setColumns(table, columns);
    m_reader.setColumns(m_fields.storedColumns());
}

void RecordSet::setUpdateSql(const UpdateSql *update)
{
    m_editor.setUpdateSql(update);
}

// The type and the display settings are copied from the result field at this moment, so the lookup
// set must be non-null and have its columns defined before this call. When the result field is not
// found the new field keeps the defaults of FieldDef.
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
    // Reader and field list each get the column in the same call, which keeps a field's index
    // equal to its column in the store.
    m_reader.addColumn(RecordFields::storedAs(f));
    return m_fields.add(f);
}

FieldDef &RecordSet::addCalculated(const QString &name, FieldType type, int size)
{
    FieldDef f;
    f.name = name;
    f.kind = FieldKind::Calculated;
    f.type = type;
    f.size = size;
    m_reader.addColumn(RecordFields::storedAs(f));
    return m_fields.add(f);
}

int RecordSet::fieldIndex(const QString &name) const
{
    return m_fields.indexOf(name);
}

FieldDef &RecordSet::fieldDef(const QString &name)
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw DbError(QStringLiteral("%1: campo %2 non trovato.").arg(objectName(), name));
    return m_fields.at(index);
}

void RecordSet::requireField(int field, const QString &name) const
{
    if (field < 0)
        throw DbError(QStringLiteral("%1: campo %2 non trovato.").arg(objectName(), name));
}

// ---- life ------------------------------------------------------------------------------------

void RecordSet::open()
{
    if (isActive())
        close();
    // The state changes only after this returns: if the statement fails the exception passes on
    // and the set stays Inactive, with no signal sent for the new reading.
    startReading();
    m_current = rowsHeld() > 0 ? 0 : -1;
    // With rows the set starts at row 0 with bof true and eof false; without rows the current row
    // is -1 and both are true, so a loop on eof() does not run at all.
    m_bof = true;
    m_eof = m_current < 0;
    setState(Browse);
    emit rowsReset();
    emit currentChanged(m_current);
}

void RecordSet::close()
{
    m_reader.close();
    m_lookups.drop();
    m_editor.end();
    m_current = -1;
    m_eof = m_bof = true;
    // The position is already cleared when the signals go out, and closing a set that is closed
    // sends none.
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
    // Pending changes are dropped, not posted: the values typed so far go with the old rows. A
    // caller that wants them kept has to post before it refreshes.
    m_editor.end();
    startReading();
    m_state = Browse;
    // From -1 any row found is a change for moveTo(), so currentChanged is sent even when the row
    // has the same number as before. If the bookmark leads nowhere, row 0 is taken.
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
    m_reader.reset();
    m_lookups.drop();
}

void RecordSet::startReading()
{
    resetReading();
    // A view run in memory has to choose among all the rows, so it forces a whole reading below
    // even when m_readWhole is false.
    const bool inMemory = m_view.needsMemory(m_sql, m_readWhole);
    const RecordStatement statement = m_view.build(m_sql, m_params, m_readWhole);
    // The previous blocking is put back instead of plain false, since the caller may have blocked
    // the signals itself.
    const bool quiet = signalsBlocked();
    blockSignals(true);   // the count below is news only once the rows are announced
    try {
        m_reader.start(statement, m_readWhole || inMemory);
    } catch (...) {
        blockSignals(quiet);
        // A start that failed midway may leave rows and cached lookups behind; they are cleared
        // before the exception goes on.
        resetReading();
        throw;
    }
    blockSignals(quiet);
    if (inMemory)
        applyMemoryView();
}

void RecordSet::applyMemoryView()
{
    // The former order must go first: memoryRows() gets this set and its row count, and both have
    // to mean the rows as read, not as an earlier view arranged them.
    m_reader.clearOrder();
    m_reader.setOrder(m_view.memoryRows(*this, m_reader.rowsHeld()));
}

void RecordSet::countRows()
{
    if (isActive())
        m_reader.countNow();
}

bool RecordSet::isFullyRead() const
{
    return m_reader.isFullyRead();
}

int RecordSet::rowsHeld() const
{
    return m_reader.rowsHeld();
}

int RecordSet::recordCount() const
{
    return m_reader.recordCount();
}

void RecordSet::fetchAll()
{
    if (isActive())
        m_reader.fetchAll();
}

void RecordSet::setTailGap(int rows)
{
    // Static, so the new gap holds for every record set of the program and not for one list.
    RecordReader::setTailGap(rows);
}

qint64 RecordSet::bytesHeld() const
{
    return m_reader.bytesHeld();
}

// ---- finding and sorting ---------------------------------------------------------------------

QString RecordSet::foldedText(const QString &text)
{
    return RecordView::foldedText(text);
}

void RecordSet::setView(const View &view)
{
    if (view == m_view.spec())
        return;
    if (isEditing())
        throw DbError(QStringLiteral("%1: il record è in modifica.").arg(objectName()));
    // Taken before setSpec(), because hasView() looks at the specification that is about to be
    // replaced.
    const bool hadDatabaseView = hasView() && !viewInMemory();
    m_view.setSpec(view);
    if (!isActive())
        return;
    const Bookmark mark = bookmark();
    // Rows held under a database view are only those that view let through, so they cannot serve
    // the next view even when read to the end. Going from such a view to an empty one therefore
    // runs the statement again, while leaving a memory view only clears the order.
    if (!hadDatabaseView && isFullyRead() && (view.isEmpty() || m_view.needsMemory(m_sql, m_readWhole))) {
        // Every row of the statement is held: the view is a choice among them.
        m_reader.clearOrder();
        if (!view.isEmpty())
            applyMemoryView();
    } else {
        startReading();
    }
    // The same row stays current when it is among the first rows (read on a little for it, once
    // the database says the rows shown hold it at all; a list of many thousands is not read
    // through to find it).
    m_current = -1;
    // Only a single-column key can be followed across a change of view. With a composite or null
    // key the set goes to row 0.
    const QString key = m_fields.singleKey();
    if (!mark.keys.isEmpty() && !mark.keys.first().isNull() && !key.isEmpty()) {
        int r = m_reader.findRow(key, mark.keys.first());
        // -1 means not found so far and keeps the loop below going; -2 means the database has
        // ruled the row out, so the loop is skipped. qMax() then turns -2 back into -1.
        if (r < 0 && !isFullyRead() && !m_reader.shownHolds(mark.keys.first()))
            r = -2;   // not among them: nothing to read on for
        // Asking for row rowsHeld(), one past the last held, makes the reader fetch more. The
        // limit is tested before each reading: at 1900 rows held one more is made, and whatever it
        // brings is searched even if it passes 2000.
        while (r == -1 && !isFullyRead() && rowsHeld() < KeepCurrentWithin) {
            m_reader.ensureRow(rowsHeld());
            r = m_reader.findRow(key, mark.keys.first());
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

QString RecordSet::sqlValue(int field, const QString &alias, SqlParams *params) const
{
    return m_view.sqlValue(field, alias, params);
}

QString RecordSet::sqlText(int field, const QString &alias, SqlParams *params) const
{
    return m_view.sqlText(field, alias, params);
}

// ---- position --------------------------------------------------------------------------------

void RecordSet::requireActive() const
{
    if (m_state == Inactive)
        throw DbError(QStringLiteral("%1: operazione non consentita su un insieme chiuso.").arg(objectName()));
}

// Clamps the row to what can be shown: with 50 rows in all, 80 gives 49 and -1 gives 0. It sends
// currentChanged only when the number changes, so callers that need the signal for the same number
// set m_current to -1 first. It leaves bof and eof alone.
void RecordSet::moveTo(int row)
{
    if (row >= 0)
        m_reader.ensureRow(row);
    // A row among the last ones held apart is numbered within the whole count, so rowsHeld(),
    // which counts from the first row on, would clamp it far too low.
    const int held = m_reader.inTail(row) ? recordCount() : rowsHeld();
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
    if (!m_reader.readTail(std::numeric_limits<int>::max()))
        fetchAll();
    // recordCount() is asked only now, after the reading above, which may have corrected the
    // count.
    moveTo(recordCount() - 1);
    m_eof = true;
    m_bof = recordCount() == 0;
}

void RecordSet::next()
{
    requireActive();
    checkBrowseMode();
    // Past the end only eof changes and the current row stays on the last one. With 3 rows, next()
    // on row 2 asks for row 3, gets none and sets eof, so a loop from first() until eof() visits
    // row 2 once.
    if (!m_reader.ensureRow(m_current + 1)) {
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
    // The mirror of next(): stepping back from row 0 stays there and raises bof.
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
    // Record numbers count from 1 and rows from 0, so 1 is the first row; numbers outside the list
    // are clamped by moveTo().
    moveTo(recNo - 1);
    m_bof = m_eof = false;
}

RecordSet::Bookmark RecordSet::bookmark() const
{
    return m_reader.markOf(m_current);
}

void RecordSet::keepCurrent(const Bookmark &mark)
{
    // gotoBookmark() clears both flags when it lands, so they are saved around it: a caller that
    // had already run past the end still sees eof.
    const bool bof = m_bof, eof = m_eof;
    gotoBookmark(mark);
    m_bof = bof;
    m_eof = eof;
}

void RecordSet::gotoBookmark(const Bookmark &mark)
{
    if (!mark.isValid() || !isActive())
        return;
    const TableDef *table = m_fields.table();
    // The keys are used only when the mark has one for each key column and none is null, as for a
    // row not posted yet. Otherwise the mark counts as a plain position.
    bool haveKeys = !mark.keys.isEmpty() && table && mark.keys.size() == table->keys.size();
    for (const QVariant &k : mark.keys)
        haveKeys = haveKeys && !k.isNull();
    if (haveKeys) {
        const QVector<int> fields = m_fields.keyFields();
        auto matches = [&](int r) {
            // Comparing by keyText() lets a key match whatever type it was read with. A key column
            // that is not among the fields has index -1 and makes the match fail.
            for (int i = 0; i < fields.size(); ++i)
                if (fields[i] < 0 || keyText(value(r, fields[i])) != keyText(mark.keys[i]))
                    return false;
            return true;
        };
        // Where it was, else anywhere among the rows held, else reading on.
        int found = -1;
        if (m_reader.ensureRow(mark.row) && matches(mark.row)) {
            found = mark.row;
        } else if (fields.size() == 1) {
            found = m_reader.findOrRead(table->keys.first(), mark.keys.first());
        } else {
            // A composite key is searched batch by batch: with 100 rows held, rows 0 to 99 are
            // compared, then more are read and the search goes on from 100, so no row is compared
            // twice. It ends when the row is found or the list is fully read.
            for (int from = 0; found < 0;) {
                const int held = rowsHeld();
                for (int r = from; r < held && found < 0; ++r)
                    if (matches(r))
                        found = r;
                if (found >= 0 || isFullyRead())
                    break;
                from = held;
                m_reader.readOn(held);
            }
        }
        if (found >= 0) {
            moveTo(found);
            m_bof = m_eof = false;
            return;
        }
    }
    // The keyed row is gone or there was no key: the old position is used, clamped to the rows
    // there are. With no row to go to, position and flags stay as they are.
    if (rowsHeld() == 0 && !m_reader.ensureRow(0))
        return;
    moveTo(mark.row);
    m_bof = m_eof = false;
}

bool RecordSet::locate(const QString &field, const QVariant &value)
{
    requireActive();
    checkBrowseMode();
    const int row = m_reader.findOrRead(field, value);
    // The current row does not move when nothing is found, but a pending edit has been posted by
    // then and the list may have been read to its end.
    if (row < 0)
        return false;
    moveTo(row);
    m_bof = m_eof = false;
    return true;
}

// ---- values ----------------------------------------------------------------------------------

QVariant RecordSet::value(int row, int field) const
{
    if (row < 0 || field < 0 || field >= m_fields.count())
        return QVariant();
    // A row not read yet is read now (with the rows before it, or among the last rows).
    if (!m_reader.isHeld(row) && !const_cast<RecordReader &>(m_reader).ensureRow(row))
        return QVariant();
    const FieldDef &def = m_fields.at(field);
    // A lookup is resolved only after the row is held, since its key is another field of the same
    // row. Field and row numbers out of range have already given an invalid QVariant.
    if (def.kind == FieldKind::Lookup)
        return m_lookups.lookupValue(def, row);
    return m_reader.heldValue(row, field);
}

QVariant RecordSet::value(int row, const QString &field) const
{
    const int f = fieldIndex(field);
    requireField(f, field);
    return value(row, f);
}

QString RecordSet::keyText(const QVariant &v)
{
    return RecordFields::keyText(v);
}

void RecordSet::refreshRows(const QString &keyField, const QVector<QVariant> &keys)
{
    requireActive();
    if (isEditing())
        throw DbError(QStringLiteral("%1: il record è in modifica.").arg(objectName()));
    const TableDef *table = m_fields.table();
    if (!table || keys.isEmpty())
        return;
    // Done before the rows are read again, so that calculate() below does not work from lookups
    // remembered for these keys.
    m_lookups.forget(keyField, keys);
    QStringList columns;
    QVector<int> fieldOf;
    for (int f = 0; f < m_fields.count(); ++f) {
        if (m_fields.at(f).kind != FieldKind::Data)
            continue;
        columns << quotedIdentifier(m_fields.at(f).name);
        // Only data fields are selected, so columns and fields differ in number: with data,
        // lookup, data, the query's columns 0 and 1 go to fields 0 and 2.
        fieldOf << f;
    }
    Query query(m_connection, QStringLiteral("select %1 from %2 where %3 = :KEY")
                                  .arg(columns.join(QLatin1String(", ")), quotedIdentifier(table->name),
                                       quotedIdentifier(keyField)));
    for (const QVariant &key : keys) {
        const int row = m_reader.findRow(keyField, key);
        if (row < 0)
            continue;
        query.bind(QStringLiteral("KEY"), key);
        query.exec();
        if (query.next()) {
            int at = 0;
            RowStore &store = m_reader.storeOf(row, &at);
            for (int c = 0; c < fieldOf.size(); ++c)
                store.setValue(at, fieldOf.at(c), RecordFields::coerce(m_fields.at(fieldOf.at(c)), query.value(c)));
            // Runs the result to its end before the query is bound to the next key; rows after the
            // first are ignored.
            while (query.next()) {
            }
            // Found again by the same key: only what is found by its other values may have moved.
            m_reader.keepIndex(keyField);
            m_lookups.calculate(row);
            emit rowChanged(row);
        } else {
            m_reader.removeShownRow(row);
            m_lookups.drop();
            emit rowRemoved(row);
            const int shown = m_reader.shownRows();
            if (m_current >= shown || m_current == row) {
                const int keep = qMin(row, shown - 1);
                // The row that moved up may have the number the removed one had; from -1 moveTo()
                // sees a change and sends the signal for it.
                m_current = -1;
                if (keep >= 0)
                    moveTo(keep);
                else
                    emit currentChanged(-1);
            } else if (m_current > row) {
                // The same record stays current under a new number: with row 2 gone from ten,
                // current row 5 becomes 4.
                --m_current;
                emit currentChanged(m_current);
            }
        }
    }
}

QVariant RecordSet::value(const QString &field) const
{
    return value(m_current, field);
}

bool RecordSet::isNull(const QString &field) const
{
    // No current row gives an invalid value and so counts as null; an unknown field name throws.
    const QVariant v = value(field);
    return !v.isValid() || v.isNull();
}

QString RecordSet::asString(const QString &field) const
{
    const int f = fieldIndex(field);
    requireField(f, field);
    return editText(m_fields.at(f), value(m_current, f));
}

// These four rely on the QVariant conversions: NULL gives 0 or an invalid date or time, so a
// caller that must tell NULL from 0 asks isNull().
int RecordSet::asInt(const QString &field) const { return value(field).toInt(); }
double RecordSet::asDouble(const QString &field) const { return value(field).toDouble(); }
QDate RecordSet::asDate(const QString &field) const { return value(field).toDate(); }
QTime RecordSet::asTime(const QString &field) const { return value(field).toTime(); }

void RecordSet::setValue(const QString &field, const QVariant &v)
{
    const int f = fieldIndex(field);
    requireField(f, field);
    const FieldDef &def = m_fields.at(f);
    // Calculated fields are not part of the record written to the database, so they can be set
    // while browsing too. This branch sends rowChanged but not fieldChanged and does not run the
    // calculation again.
    if (def.kind == FieldKind::Calculated && m_current >= 0) {
        int at = 0;
        m_reader.storeOf(m_current, &at).setValue(at, f, RecordFields::coerce(def, v));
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
    m_reader.storeOf(m_current, &at).setValue(at, f, RecordFields::coerce(def, v));
    // An index over the field still holds the old value, so it is dropped before the calculation,
    // which may search the rows. The signals come last and find the calculated fields up to date.
    m_reader.invalidateIndexes();
    m_lookups.calculate(m_current);
    emit fieldChanged(field);
    emit rowChanged(m_current);
}

void RecordSet::setAsString(const QString &field, const QString &text)
{
    const int f = fieldIndex(field);
    requireField(f, field);
    const FieldDef &def = m_fields.at(f);
    // Only text fields can take an empty text as a value; for numbers, dates and times it clears
    // the field.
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
    // All writing goes through setValue(), so its checks on state, field kind and finite numbers
    // hold for typed text too.
    setValue(field, v);
}

QString RecordSet::editText(const FieldDef &def, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (def.type) {
    case FieldType::Integer:
        // Goes through a 64-bit integer, so a key beyond the int range keeps its digits.
        return QString::number(v.toLongLong());
    case FieldType::Double:
        return TypedInput::numberText(v.toDouble());   // as it can be typed back
    case FieldType::Date:
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case FieldType::Time:
        // Seconds are not shown: 08:30:45 gives 08:30, and that text set back through
        // setAsString() would store the time without them.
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
            // Below 1e15 digits counts decimals, so 1234.5 with 2 digits shows two of them. From
            // 1e15 on, and for infinity or NaN, the general format is used, where digits counts
            // significant figures.
            return QLocale().toString(d, std::isfinite(d) && std::fabs(d) < 1e15 ? 'f' : 'g', def.digits);
        }
    }
    return editText(def, v);
}

QString RecordSet::displayText(int row, int field) const
{
    if (field < 0 || field >= m_fields.count())
        return QString();
    return formatValue(m_fields.at(field), value(row, field));
}

QString RecordSet::displayText(const QString &field) const
{
    // An unknown name gives -1 and so an empty text, where asString() throws.
    return displayText(m_current, fieldIndex(field));
}

void RecordSet::setCalculatedValue(int row, const QString &field, const QVariant &v)
{
    setCalculatedValue(row, fieldIndex(field), v);
}

void RecordSet::setCalculatedValue(int row, int f, const QVariant &v)
{
    // A row not held is skipped and not read, so a calculation cannot set off further reading
    // through this call. No signal is sent either: the caller announces the row when it is done.
    if (f < 0 || f >= m_fields.count() || !m_reader.isHeld(row))
        return;
    int at = 0;
    m_reader.storeOf(row, &at).setValue(at, f, RecordFields::coerce(m_fields.at(f), v));
}

// ---- editing ---------------------------------------------------------------------------------

void RecordSet::requireEditable() const
{
    requireActive();
    if (!isEditable())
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
    // Callers run this before they move, so if post() throws the move does not take place and the
    // row stays in editing.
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
    // The new row takes the current number and the old one moves down: inserting at row 4 makes
    // the former row 4 row 5. In an empty set it becomes row 0.
    m_reader.insertShownRow(at);
    m_editor.end();
    m_current = at;
    m_bof = m_eof = false;
    // The state is Insert before rowInserted goes out, so a listener or a calc handler that asks
    // already finds the row being edited.
    setState(Insert);
    emit rowInserted(at);
    m_lookups.calculate(at);
    emit currentChanged(m_current);
}

void RecordSet::append()
{
    requireEditable();
    checkBrowseMode();
    // The end is known only when everything is read; before that rowsHeld() would put the new row
    // in the middle of the list.
    fetchAll();
    m_current = rowsHeld();
    m_reader.insertShownRow(m_current);
    m_editor.end();
    m_bof = m_eof = false;
    setState(Insert);
    emit rowInserted(m_current);
    m_lookups.calculate(m_current);
    emit currentChanged(m_current);
}

void RecordSet::edit()
{
    requireEditable();
    // A second edit() must not reach begin(), which would replace the original values with the
    // half-typed ones that cancel() and the update then start from.
    if (isEditing())
        return;
    if (m_current < 0)
        throw DbError(QStringLiteral("%1: nessun record da modificare.").arg(objectName()));
    // m_current is used only after this call, because the reader can move the current row through
    // ReaderHost::keepCurrent() when it changes what it holds.
    m_reader.closeGap();
    m_editor.begin(m_reader.rowValues(m_current));
    setState(Edit);
}

void RecordSet::post()
{
    if (!isEditing())
        return;
    const int row = m_current;
    int s = 0;
    RowStore &store = m_reader.storeOf(row, &s);
    if (m_state == Insert) {
        // The insert hands back pairs of field index and value, which are written into the row so
        // that it shows what was stored. If either statement throws, nothing below runs: the set
        // stays in its editing state with the typed values.
        for (const auto &returned : m_editor.insert(store.rowValues(s)))
            store.setValue(s, returned.first, returned.second);
    } else {
        m_editor.modify(store.rowValues(s));
    }
    // The statement still being read may bring this row again: it is held already.
    m_reader.notePosted(row);
    m_editor.end();
    m_reader.invalidateIndexes();
    // Other rows may have looked up what was just written, so the remembered lookups go before the
    // row is calculated again.
    m_lookups.drop();
    setState(Browse);
    m_lookups.calculate(row);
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
        // rowRemoved is sent while m_current still has the old number; setting -1 then makes
        // moveTo() announce the row that took its place, or the last one if the removed row was at
        // the end.
        m_current = -1;
        if (rowsHeld() > 0)
            moveTo(qMin(row, rowsHeld() - 1));
        else
            emit currentChanged(-1);
        return;
    }
    // Puts back the copy edit() took through rowValues().
    m_reader.setRowValues(row, m_editor.old());
    m_editor.end();
    m_reader.invalidateIndexes();
    setState(Browse);
    emit rowChanged(row);
}

void RecordSet::remove()
{
    requireEditable();
    // A row being inserted is not in the database yet, so it is only taken off the list.
    if (m_state == Insert) {
        cancel();
        return;
    }
    if (m_current < 0)
        throw DbError(QStringLiteral("%1: nessun record da eliminare.").arg(objectName()));
    // Restores the original values first, so that the delete is given the row as it was read and
    // not as it was being changed.
    if (m_state == Edit)
        cancel();
    m_reader.closeGap();
    const int row = m_current;
    // The database comes first: if the delete throws, the row is still in the list and still
    // current.
    m_editor.remove(m_reader.rowValues(row));
    removeShownRow(row);
    emit rowRemoved(row);
    m_current = -1;
    if (rowsHeld() > 0)
        moveTo(qMin(row, rowsHeld() - 1));
    else
        emit currentChanged(-1);
}

void RecordSet::removeShownRow(int row)
{
    m_reader.removeShownRow(row);
    m_lookups.drop();
}
