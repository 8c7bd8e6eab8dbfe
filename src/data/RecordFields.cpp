/*
 * Keeps the field list and its name-to-position index in step, and converts values for storage and
 * for key comparison. Positions in the list are the field numbers used by storedColumns and
 * keyFields, so replacing the columns renumbers the fields, and numbers taken earlier no longer
 * hold.
 */
#include "RecordFields.h"
#include "DbError.h"

#include <cmath>
#include <limits>

// Data fields follow the table's column order, not that of `columns`; a requested name the table
// lacks is skipped silently.
void RecordFields::setColumns(const TableDef &table, const QStringList &columns)
{
    // Only the address is kept, so the table must outlive this object or the next call.
    m_table = &table;
    QVector<FieldDef> derived;
    // Derived fields are copied out before the list is cleared, then go back behind the new data
    // fields.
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
    // Rebuilt from scratch, since derived fields shift when the number of data fields changes.
    m_index.clear();
    for (int i = 0; i < m_fields.size(); ++i)
        m_index.insert(m_fields.at(i).name, i);
}

// The returned reference lasts only until the list next grows or is rebuilt.
FieldDef &RecordFields::add(const FieldDef &field)
{
    m_fields << field;
    m_index.insert(field.name, m_fields.size() - 1);
    return m_fields.last();
}

QVector<RowStore::Column> RecordFields::storedColumns() const
{
    QVector<RowStore::Column> stored;
    for (const FieldDef &f : m_fields)
        stored.append(storedAs(f));
    return stored;
}

QVector<int> RecordFields::keyFields() const
{
    QVector<int> fields;
    if (m_table)
        for (const QString &k : m_table->keys)
            fields << indexOf(k);
    return fields;
}

QVariant RecordFields::coerce(const FieldDef &def, const QVariant &v)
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
            // Whole numbers are tried first, then decimals: the text "3.7" fails here, parses as
            // 3.7 and is cut to 3.
            const qlonglong i = v.toLongLong(&ok);
            d = ok ? double(i) : v.toDouble(&ok);
        }
        // Text that is no number becomes NULL; only a number out of range throws.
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

QString RecordFields::keyText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double: {
        const double d = v.toDouble();
        // A whole double drops its fraction, so 3.0 gives "3" like the integer 3; 2.5 becomes 2 in
        // the cast, differs, and is written as "2.5".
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
