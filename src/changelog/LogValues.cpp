/*
 * Turns the raw texts of the change log into what users read: keys become record labels, and
 * flags, numbers, dates and times take their display form. There are two routes, both driven by
 * the table of labels below: the functions ending in Sql write expressions for the database, the
 * others work in memory. In memory the order of calls matters: need() or needRecord() notes the
 * keys, resolve() reads their labels into m_labels, and then display() and record() can use them.
 * A key not resolved shows as its number.
 */
#include "LogValues.h"

#include "LogVocabulary.h"

#include "data/ChangeLogSchema.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/KeyLists.h"
#include "data/RecordSet.h"
#include "data/Sql.h"
#include "data/SqlText.h"

#include <QDate>
#include <QLocale>
#include <QTime>

namespace {

// What a record's label is made of, joined by blanks.
struct Part {
    enum Kind { Column, Literal, Day, Reference } kind;
    // The text itself for a Literal, else the name of a column of the label's table.
    const char *text;
};
struct Label {
    const char *table;
    // An initializer_list does not own its elements. They live as long as the constant array
    // below, so a Label should not be built from a temporary list elsewhere.
    std::initializer_list<Part> parts;
};

// The labels by table: a work order 12 with prefix "AB" and description "Pump" reads "n. 12 AB
// Pump". A Reference stands for the whole label of the record its column points to. References
// must not form a circle, since labelSql() expands them one inside the other and would never end.
// An entry takes effect only for a logged table with a single key column, see hasLabel().
const Label kLabels[] = {
    {"MACHINE", {{Part::Column, "code"}, {Part::Column, "name"}}},
    {"LEVEL1", {{Part::Column, "code_prefix"}, {Part::Column, "name"}}},
    {"LEVEL2", {{Part::Column, "code_prefix"}, {Part::Column, "name"}}},
    {"LEVEL3", {{Part::Column, "code_prefix"}, {Part::Column, "name"}}},
    {"WORK_ORDER", {{Part::Literal, "n."}, {Part::Column, "ID_WO"}, {Part::Column, "code_prefix"}, {Part::Column, "short_descr"}}},
    {"WO_CLOSURE", {{Part::Reference, "ID_WO"}}},
    {"SPARE_PART", {{Part::Column, "code"}, {Part::Column, "name"}}},
    {"SPP_TYPE", {{Part::Column, "code"}, {Part::Column, "name"}}},
    {"SKILL", {{Part::Column, "code"}, {Part::Column, "name"}}},
    {"SUPPLIER", {{Part::Column, "code"}, {Part::Column, "name"}}},
    {"OPERATOR", {{Part::Column, "code"}, {Part::Column, "first_name"}, {Part::Column, "second_name"}}},
    {"P_VARIABLE", {{Part::Column, "name"}}},
    {"SYSUSERS", {{Part::Column, "USERNAME"}}},
    {"ADD_PICK", {{Part::Literal, "n."}, {Part::Column, "ID_ADDPCK"}, {Part::Literal, "del"}, {Part::Day, "A_date"},
                  {Part::Reference, "ID_SPP"}}},
    {"EXTRA_COST", {{Part::Literal, "n."}, {Part::Column, "ID_EXCOST"}, {Part::Literal, "del"}, {Part::Day, "A_date"}}},
    {"PM_PLAN", {{Part::Column, "code_prefix"}, {Part::Column, "title"}}},
    {"PM_READING", {{Part::Reference, "ID_MCHN"}, {Part::Literal, "del"}, {Part::Day, "A_date"}}},
    {"PM_EXECUTION", {{Part::Reference, "ID_PLAN"}, {Part::Literal, "del"}, {Part::Day, "A_date"}}},
};

// Null for a table without an entry; callers either test for it or have asked hasLabel() first.
const Label *labelOf(const QString &table)
{
    for (const Label &l : kLabels)
        if (table == QLatin1String(l.table))
            return &l;
    return nullptr;
}

// The one key column of a table that has a label.
QString keyOf(const QString &table)
{
    // Empty for a table that is not logged or has several key columns: a label is looked up by one
    // integer key.
    const TableDef *t = ChangeLogSchema::loggedTable(table);
    return t && t->keys.size() == 1 ? t->keys.first() : QString();
}

// Takes the first ten characters, so "2024-03-05 00:00:00" gives "05/03/2024". A text that is no
// date comes back unchanged.
QString dayText(const QString &iso)
{
    const QDate d = QDate::fromString(iso.left(10), Qt::ISODate);
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : iso;
}

// The database's form of dayText(): lpad turns day 5 into "05". A null date makes the whole
// expression null, so labelSql() wraps it in coalesce.
QString daySql(const QString &column)
{
    return QStringLiteral("lpad(extract(day from %1), 2, '0') || '/' || lpad(extract(month from %1), 2, '0') || '/' || "
                          "extract(year from %1)")
        .arg(column);
}

// A number field as the windows show it: their own format (money, significant digits) where a
// window's record set of the table has the field, else the plain number.
FieldDef numberField(const QString &table, const QString &field)
{
    // Kept for the rest of the run under "TABLE.FIELD", so the search through the record sets
    // happens once per field.
    static QHash<QString, FieldDef> known;
    const QString name = table + QLatin1Char('.') + field;
    auto it = known.constFind(name);
    if (it != known.cend())
        return *it;
    FieldDef def;
    def.type = FieldType::Double;
    bool found = false;
    if (DataModule1) {
        for (const QString &setName : DataModule1->recordSetNames()) {
            RecordSet *set = DataModule1->recordSet(setName);
            if (set->table() && set->table()->name == table && set->hasField(field)) {
                def = set->fieldDef(field);
                found = true;
                // An editable record set settles the format and ends the search. Without one, the
                // last set found that has the field decides.
                if (set->isEditable())
                    break;
            }
        }
    }
    // The costs of preventive executions, which their windows show as money.
    static const QSet<QString> money = {QStringLiteral("PM_EXECUTION.OPECOST"), QStringLiteral("PM_EXECUTION.SPPCOST"),
                                        QStringLiteral("PM_EXEC_OPERATOR.COST"), QStringLiteral("PM_EXEC_PART.COST")};
    // Applies only when no record set has the field, so a window's own format takes precedence.
    if (!found && money.contains(name))
        def.format = DisplayFormat::Money;
    known.insert(name, def);
    return def;
}

// Gives 'A.X', 'B.Y' for use inside in (...). SQL accepts no empty list there, so displaySql()
// relies on having at least one name of each kind.
QString inList(const QStringList &names)
{
    QStringList quoted;
    for (const QString &n : names)
        quoted << SqlText::literal(n);
    return quoted.join(QStringLiteral(", "));
}

} // namespace

// Starts with a blank because it is appended directly to a label.
QString LogValues::deletedText()
{
    return QStringLiteral(" (eliminato)");
}

QString LogValues::referencedTable(const QString &table, const QString &field)
{
    // A column counts as a reference when it bears the name of another table's single, generated
    // key. No list of references is kept: a new logged table with such a key joins in by itself.
    static const QHash<QString, QString> byKey = [] {
        QHash<QString, QString> map;
        for (const TableDef &t : ChangeLogSchema::loggedTables())
            if (t.generatedKey && t.keys.size() == 1)
                map.insert(t.keys.first(), t.name);
        return map;
    }();
    const QString target = byKey.value(field);
    // A table's own key is no reference. Callers that want the target of a column whatever table
    // it is in pass an empty table name, which never equals a target found.
    return target == table ? QString() : target;
}

bool LogValues::hasLabel(const QString &table)
{
    return labelOf(table) != nullptr && !keyOf(table).isEmpty();
}

// Writes an expression over the row called `alias`, for instance the code, a blank and the name,
// trimmed. Empty when the table has no label or is not logged.
QString LogValues::labelSql(const QString &table, const QString &alias)
{
    const Label *l = labelOf(table);
    const TableDef *t = ChangeLogSchema::loggedTable(table);
    if (!l || !t)
        return QString();
    QStringList parts;
    for (const Part &p : l->parts) {
        const QString name = QLatin1String(p.text);
        const QString column = alias + QLatin1Char('.') + quotedIdentifier(name);
        switch (p.kind) {
        case Part::Literal:
            parts << SqlText::literal(name);
            break;
        case Part::Day:
            parts << QStringLiteral("coalesce(%1, '')").arg(daySql(column));
            break;
        case Part::Column: {
            const ColumnDef *c = t->column(name);
            // Joining with a null gives null in SQL, so one empty column would wipe out the whole
            // label without coalesce. Columns that are not text are cast first, so that '' is a
            // valid substitute.
            parts << (c && c->type == FieldType::String ? QStringLiteral("coalesce(%1, '')").arg(column)
                                                        : QStringLiteral("coalesce(cast(%1 as varchar(24)), '')").arg(column));
            break;
        }
        case Part::Reference: {
            const QString target = referencedTable(QString(), name);
            // The referenced record's label comes from a nested select, built by calling this
            // function again. The longer alias (lr, then lr_r) keeps the inner row apart from the
            // outer one, whose column the condition compares with.
            const QString inner = alias + QStringLiteral("_r");
            parts << QStringLiteral("coalesce((select first 1 %1 from %2 %3 where %3.%4 = %5), '')")
                         .arg(labelSql(target, inner), target, inner, quotedIdentifier(name), column);
            break;
        }
        }
    }
    // The trim removes blanks left at the ends by empty parts, not those between two parts.
    return QStringLiteral("trim(%1)").arg(parts.join(QStringLiteral(" || ' ' || ")));
}

// The counterpart of display() for the database: one case expression with a branch for each kind
// of field. The first branch that matches wins, and a value no branch matches stays as logged.
QString LogValues::displaySql(const QString &tableColumn, const QString &fieldColumn, const QString &valueColumn)
{
    const QString v = valueColumn;
    // Table and field as one text, in the same "TABLE.FIELD" form as the names gathered in the
    // lists below.
    const QString both = QStringLiteral("%1 || '.' || %2").arg(tableColumn, fieldColumn);
    QStringList days, times, plain, money;
    QString sql = QStringLiteral("case");
    // Keys of other records: their label.
    QSet<QString> referenceColumns;
    // The same key column occurs in many tables; the set leaves one branch for each column name.
    for (const TableDef &t : ChangeLogSchema::loggedTables())
        for (const ColumnDef &c : t.columns)
            if (!referencedTable(t.name, c.name).isEmpty())
                referenceColumns.insert(c.name);
    QStringList references = referenceColumns.values();
    // A QSet has no fixed order. Sorting makes the statement's text the same from one run to the
    // next.
    references.sort();
    for (const QString &column : std::as_const(references)) {
        const QString target = referencedTable(QString(), column);
        if (!hasLabel(target))
            continue;
        // The test on the table excludes the target's own key column, as referencedTable() does.
        // The cast to integer is reached only for fields that hold keys.
        sql += QStringLiteral(" when %1 = %2 and %3 <> %4 then (select first 1 %5 from %6 lr where lr.%7 = cast(%8 as integer))")
                   .arg(fieldColumn, SqlText::literal(column), tableColumn, SqlText::literal(target),
                        labelSql(target, QStringLiteral("lr")), target, quotedIdentifier(column), v);
    }
    for (const TableDef &t : ChangeLogSchema::loggedTables()) {
        for (const ColumnDef &c : t.columns) {
            const QString name = t.name + QLatin1Char('.') + c.name;
            // Tested before the column's type, as display() does, so a flag never ends up in the
            // lists of dates, times or numbers.
            if (LogVocabulary::isFlag(t.name, c.name)) {
                QString flag = QStringLiteral(" when %1 = %2 then case %3").arg(both, SqlText::literal(name), v);
                // The letters that can be translated. One that flagText() does not know for this
                // field adds no branch. A new flag letter has to be added here too, or the
                // database would keep the letter where display() shows its text.
                for (const QString &letter : {QStringLiteral("O"), QStringLiteral("C"), QStringLiteral("Y"), QStringLiteral("H"),
                                              QStringLiteral("N"), QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("E"),
                                              QStringLiteral("A"), QStringLiteral("U"), QStringLiteral("D"), QStringLiteral("W"),
                                              QStringLiteral("S"), QStringLiteral("P")}) {
                    const QString text = LogVocabulary::flagText(t.name, c.name, letter);
                    if (!text.isEmpty())
                        flag += QStringLiteral(" when %1 then %2").arg(SqlText::literal(letter), SqlText::literal(text));
                }
                sql += flag + QStringLiteral(" else %1 end").arg(v);
            } else if (c.type == FieldType::Date) {
                days << name;
            } else if (c.type == FieldType::Time) {
                times << name;
            } else if (c.type == FieldType::Double) {
                (numberField(t.name, c.name).format == DisplayFormat::Money ? money : plain) << name;
            }
        }
    }
    const QLocale locale;
    const QString point = SqlText::literal(locale.decimalPoint());
    // Finds what the locale puts around an amount by formatting 1: "€ 1,00" contains "1,00" at
    // position 2, so "€ " goes before and nothing after. If the digits are not found, both stay
    // empty.
    const QString one = locale.toCurrencyString(1.0), digits = locale.toString(1.0, 'f', 2);
    const int at = int(one.indexOf(digits));
    const QString before = at < 0 ? QString() : one.left(at), after = at < 0 ? QString() : one.mid(at + digits.size());
    // Dates are logged as YYYY-MM-DD: characters 9-10, 6-7 and 1-4 of "2024-03-05" give
    // "05/03/2024".
    sql += QStringLiteral(" when %1 in (%2) then substring(%3 from 9 for 2) || '/' || substring(%3 from 6 for 2) || '/' || "
                          "substring(%3 from 1 for 4)")
               .arg(both, inList(days), v);
    // The first five characters: "08:30:00" gives "08:30".
    sql += QStringLiteral(" when %1 in (%2) then substring(%3 from 1 for 5)").arg(both, inList(times), v);
    // The cast to two decimals completes the amount: "12.5" becomes 12.50 and, with a decimal
    // comma, "12,50", between the locale's currency texts.
    sql += QStringLiteral(" when %1 in (%2) then %4 || replace(cast(cast(cast(%3 as double precision) as numeric(18, 2)) "
                          "as varchar(24)), '.', %5) || %6")
               .arg(both, inList(money), v, SqlText::literal(before), point, SqlText::literal(after));
    sql += QStringLiteral(" when %1 in (%2) then replace(%3, '.', %4)").arg(both, inList(plain), v, point);
    return sql + QStringLiteral(" else %1 end").arg(v);
}

// A deleted record's label from what its deletion logged, over the record's key in the log.
static QString deletedLabelSql(const QString &table, const QString &keyColumn)
{
    // Not tested for null: the table must have a label, which recordSql() checks before calling.
    const Label *l = labelOf(table);
    QStringList parts;
    for (const Part &p : l->parts) {
        const QString name = QLatin1String(p.text);
        // A column's value as the deletion logged it (the key is the record's own).
        const QString logged = name == keyOf(table)
            ? keyColumn
            : QStringLiteral("(select first 1 lf.OLD_VALUE from CHANGE_LOG lc join CHANGE_LOG_FIELD lf on lf.ID_CHANGE = "
                             "lc.ID_CHANGE where lc.TABLE_NAME = %1 and lc.OPERATION = 'D' and lc.ROW_KEY = %2 and "
                             "lf.FIELD = %3 order by lc.ID_CHANGE desc)")
                  .arg(SqlText::literal(table), keyColumn, SqlText::literal(name));
        switch (p.kind) {
        case Part::Literal:
            parts << SqlText::literal(name);
            break;
        case Part::Column:
            // Logged values are text already, so no cast is needed here, unlike in labelSql().
            parts << QStringLiteral("coalesce(%1, '')").arg(logged);
            break;
        case Part::Day:   // logged as YYYY-MM-DD
            parts << QStringLiteral("coalesce(substring(%1 from 9 for 2) || '/' || substring(%1 from 6 for 2) || '/' || "
                                    "substring(%1 from 1 for 4), '')")
                         .arg(logged);
            break;
        case Part::Reference: {
            const QString target = LogValues::referencedTable(QString(), name);
            // The record referred to is looked up among the live ones; if it is gone too, its part
            // stays empty.
            parts << QStringLiteral("coalesce((select first 1 %1 from %2 ld where ld.%3 = cast(%4 as integer)), '')")
                         .arg(LogValues::labelSql(target, QStringLiteral("ld")), target, quotedIdentifier(name), logged);
            break;
        }
        }
    }
    return QStringLiteral("trim(%1) || %2").arg(parts.join(QStringLiteral(" || ' ' || ")), SqlText::literal(LogValues::deletedText()));
}

QString LogValues::recordSql(const QString &tableColumn, const QString &keyColumn)
{
    // The live record's label, else the deleted one's, else the key.
    QString sql = QStringLiteral("case %1").arg(tableColumn);
    // One branch for each labelled table, so a single expression serves rows of different tables.
    for (const Label &l : kLabels) {
        const QString table = QLatin1String(l.table);
        if (!hasLabel(table))
            continue;
        // The test for a logged deletion is needed because the deleted label is never null: its
        // parts are all coalesced. Without the test, a key with no live record and no deletion
        // would show an empty label marked as deleted instead of the key.
        sql += QStringLiteral(" when %1 then coalesce((select first 1 %2 from %3 lr where lr.%4 = cast(%5 as integer)), "
                              "iif(exists(select 1 from CHANGE_LOG ld where ld.TABLE_NAME = %1 and ld.OPERATION = 'D' and "
                              "ld.ROW_KEY = %5), %6, null), %5)")
                   .arg(SqlText::literal(table), labelSql(table, QStringLiteral("lr")), table, quotedIdentifier(keyOf(table)),
                        keyColumn, deletedLabelSql(table, keyColumn));
    }
    return sql + QStringLiteral(" else %1 end").arg(keyColumn);
}

// ---- reading ---------------------------------------------------------------------------------

void LogValues::needLabel(const QString &table, const QString &key)
{
    // Keys that are empty, already read or of a table without labels are passed over. The wanted
    // keys form a set, so a record named by many rows is read once.
    if (key.isEmpty() || !hasLabel(table) || m_labels.value(table).contains(key))
        return;
    m_wanted[table].insert(key);
}

// Notes a key only if the field refers to another record; other values need nothing read.
void LogValues::need(const QString &table, const QString &field, const QString &raw)
{
    if (raw.isNull())
        return;
    const QString target = referencedTable(table, field);
    if (!target.isEmpty())
        needLabel(target, raw);
}

void LogValues::needRecord(const QString &table, const QString &rowKey)
{
    const TableDef *t = ChangeLogSchema::loggedTable(table);
    if (!t)
        return;
    // A table without a label is named by its key columns, so the records those refer to are
    // needed instead. A row key "12;3" is split and matched with the columns in order.
    if (hasLabel(table)) {
        needLabel(table, rowKey);
        return;
    }
    const QStringList columns = ChangeLogSchema::rowKeyColumns(*t);
    const QStringList values = rowKey.split(QLatin1Char(';'));
    for (int i = 0; i < columns.size() && i < values.size(); ++i)
        need(table, columns.at(i), values.at(i));
}

// Both go together: needLabel() skips keys that already have a label, so old labels left here
// would never be read again.
void LogValues::clear()
{
    m_wanted.clear();
    m_labels.clear();
}

// Reads the labels of all keys noted so far: live records first, then deleted ones from the log.
// Every key taken up ends with a label, so the next call does not look for it again.
void LogValues::resolve()
{
    // A deleted record's label may name another record (a movement's part): a second round reads it.
    for (int round = 0; round < 3 && !m_wanted.isEmpty(); ++round) {
        // Takes the wanted keys out, so that those noted while this round runs are left for the
        // next one.
        const QHash<QString, QSet<QString>> wanted = std::exchange(m_wanted, {});
        for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
            const QString &table = it.key();
            const QString key = keyOf(table);
            QStringList keys = it.value().values();
            // This reference stays valid because the loop below looks up other tables with
            // value(), which inserts nothing. Using m_labels[...] there could move the entries.
            QHash<QString, QString> &labels = m_labels[table];
            QVector<QVariant> keyValues;
            for (const QString &k : std::as_const(keys))
                keyValues << k.toInt();
            // The statement stops after the key column; readByKeyLists() completes the condition
            // with the keys. The labels are stored under the key's text as the database returns
            // it, which is how the logged keys are written.
            readByKeyLists(m_connection,
                           QStringLiteral("select a.%1, %2 from %3 a where a.%1")
                               .arg(quotedIdentifier(key), labelSql(table, QStringLiteral("a")), table),
                           keyValues, 64, [&labels](const Query &q) {
                               labels.insert(q.value(0).toString(), q.value(1).toString());
                           });
            // Gone from the table: the label its deletion logged.
            const Label *l = labelOf(table);
            for (const QString &k : std::as_const(keys)) {
                if (labels.contains(k))
                    continue;
                // The latest deletion of this key, should there be several.
                Query last(m_connection, QStringLiteral("select first 1 c.ID_CHANGE from CHANGE_LOG c where c.TABLE_NAME = :T "
                                                        "and c.ROW_KEY = :K and c.OPERATION = 'D' order by c.ID_CHANGE desc"));
                last.bind(QStringLiteral("T"), table).bind(QStringLiteral("K"), k);
                const QVariant change = last.scalar();
                QHash<QString, QString> values;
                // The key is put in by hand, from the record itself, so a label such as "n. 12"
                // does not depend on the deletion's logged fields.
                values.insert(key, k);
                if (!change.isNull()) {
                    Query fields(m_connection, QStringLiteral("select f.FIELD, coalesce(t.OLD_TEXT, f.OLD_VALUE) from "
                                                              "CHANGE_LOG_FIELD f left join CHANGE_LOG_TEXT t on "
                                                              "t.ID_CHANGE = f.ID_CHANGE and t.FIELD = f.FIELD where f.ID_CHANGE = :C"));
                    fields.bind(QStringLiteral("C"), change).exec();
                    while (fields.next())
                        values.insert(fields.value(0).toString(), fields.value(1).toString());
                }
                QStringList parts;
                bool waiting = false;
                for (const Part &p : l->parts) {
                    const QString name = QLatin1String(p.text);
                    const QString value = values.value(name);
                    switch (p.kind) {
                    case Part::Literal: parts << name; break;
                    case Part::Day: parts << dayText(value); break;
                    case Part::Column: parts << value; break;
                    case Part::Reference: {
                        const QString target = referencedTable(QString(), name);
                        // The other record's label may be there from an earlier round or from a
                        // table handled before in this one. If not, it is noted and this label has
                        // to wait.
                        if (m_labels.value(target).contains(value)) {
                            parts << m_labels.value(target).value(value);
                        } else if (!value.isEmpty()) {
                            needLabel(target, value);
                            waiting = true;
                        }
                        break;
                    }
                    }
                }
                // Suppose deleted movement 7 names part 3. Round 0 notes part 3 and puts 7 back.
                // Round 1 reads part 3, but the hash may bring up the movement first, so 7 may
                // wait once more; round 2 then finds the part. The last round does not wait: it
                // builds the label from what is known, so no key is left without one.
                if (waiting && round < 2) {
                    m_wanted[table].insert(k);   // again once the record it names is read
                    continue;
                }
                // Drops empty parts, so that no double blanks appear between the others.
                parts.removeAll(QString());
                // With no deletion logged, nothing but the number is known: "n. 7". Otherwise the
                // parts are joined and marked, as in "A1 Pump (eliminato)".
                labels.insert(k, change.isNull() ? QStringLiteral("n. %1").arg(k)
                                                 : parts.join(QLatin1Char(' ')).trimmed() + deletedText());
            }
        }
    }
}

// ---- texts -----------------------------------------------------------------------------------

QString LogValues::label(const QString &table, const QString &key) const
{
    // Looks up without inserting or reading. A key that was not resolved falls through to its
    // number.
    const auto labels = m_labels.constFind(table);
    if (labels != m_labels.cend()) {
        const auto it = labels->constFind(key);
        if (it != labels->cend())
            return *it;
    }
    return QStringLiteral("n. %1").arg(key);
}

// The order of the tests matters: secret fields are returned as logged before anything else can
// interpret them, then come flags, references and at last the column's type. Whatever cannot be
// interpreted is returned raw, so a value is never lost from the list.
QString LogValues::display(const QString &table, const QString &field, const QString &raw) const
{
    if (raw.isNull())
        return QString();
    if (ChangeLogSchema::isSecret(table, field))
        return raw;
    // A letter without a text of its own is shown as it is.
    if (LogVocabulary::isFlag(table, field)) {
        const QString text = LogVocabulary::flagText(table, field, raw);
        return text.isEmpty() ? raw : text;
    }
    const QString target = referencedTable(table, field);
    if (!target.isEmpty() && hasLabel(target))
        return label(target, raw);
    const TableDef *t = ChangeLogSchema::loggedTable(table);
    const ColumnDef *c = t ? t->column(field) : nullptr;
    if (!c)
        return raw;
    switch (c->type) {
    case FieldType::Double: {
        bool ok = false;
        const double d = raw.toDouble(&ok);
        return ok ? RecordSet::formatValue(numberField(table, field), d) : raw;
    }
    case FieldType::Date:
        return dayText(raw);
    case FieldType::Time: {
        // Eight characters leave out fractions of a second: "08:30:15.1230" is read as 08:30:15
        // and shown as "08:30".
        const QTime time = QTime::fromString(raw.left(8), QStringLiteral("hh:mm:ss"));
        return time.isValid() ? time.toString(QStringLiteral("hh:mm")) : raw;
    }
    default:
        return raw;
    }
}

// Names the record a change is about; within a parent's history, only what tells it apart there.
// The labels must have been noted by needRecord() and resolved.
QString LogValues::record(const QString &table, const QString &rowKey, bool withinParent) const
{
    const TableDef *t = ChangeLogSchema::loggedTable(table);
    if (!t)
        return rowKey;
    const QString parent = ChangeLogSchema::parentTable(table);
    // A child that shares its parent's key exists once per parent, so in the parent's history
    // there is nothing to tell apart and the text is empty.
    if (hasLabel(table))
        return withinParent && !parent.isEmpty() && keyOf(table) == keyOf(parent) ? QString() : label(table, rowKey);
    const QStringList columns = ChangeLogSchema::rowKeyColumns(*t);
    const QStringList values = rowKey.split(QLatin1Char(';'));
    QStringList parts;
    for (int i = 0; i < columns.size() && i < values.size(); ++i) {
        const QString &column = columns.at(i);
        // The first key column of a child is the parent's key, the same for all rows of the
        // history: of "12;3" only the 3 is shown.
        if (withinParent && i == 0 && !parent.isEmpty())
            continue;
        const QString target = referencedTable(table, column);
        // A key part that refers to a labelled record shows that label, another one its field's
        // title and the value; several are joined by commas.
        parts << (!target.isEmpty() && hasLabel(target)
                      ? label(target, values.at(i))
                      : LogVocabulary::fieldTitle(table, column) + QLatin1Char(' ') + values.at(i));
    }
    return parts.join(QStringLiteral(", "));
}
