#include "RecordSet.h"
#include "Connection.h"
#include "DbError.h"
#include "Sql.h"

#include <QLocale>

#include <cmath>
#include <limits>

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
    for (int i = 0; i < m_fields.size(); ++i)
        m_fieldIndex.insert(m_fields.at(i).name, i);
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
    for (auto &row : m_rows)
        row.resize(m_fields.size());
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
    readRows();
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    setState(Browse);
    emit rowsReset();
    emit currentChanged(m_current);
}

void RecordSet::readRows()
{
    Query query(m_connection, m_sql);
    for (const auto &p : std::as_const(m_params))
        query.bind(p.first, p.second);
    query.exec();
    // Map the statement's columns onto our data fields, by exact name.
    QVector<int> columnOf(m_fields.size(), -1);
    bool any = false;
    for (int f = 0; f < m_fields.size(); ++f) {
        if (m_fields.at(f).kind == FieldKind::Data) {
            columnOf[f] = query.columnIndex(m_fields.at(f).name);
            any = any || columnOf[f] >= 0;
        }
    }
    QVector<QPair<int, int>> pairs;   // field, column
    for (int f = 0; f < m_fields.size(); ++f)
        if (columnOf[f] >= 0)
            pairs.append({f, columnOf[f]});
    QVector<QVector<QVariant>> rows;
    const int width = m_fields.size();
    while (query.next()) {
        QVector<QVariant> row(width);
        for (const auto &pc : std::as_const(pairs))
            row[pc.first] = coerce(m_fields.at(pc.first), query.value(pc.second));
        rows.append(std::move(row));
    }
    m_rows = std::move(rows);
    invalidateIndexes();
    if (m_prepare)
        m_prepare(*this);
    if (m_calc) {
        m_bulk = true;
        try {
            for (int r = 0; r < m_rows.size(); ++r)
                calculate(r);
        } catch (...) {
            m_bulk = false;
            throw;
        }
        m_bulk = false;
    }
}

void RecordSet::close()
{
    m_rows.clear();
    m_old.clear();
    m_current = -1;
    m_eof = m_bof = true;
    invalidateIndexes();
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
    readRows();
    m_state = Browse;
    m_current = -1;
    emit rowsReset();
    gotoBookmark(mark);
    if (m_current < 0 && !m_rows.isEmpty())
        moveTo(0);
    if (before != Browse)
        emit stateChanged(m_state);
}

// ---- position --------------------------------------------------------------------------------

void RecordSet::requireActive() const
{
    if (m_state == Inactive)
        throw DbError(QStringLiteral("%1: operazione non consentita su un insieme chiuso.").arg(objectName()));
}

void RecordSet::moveTo(int row)
{
    if (m_rows.isEmpty()) {
        m_current = -1;
        return;
    }
    row = qBound(0, row, int(m_rows.size()) - 1);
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
    m_eof = m_rows.isEmpty();
}

void RecordSet::last()
{
    requireActive();
    checkBrowseMode();
    moveTo(m_rows.size() - 1);
    m_eof = true;
    m_bof = m_rows.isEmpty();
}

void RecordSet::next()
{
    requireActive();
    checkBrowseMode();
    if (m_current + 1 >= m_rows.size()) {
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
            mark.keys << (f >= 0 ? m_rows.at(m_current).at(f) : QVariant());
        }
    }
    return mark;
}

void RecordSet::gotoBookmark(const Bookmark &mark)
{
    if (!mark.isValid() || m_rows.isEmpty())
        return;
    bool haveKeys = !mark.keys.isEmpty();
    for (const QVariant &k : mark.keys)
        haveKeys = haveKeys && !k.isNull();
    if (haveKeys) {
        QVector<int> fields;
        for (const QString &k : m_table->keys)
            fields << fieldIndex(k);
        for (int r = 0; r < m_rows.size(); ++r) {
            bool same = true;
            for (int i = 0; i < fields.size() && same; ++i)
                same = fields[i] >= 0 && keyText(m_rows[r][fields[i]]) == keyText(mark.keys[i]);
            if (same) {
                moveTo(r);
                m_bof = m_eof = false;
                return;
            }
        }
    }
    moveTo(mark.row);
    m_bof = m_eof = false;
}

bool RecordSet::locate(const QString &field, const QVariant &value)
{
    requireActive();
    checkBrowseMode();
    const int row = findRow(field, value);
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
    if (row < 0 || row >= m_rows.size() || field < 0 || field >= m_fields.size())
        return QVariant();
    const FieldDef &def = m_fields.at(field);
    if (def.kind == FieldKind::Lookup)
        return lookupValue(def, row);
    const QVector<QVariant> &r = m_rows.at(row);
    return field < r.size() ? r.at(field) : QVariant();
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
    if (!def.lookupSet)
        return QVariant();
    const QVariant key = value(row, def.keyField);
    if (key.isNull())
        return QVariant();
    const int other = def.lookupSet->findRow(def.lookupKey, key);
    return other < 0 ? QVariant() : def.lookupSet->value(other, def.resultField);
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
            for (int c = 0; c < fieldOf.size(); ++c)
                m_rows[row][fieldOf.at(c)] = coerce(m_fields.at(fieldOf.at(c)), query.value(c));
            while (query.next()) {
            }
            invalidateIndexes();
            calculate(row);
            emit rowChanged(row);
        } else {
            m_rows.removeAt(row);
            invalidateIndexes();
            emit rowRemoved(row);
            if (m_current >= m_rows.size() || m_current == row) {
                const int keep = qMin(row, int(m_rows.size()) - 1);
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
    if (f < 0 || m_rows.isEmpty())
        return -1;
    auto it = m_indexes.find(field);
    if (it == m_indexes.end()) {
        QHash<QString, int> index;
        index.reserve(m_rows.size());
        for (int r = m_rows.size() - 1; r >= 0; --r)
            index.insert(keyText(value(r, f)), r);   // first row wins
        it = m_indexes.insert(field, index);
    }
    const QString k = keyText(key);
    if (k.isEmpty())
        return -1;
    return it->value(k, -1);
}

void RecordSet::invalidateIndexes()
{
    m_indexes.clear();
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
        m_rows[m_current][f] = coerce(def, v);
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
    m_rows[m_current][f] = coerce(def, v);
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
            return QLocale().toCurrencyString(v.toDouble());
        if (def.format == DisplayFormat::Digits && def.type == FieldType::Double)
            return QLocale().toString(v.toDouble(), 'g', def.digits);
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
    if (f < 0 || f >= m_fields.size() || row < 0 || row >= m_rows.size())
        return;
    QVector<QVariant> &r = m_rows[row];
    if (r.size() < m_fields.size())
        r.resize(m_fields.size());
    r[f] = coerce(m_fields.at(f), v);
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
    QVector<QVariant> row(m_fields.size());
    for (int f = 0; f < m_fields.size(); ++f)
        if (m_fields.at(f).kind == FieldKind::Data)
            row[f] = coerce(m_fields.at(f), m_fields.at(f).defaultValue);
    const int at = m_current < 0 ? 0 : m_current;
    m_rows.insert(at, row);
    m_old.clear();
    m_current = at;
    m_bof = m_eof = false;
    invalidateIndexes();
    setState(Insert);
    emit rowInserted(at);
    calculate(at);
    emit currentChanged(m_current);
}

void RecordSet::append()
{
    requireEditable();
    checkBrowseMode();
    m_current = m_rows.size();
    m_rows.append(QVector<QVariant>());
    m_rows.removeLast();
    QVector<QVariant> row(m_fields.size());
    for (int f = 0; f < m_fields.size(); ++f)
        if (m_fields.at(f).kind == FieldKind::Data)
            row[f] = coerce(m_fields.at(f), m_fields.at(f).defaultValue);
    m_rows.append(row);
    m_old.clear();
    m_bof = m_eof = false;
    invalidateIndexes();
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
    m_old = m_rows.at(m_current);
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
                query.bind(p, m_rows.at(m_current).at(f));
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
    if (m_state == Insert) {
        Query query(m_connection, m_update->insertSql);
        bindRow(query, query.parameterNames(), {});
        query.exec();
        if (query.next()) {
            for (int c = 0; c < query.columnCount(); ++c) {
                const int f = fieldIndex(query.columnName(c));
                if (f >= 0)
                    m_rows[row][f] = coerce(m_fields.at(f), query.value(c));
            }
        }
    } else {
        Query query(m_connection, m_update->modifySql);
        bindRow(query, query.parameterNames(), m_old);
        query.exec();
        if (query.rowsAffected() == 0)
            throw staleRowError(m_old, true);
    }
    m_old.clear();
    invalidateIndexes();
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
        m_rows.removeAt(row);
        invalidateIndexes();
        setState(Browse);
        emit rowRemoved(row);
        m_current = -1;
        if (!m_rows.isEmpty())
            moveTo(qMin(row, int(m_rows.size()) - 1));
        else
            emit currentChanged(-1);
        return;
    }
    m_rows[row] = m_old;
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
    const int row = m_current;
    {
        Query query(m_connection, m_update->deleteSql);
        bindRow(query, query.parameterNames(), m_rows.at(row));
        query.exec();
        if (query.rowsAffected() == 0)
            throw staleRowError(m_rows.at(row), false);
    }
    m_rows.removeAt(row);
    invalidateIndexes();
    emit rowRemoved(row);
    m_current = -1;
    if (!m_rows.isEmpty())
        moveTo(qMin(row, int(m_rows.size()) - 1));
    else
        emit currentChanged(-1);
}
