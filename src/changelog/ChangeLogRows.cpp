/*
 * Builds the statements behind the lists of logged changes, the record set that runs them and the
 * grid columns that show them. The two select functions return the columns of layout(), make()
 * adds the calculated texts to them, and showIn() displays those texts. A calculated text is
 * defined twice, as an SQL expression for the database and as a value set by the calculation
 * handler, so a change to one needs the same change to the other. The handlers share one
 * LogValues, which gathers keys first and reads their labels together.
 */
#include "ChangeLogRows.h"

#include "LogValues.h"
#include "LogVocabulary.h"

#include "app/RecordGrid.h"
#include "data/ChangeLogSchema.h"
#include "data/RecordSet.h"
#include "data/SqlText.h"

#include <memory>

namespace ChangeLogRows {

// Built once, at the first call. Names and order are those of the select lists in select() and
// selectChanges(), so a column added here has to be added to both statements as well.
const TableDef &layout()
{
    static const TableDef t = [] {
        TableDef def;
        def.name = QStringLiteral("CHANGE_LOG_ROWS");
        def.columns = {{QStringLiteral("ID_CHANGE"), FieldType::Integer, 0, true},
                       {QStringLiteral("CHANGE_DATE"), FieldType::Date, 0, true},
                       {QStringLiteral("CHANGE_TIME"), FieldType::String, 8, true},
                       {QStringLiteral("USER_NAME"), FieldType::String, 20, false},
                       {QStringLiteral("DB_USER"), FieldType::String, 63, true},
                       {QStringLiteral("TABLE_NAME"), FieldType::String, 31, true},
                       {QStringLiteral("ROW_KEY"), FieldType::String, 60, true},
                       {QStringLiteral("OPERATION"), FieldType::String, 1, true},
                       {QStringLiteral("PENDING"), FieldType::String, 1, true},
                       {QStringLiteral("FIELD"), FieldType::String, 31, false},
                       {QStringLiteral("OLD_VALUE"), FieldType::String, 3200, false},
                       {QStringLiteral("NEW_VALUE"), FieldType::String, 3200, false}};
        // The change's number alone does not tell rows apart: a change with three logged fields
        // gives three rows with the same ID_CHANGE.
        def.keys = {QStringLiteral("ID_CHANGE"), QStringLiteral("FIELD")};
        return def;
    }();
    return t;
}

// The grid must already have its record set, because the colour hook below takes the index of
// PENDING from it.
void showIn(RecordGrid *grid, Columns columns)
{
    const bool history = columns == Columns::History;
    grid->addColumn(QStringLiteral("CHANGE_DATE"), QStringLiteral("Data"), 90);
    grid->addColumn(QStringLiteral("CHANGE_TIME"), QStringLiteral("Ora"), 70);
    grid->addColumn(QStringLiteral("USER_TEXT"), QStringLiteral("Utente"), 110);
    if (history)
        grid->addColumn(QStringLiteral("OPERATION_TEXT"), QStringLiteral("Operazione"), 100);
    grid->addColumn(QStringLiteral("KIND"), QStringLiteral("Tipo di record"), 150);
    grid->addColumn(QStringLiteral("RECORD"), history ? QStringLiteral("Riga") : QStringLiteral("Record"), history ? 160 : 220);
    if (!history)
        grid->addColumn(QStringLiteral("OPERATION_TEXT"), QStringLiteral("Operazione"), 100);
    grid->addColumn(QStringLiteral("FIELD_TITLE"), QStringLiteral("Campo"), 140);
    grid->addColumn(QStringLiteral("OLD_TEXT"), QStringLiteral("Valore precedente"), 190);
    grid->addColumn(QStringLiteral("NEW_TEXT"), QStringLiteral("Nuovo valore"), 190);
    for (const char *fixed : {"USER_TEXT", "OPERATION_TEXT", "FIELD_TITLE"})
        grid->setColumnRole(QLatin1String(fixed), RecordGrid::ColumnRole::Fixed);
    // In a history the values come first; in the change log what a change is about, and long
    // values give up room before it.
    const RecordGrid::ColumnRole about = history ? RecordGrid::ColumnRole::Text : RecordGrid::ColumnRole::Name;
    const RecordGrid::ColumnRole values = history ? RecordGrid::ColumnRole::Name : RecordGrid::ColumnRole::Text;
    grid->setColumnRole(QStringLiteral("KIND"), history ? RecordGrid::ColumnRole::Auto : about);
    grid->setColumnRole(QStringLiteral("RECORD"), about);
    grid->setColumnRole(QStringLiteral("OLD_TEXT"), values);
    grid->setColumnRole(QStringLiteral("NEW_TEXT"), values);
    RecordSet *set = grid->recordSet();
    // Looked up once, since the hook runs per cell. The hook keeps a plain pointer to the record
    // set, which therefore has to live as long as the grid uses the hook. "S" is what the
    // statements return for a change made by the transaction still open.
    const int pending = set->fieldIndex(QStringLiteral("PENDING"));
    grid->setForegroundHook([set, pending](int row, const QString &) -> QColor {
        return set->value(row, pending).toString() == QLatin1String("S") ? QColor(150, 80, 0) : QColor();
    });
}

// A change without logged fields still gives one row, with FIELD null, thanks to the left joins; a
// change with three gives three. A condition in `fields` that compares f or t drops the rows
// without fields, as a comparison with null is not true. `where` and `order` go inside the inner
// select and `fields` outside it. A text in CHANGE_LOG_TEXT takes precedence over the value in
// CHANGE_LOG_FIELD.
QString select(const QString &where, const QString &order, const QString &fields)
{
    // The changes first, in their order, each then joined with its fields: the database reads
    // them as the order asks and stops where the reader does.
    return QStringLiteral(
               "select c.ID_CHANGE, c.CHANGE_DATE, substring(cast(c.CHANGE_TIME as varchar(13)) from 1 for 8) as CHANGE_TIME, "
               "c.USER_NAME, c.DB_USER, c.TABLE_NAME, c.ROW_KEY, c.OPERATION, "
               "iif(c.TRANSACTION_ID = current_transaction, 'S', 'N') as PENDING, f.FIELD, "
               "coalesce(t.OLD_TEXT, f.OLD_VALUE) as OLD_VALUE, coalesce(t.NEW_TEXT, f.NEW_VALUE) as NEW_VALUE "
               "from (select c.* from CHANGE_LOG c where %1%2) c left join CHANGE_LOG_FIELD f on f.ID_CHANGE = c.ID_CHANGE "
               "left join CHANGE_LOG_TEXT t on t.ID_CHANGE = f.ID_CHANGE and t.FIELD = f.FIELD%3")
        .arg(where, order, fields.isEmpty() ? QString() : QStringLiteral(" where ") + fields);
}

// Returns the same columns as select(), so make() can use either statement. The nulls are cast to
// give the three field columns a type and the widths layout() declares.
QString selectChanges(const QString &where)
{
    return QStringLiteral(
               "select c.ID_CHANGE, c.CHANGE_DATE, substring(cast(c.CHANGE_TIME as varchar(13)) from 1 for 8) as CHANGE_TIME, "
               "c.USER_NAME, c.DB_USER, c.TABLE_NAME, c.ROW_KEY, c.OPERATION, "
               "iif(c.TRANSACTION_ID = current_transaction, 'S', 'N') as PENDING, cast(null as varchar(31)) as FIELD, "
               "cast(null as varchar(3200)) as OLD_VALUE, cast(null as varchar(3200)) as NEW_VALUE "
               "from CHANGE_LOG c where %1")
        .arg(where);
}

// The result is meant for the `order` argument of select(), where it follows the condition
// directly; hence the leading blank, and the plan before the order by, as the database's syntax
// wants. The plans use the alias c, so they fit a statement that calls CHANGE_LOG by that name.
// ID_CHANGE comes last to settle changes of the same moment.
QString newestFirst(Order order)
{
    // The walks name their index: the database's statistics of a log that grew from nothing
    // would have it gather and sort a whole period instead.
    switch (order) {
    case Order::ByMoment:
        return QStringLiteral(" plan (c order IDX_CHANGE_LOG_WHEN) order by c.CHANGE_DATE desc, c.CHANGE_TIME desc, "
                              "c.ID_CHANGE desc");
    case Order::ByUser:   // one user's (equal names): the same order, by that user's index
        return QStringLiteral(" plan (c order IDX_CHANGE_LOG_USER) order by c.USER_NAME desc, c.CHANGE_DATE desc, "
                              "c.CHANGE_TIME desc, c.ID_CHANGE desc");
    case Order::Sorted:   // "+ 0": sorted, not by walking an index
        break;
    }
    return QStringLiteral(" order by c.CHANGE_DATE + 0 desc, c.CHANGE_TIME desc, c.ID_CHANGE desc");
}

// A table without children gives three terms, one per operation; each child table adds three more.
// The brackets around the whole let a caller join the condition to others with "and".
QString recordCondition(const QString &table, const QString &key, const QString &below)
{
    // One term for each whole key of the index (table, operation, key): the database reads each
    // record's changes straight from it.
    QStringList terms;
    auto add = [&terms](const QString &t, const QString &keyTest) {
        for (const char *operation : {"I", "U", "D"})
            terms << QStringLiteral("(c.TABLE_NAME = %1 and c.OPERATION = '%2' and %3)")
                         .arg(SqlText::literal(t), QLatin1String(operation), keyTest);
    };
    add(table, QStringLiteral("c.ROW_KEY = :%1").arg(key));
    for (const QString &child : ChangeLogSchema::childTables(table)) {
        // The ";" at the end of the `below` value keeps other records out: for record 12 the value
        // "12;" finds "12;3" but not "120;3". A child with a single key has no ";" in its row key,
        // so it is compared for equality instead.
        const TableDef *t = ChangeLogSchema::loggedTable(child);
        // One key: the record's own; more: the record's first.
        add(child, t && t->keys.size() == 1 ? QStringLiteral("c.ROW_KEY = :%1").arg(key)
                                            : QStringLiteral("c.ROW_KEY starting with :%1").arg(below));
    }
    return QStringLiteral("(%1)").arg(terms.join(QStringLiteral(" or ")));
}

// The order stands outside the inner select, as it also sorts by a column of the joined fields.
// BELOW occurs in the text only if some child table is not compared by a single key.
QString historySql(const QString &table)
{
    return select(recordCondition(table, QStringLiteral("RKEY"), QStringLiteral("BELOW")))
        + QStringLiteral(" order by c.ID_CHANGE, f.FIELD");
}

RecordSet *make(QObject *owner, Connection &connection, const QString &name, const QString &sql, bool withinParent)
{
    auto *set = new RecordSet(connection, name, sql, owner);
    set->setColumns(layout());
    // The names in braces are columns of the statement. Each expression set here is the database's
    // counterpart of a value the calculation handler sets below, used to find and sort by the text
    // shown.
    set->addCalculated(QStringLiteral("USER_TEXT"), FieldType::String, 90).sql =
        LogVocabulary::userSql(QStringLiteral("{USER_NAME}"), QStringLiteral("{DB_USER}"));
    set->addCalculated(QStringLiteral("KIND"), FieldType::String, 60).sql = LogVocabulary::kindSql(QStringLiteral("{TABLE_NAME}"));
    set->addCalculated(QStringLiteral("RECORD"), FieldType::String, 400).sql =
        LogValues::recordSql(QStringLiteral("{TABLE_NAME}"), QStringLiteral("{ROW_KEY}"));
    set->addCalculated(QStringLiteral("OPERATION_TEXT"), FieldType::String, 40).sql =
        LogVocabulary::operationSql(QStringLiteral("{OPERATION}"), QStringLiteral("{PENDING}"));
    set->addCalculated(QStringLiteral("FIELD_TITLE"), FieldType::String, 60).sql =
        LogVocabulary::fieldTitleSql(QStringLiteral("{TABLE_NAME}"), QStringLiteral("{FIELD}"));
    set->addCalculated(QStringLiteral("OLD_TEXT"), FieldType::String, 3200).sql =
        LogValues::displaySql(QStringLiteral("{TABLE_NAME}"), QStringLiteral("{FIELD}"), QStringLiteral("{OLD_VALUE}"));
    set->addCalculated(QStringLiteral("NEW_TEXT"), FieldType::String, 3200).sql =
        LogValues::displaySql(QStringLiteral("{TABLE_NAME}"), QStringLiteral("{FIELD}"), QStringLiteral("{NEW_VALUE}"));

    // Indexes found once, so that the handlers need no search by name for each row. Within this
    // function the name hides the enum Columns.
    struct Columns {
        int user, account, table, key, operation, pending, field, before, after;
        int userText, kind, record, operationText, title, beforeText, afterText;
    };
    // Filled by position: the order must follow the declarations above. It also has to come after
    // the calculated fields are added, or their indexes would not exist yet.
    const Columns c{set->fieldIndex(QStringLiteral("USER_NAME")),  set->fieldIndex(QStringLiteral("DB_USER")),
                    set->fieldIndex(QStringLiteral("TABLE_NAME")), set->fieldIndex(QStringLiteral("ROW_KEY")),
                    set->fieldIndex(QStringLiteral("OPERATION")),  set->fieldIndex(QStringLiteral("PENDING")),
                    set->fieldIndex(QStringLiteral("FIELD")),      set->fieldIndex(QStringLiteral("OLD_VALUE")),
                    set->fieldIndex(QStringLiteral("NEW_VALUE")),  set->fieldIndex(QStringLiteral("USER_TEXT")),
                    set->fieldIndex(QStringLiteral("KIND")),       set->fieldIndex(QStringLiteral("RECORD")),
                    set->fieldIndex(QStringLiteral("OPERATION_TEXT")), set->fieldIndex(QStringLiteral("FIELD_TITLE")),
                    set->fieldIndex(QStringLiteral("OLD_TEXT")),   set->fieldIndex(QStringLiteral("NEW_TEXT"))};
    // The labels a batch needs, read at once; they serve one reading of the list.
    auto values = std::make_shared<LogValues>(connection);
    // The number of the reading the labels belong to. It is shared, like the labels, because the
    // handlers outlive this function.
    auto reading = std::make_shared<quint64>(0);
    // Notes the keys a row refers to without reading anything; resolve() reads them afterwards.
    auto needRow = [c, values](RecordSet &s, int row) {
        const QString table = s.value(row, c.table).toString(), field = s.value(row, c.field).toString();
        values->needRecord(table, s.value(row, c.key).toString());
        values->need(table, field, s.value(row, c.before).toString());
        values->need(table, field, s.value(row, c.after).toString());
    };
    // Runs ahead of a batch's calculation: all its rows note their keys, then one resolve() reads
    // them, instead of queries for each row. A new reading drops the old labels first, so a record
    // renamed in the meantime shows its present name.
    set->setPrepareHandler([values, reading, needRow](RecordSet &s) {
        if (*reading != s.reading()) {
            *reading = s.reading();
            values->clear();
        }
        for (int row = s.batchBegin(); row < s.batchEnd(); ++row)
            needRow(s, row);
        values->resolve();
    });
    // In a bulk calculation the prepare handler has already resolved the labels. A row calculated
    // alone must do it here, otherwise a label not read before would show as its bare number.
    set->setCalcHandler([c, values, needRow, withinParent](RecordSet &s, int row) {
        if (!s.bulkCalculation()) {
            needRow(s, row);
            values->resolve();
        }
        const QString table = s.value(row, c.table).toString(), field = s.value(row, c.field).toString();
        const QVariant before = s.value(row, c.before), after = s.value(row, c.after);
        s.setCalculatedValue(row, c.userText,
                             LogVocabulary::userText(s.value(row, c.user).toString(), s.value(row, c.account).toString()));
        s.setCalculatedValue(row, c.kind, LogVocabulary::kind(table));
        // In a record's history its own rows need no name; those that belong to it, what tells
        // them apart there.
        s.setCalculatedValue(row, c.record,
                             withinParent && ChangeLogSchema::parentTable(table).isEmpty()
                                 ? QString()
                                 : values->record(table, s.value(row, c.key).toString(), withinParent));
        // The mark for a change not yet confirmed is added to the operation's text, in step with
        // operationSql(), which gets PENDING too.
        s.setCalculatedValue(row, c.operationText,
                             LogVocabulary::operationText(s.value(row, c.operation).toString())
                                 + (s.value(row, c.pending).toString() == QLatin1String("S") ? LogVocabulary::pendingText()
                                                                                            : QString()));
        s.setCalculatedValue(row, c.title, field.isEmpty() ? QString() : LogVocabulary::fieldTitle(table, field));
        s.setCalculatedValue(row, c.beforeText,
                             values->display(table, field, before.isNull() ? QString() : before.toString()));
        // A change whose values the log could not keep as text (a kind of column it cannot show).
        const bool unshown = !field.isEmpty() && before.isNull() && after.isNull()
                             && s.value(row, c.operation).toString() == QLatin1String("U");
        // An update with a field name but neither value shows "(modificato)"; a creation or
        // deletion without values leaves the cell empty.
        s.setCalculatedValue(row, c.afterText,
                             unshown ? QStringLiteral("(modificato)")
                                     : values->display(table, field, after.isNull() ? QString() : after.toString()));
    });
    return set;
}

} // namespace ChangeLogRows
