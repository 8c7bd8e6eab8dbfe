/*
 * Turns a record set's statement into the one that shows a filtered and sorted view, or orders the
 * rows already read when the database cannot do it. needsMemory tries every field involved through
 * sqlText and sqlValue, and a null string from either means that the field has no SQL form. build
 * asks needsMemory first, then wraps the statement as a derived table and adds condition and order
 * outside it. memoryRows does the same work over a RecordSet. Both routes must agree on folding,
 * on where empty values go and on how ties break, so a change to one usually needs its match in
 * the other.
 */
#include "RecordView.h"
#include "RecordSet.h"
#include "Sql.h"
#include "SqlText.h"

#include <QLocale>

#include <algorithm>

namespace {

// The collation that finding and sorting compare texts by: case and accents ignored.
const QString FoldedCollation = QStringLiteral(" collate UNICODE_CI_AI");
// One parameter of this name serves every condition joined by "or", so it is added to the
// parameter list once however many fields are searched.
const QString FilterParam = QStringLiteral("VIEW_TEXT");
constexpr int FilterLength = 200;   // characters of a filter at most

// A size of zero or less falls back to 8191 characters: at four bytes each in UTF-8 that is 32764
// bytes, just inside Firebird's limit of 32765 for a varchar.
QString castToText(const QString &expression, int size)
{
    return QStringLiteral("cast(%1 as varchar(%2) character set utf8)").arg(expression).arg(size > 0 ? size : 8191);
}

} // namespace

bool RecordView::nestable(const QString &sql)
{
    return !sql.trimmed().startsWith(QLatin1String("with"), Qt::CaseInsensitive);
}

// Makes a trial run of the expressions build would use, over the same alias. build relies on the
// answer: past this check it joins the returned texts without testing them for null.
bool RecordView::needsMemory(const QString &sql, bool readWhole) const
{
    if (m_spec.isEmpty())
        return false;
    if (readWhole || !nestable(sql))
        return true;   // every row is held anyway, and reading again costs its calculations
    // Look-ups add their parameters while their expression is made; here only whether there is an
    // expression matters, so these are thrown away.
    SqlParams ignored;
    if (!m_spec.filter.isEmpty()) {
        for (const QString &name : m_spec.filterFields) {
            const int f = m_fields.indexOf(name);
            // One searched field without an SQL form sends the whole view to memory, since a
            // condition that left it out would miss the rows matching only there.
            if (f >= 0 && sqlText(f, QStringLiteral("v"), &ignored).isNull())
                return true;
        }
    }
    if (!m_spec.sortField.isEmpty()) {
        const int f = m_fields.indexOf(m_spec.sortField);
        // Sorting needs the value and not its text, so a Double with a format other than Plain can
        // be sorted in the database although filtering on it cannot be done there.
        if (f >= 0 && sqlValue(f, QStringLiteral("v"), &ignored).isNull())
            return true;
    }
    return false;
}

// Fills the result for the bare statement first, then replaces sql, count and probe together once
// the view is known to run in the database. The three share one parameter list, to which the field
// expressions add what they need.
RecordStatement RecordView::build(const QString &sql, const SqlParams &params, bool readWhole) const
{
    RecordStatement s;
    s.nestable = nestable(sql);
    QString body, order;
    SqlText::splitOrderBy(sql, &body, &order);
    s.params = params;
    // Counts the body without its order, which cannot change the number of rows.
    s.count = s.nestable ? QStringLiteral("select count(*) from (%1)").arg(body) : QString();
    // Whether a row (by the table's one key) is among the rows shown: the key compared outside.
    const QString single = m_fields.singleKey();
    // Without a single key column this stays null, and the probe is left empty in both places that
    // build it.
    const QString key = single.isEmpty() ? QString() : QStringLiteral("v.") + quotedIdentifier(single);
    s.probe = s.nestable && !key.isEmpty() ? QStringLiteral("select first 1 1 from (%1) v where %2 = :KEEP_KEY").arg(body, key)
                                           : QString();
    s.sql = sql;
    // When the view runs in memory, the count and probe returned here are still those of the
    // unfiltered statement.
    if (m_spec.isEmpty() || needsMemory(sql, readWhole))
        return s;
    const QString alias = QStringLiteral("v");
    QString where;
    if (!m_spec.filter.isEmpty()) {
        QStringList any;
        for (const QString &name : m_spec.filterFields) {
            const int f = m_fields.indexOf(name);
            if (f < 0)
                continue;
            const QString text = sqlText(f, alias, &s.params);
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
            // Cut after folding, so the bound text is never longer than the varchar its cast makes
            // of it. The parameter is added only along with a condition that names it.
            s.params.append({FilterParam, foldedText(m_spec.filter).left(FilterLength)});
        }
    }
    QString source = QStringLiteral("select * from (%1) %2").arg(body, alias);
    QString sorted;
    const int sortField = m_fields.indexOf(m_spec.sortField);
    if (sortField >= 0) {
        const FieldDef &def = m_fields.at(sortField);
        QString value = sqlValue(sortField, alias, &s.params);
        if (def.type == FieldType::String)
            value = castToText(value, def.size) + FoldedCollation;
        // The direction applies to the sort field alone; the table's keys follow in ascending
        // order either way. They give rows with equal values a fixed order, which reading by
        // position depends on.
        QStringList keys{value + (m_spec.descending ? QStringLiteral(" desc nulls last") : QStringLiteral(" asc nulls first"))};
        if (m_fields.table())
            for (const QString &k : m_fields.table()->keys)
                if (m_fields.indexOf(k) >= 0)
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
    s.sql = source + where + sorted;
    // The sort is left out, so the list may hold parameters of a sorted look-up that this text
    // does not mention. Whoever runs it has to bind only the names it contains, as RowCounter
    // does.
    s.count = QStringLiteral("select count(*) from (%1) %2%3").arg(body, alias, where);
    // The key test joins the filter with "and", or opens the condition itself when there is none.
    // Passing all the texts to one arg call keeps a percent sign inside the body from being taken
    // for a placeholder.
    if (!key.isEmpty())
        s.probe = QStringLiteral("select first 1 1 from (%1) v%2 %3 %4 = :KEEP_KEY")
                      .arg(body, where, where.isEmpty() ? QStringLiteral("where") : QStringLiteral("and"), key);
    return s;
}

QString RecordView::foldedText(const QString &text)
{
    // Decomposing splits an accented letter into its base and a separate mark, which the loop
    // drops: "Élan" becomes "elan" after the case folding.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return out.toCaseFolded();
}

// Works on row numbers only: the filter collects them in reading order, then the sort rearranges
// them. The set itself is not reordered.
std::vector<int> RecordView::memoryRows(const RecordSet &set, int n) const
{
    std::vector<int> rows;
    rows.reserve(size_t(n));
    if (m_spec.filter.isEmpty()) {
        for (int r = 0; r < n; ++r)
            rows.push_back(r);
    } else {
        const QString wanted = foldedText(m_spec.filter);
        QVector<int> fields;
        for (const QString &name : m_spec.filterFields)
            if (m_fields.indexOf(name) >= 0)
                fields << m_fields.indexOf(name);
        // With a comma as separator, "1,234.50" is found by "1,234" as it stands and by "1234"
        // once the commas are removed.
        const QString group = QLocale().groupSeparator();
        for (int r = 0; r < n; ++r) {
            for (int f : std::as_const(fields)) {
                const QString text = foldedText(set.displayText(r, f));
                // Numbers are found as typed, with or without the thousands separator.
                if (text.contains(wanted)
                    || (m_fields.at(f).type != FieldType::String && !group.isEmpty()
                        && QString(text).remove(group).contains(wanted))) {
                    rows.push_back(r);
                    // One matching field is enough; going on would list the row twice.
                    break;
                }
            }
        }
    }
    const int f = m_fields.indexOf(m_spec.sortField);
    if (f >= 0) {
        const FieldDef &def = m_fields.at(f);
        // Indexed by row number and not by place in the result, hence n entries even when the
        // filter kept few. Each value is fetched once here instead of at every comparison.
        std::vector<QVariant> values(static_cast<size_t>(n));
        std::vector<QString> folded(def.type == FieldType::String ? size_t(n) : 0);
        for (int r : rows) {
            values[size_t(r)] = set.value(r, f);
            if (def.type == FieldType::String)
                folded[size_t(r)] = foldedText(values[size_t(r)].toString());
        }
        const bool descending = m_spec.descending;
        // Ties by key, as the database sorts them.
        QVector<int> keyFields;
        for (int k : m_fields.keyFields())
            if (k >= 0)
                keyFields << k;
        // Compares ascending whatever the sort direction. When no key decides it returns false
        // both ways, and the stable sort leaves the two rows in reading order.
        auto byKey = [&](int a, int b) {
            for (int k : std::as_const(keyFields)) {
                const QVariant x = set.value(a, k), y = set.value(b, k);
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
                // Ascending, a goes first when it is the empty one; descending, when b is. This
                // matches "nulls first" and "nulls last" in build.
                return descending ? ny : nx;   // empty values first, or last the other way
            }
            int c = 0;
            switch (def.type) {
            case FieldType::String:
                c = folded[size_t(a)].compare(folded[size_t(b)]);
                // Texts that differ only in case or accents fold alike, so the raw texts decide
                // before the keys do: "elan" comes before "Élan".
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
            // Must stay a strict comparison, as equal values have already gone to byKey;
            // std::stable_sort needs a strict order.
            return descending ? c > 0 : c < 0;
        });
    }
    return rows;
}

// Calls itself for a look-up's key field, so a key may itself be calculated or looked up. A null
// string at any depth makes the whole expression null.
QString RecordView::sqlValue(int field, const QString &alias, SqlParams *params) const
{
    if (field < 0 || field >= m_fields.count())
        return QString();
    const FieldDef &def = m_fields.at(field);
    switch (def.kind) {
    case FieldKind::Data:
        return alias + QLatin1Char('.') + quotedIdentifier(def.name);
    case FieldKind::Calculated: {
        if (def.sql.isEmpty())
            return QString();
        // Each data column named in braces becomes a column of the aliased row: "{PRICE} * 2" over
        // v multiplies v's PRICE. The outer parentheses keep the expression whole inside the casts
        // and comparisons built around it.
        QString expression = def.sql;
        for (const FieldDef &column : m_fields.all())
            if (column.kind == FieldKind::Data)
                expression.replace(QLatin1Char('{') + column.name + QLatin1Char('}'),
                                   alias + QLatin1Char('.') + quotedIdentifier(column.name));
        return QLatin1Char('(') + expression + QLatin1Char(')');
    }
    case FieldKind::Lookup: {
        // The value as the look-up set's own statement gives it, by key: a subquery.
        const RecordSet *source = def.lookupSet;
        if (!source || !source->isActive() || source->viewInMemory() || source->runningStatement().sql.isEmpty())
            return QString();
        const QString key = sqlValue(m_fields.indexOf(def.keyField), alias, params);
        // The field number makes the alias distinct at each level: field 3 over v reads from v_3,
        // and a look-up inside that one would extend the name again.
        const QString inner = alias + QStringLiteral("_") + QString::number(field);
        const QString result = source->sqlValue(source->fieldIndex(def.resultField), inner, params);
        if (key.isNull() || result.isNull() || source->fieldIndex(def.lookupKey) < 0)
            return QString();
        QString body, order;
        SqlText::splitOrderBy(source->runningStatement().sql, &body, &order);
        // Prefixing by set name keeps a parameter of the look-up set apart from one of the same
        // name in the outer statement: ID of a set named cities becomes CITIES_ID.
        const QString prefix = source->objectName().toUpper() + QLatin1Char('_');
        for (const auto &p : source->runningStatement().params) {
            const QString name = prefix + p.first;
            bool known = false;
            // Two fields may look into the same set, or one field be both filtered and sorted; the
            // parameter is then already listed and is not added again.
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

QString RecordView::sqlText(int field, const QString &alias, SqlParams *params) const
{
    const QString v = sqlValue(field, alias, params);
    // Also covers a field number out of range, so this test has to come before the field is
    // fetched below.
    if (v.isNull())
        return v;
    const FieldDef &def = m_fields.at(field);
    const QLocale locale;
    const QString point = SqlText::literal(locale.decimalPoint());
    if ((def.type == FieldType::Integer || def.type == FieldType::Double) && def.format == DisplayFormat::Money) {
        // As the grid shows it, less the thousands separators.
        const QString one = locale.toCurrencyString(1.0), digits = locale.toString(1.0, 'f', 2);
        // Finds what the locale puts around an amount by formatting 1: "$1.00" gives "$" before
        // and nothing after. If "1.00" is not in it, as with a currency shown without decimals,
        // both stay empty.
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
        // Padded to a fixed shape, day first: 5 March 2024 reads 05/03/2024.
        return QStringLiteral("lpad(extract(day from %1), 2, '0') || '/' || lpad(extract(month from %1), 2, '0') || '/' "
                              "|| extract(year from %1)")
            .arg(v);
    case FieldType::Time:
        return QStringLiteral("lpad(extract(hour from %1), 2, '0') || ':' || lpad(extract(minute from %1), 2, '0')").arg(v);
    // 1234.5 is cast to 1234.500000, loses its trailing zeros and then gets the locale's point.
    // The trim of "." is for a value such as 12.0000001, which rounds to 12.000000 and would
    // otherwise end as "12.".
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
