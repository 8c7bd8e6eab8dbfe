/*
 * Generates, for a table described in the catalogue, the SQL of the Firebird trigger that logs its
 * changes. The trigger body is built as text from the table's columns, and a digest of that text
 * goes into a marked comment line at the head of the trigger's source, so a stored trigger can
 * later be compared with what would be generated now. Lists of tables and column sizes are
 * computed on first use and kept for the life of the process. Pausing works through a variable of
 * the database transaction, which the generated triggers read themselves.
 */
#include "ChangeLogSchema.h"

#include "Connection.h"
#include "OwnTables.h"
#include "Sql.h"
#include "TableCatalogue.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace ChangeLogSchema {

namespace {

// Raised when what a trigger writes changes: every trigger made by an older generator is made again.
constexpr int GeneratorVersion = 1;

// The trailing space separates the mark from the version number that isCurrentTrigger() reads. The
// mark opens an SQL line comment, so a line break must follow it in the trigger.
const char *const kMark = "-- cmms-log ";

// How much of a value and of a key the log's columns hold, as its tables' catalogue gives it.
int logColumnSize(const char *table, const char *column)
{
    // Both names must exist in the catalogue, as neither lookup is checked.
    return OwnTables::table(QLatin1String(table))->column(QLatin1String(column))->size;
}
// Also the threshold at which fieldRows() keeps a text a second time, at greater length, in
// CHANGE_LOG_TEXT.
int shortValue()
{
    static const int size = logColumnSize("CHANGE_LOG_FIELD", "OLD_VALUE");
    return size;
}
int longValue()
{
    static const int size = logColumnSize("CHANGE_LOG_TEXT", "OLD_TEXT");
    return size;
}
int keyLength()
{
    static const int size = logColumnSize("CHANGE_LOG", "ROW_KEY");
    return size;
}

// The record a row belongs to: its table and the key column that names it.
struct Parent {
    const char *table;
    // A column of the child table's own key; rowKeyColumns() moves it to the front.
    const char *column;
};
// Keyed by the child table. A table absent here stands for itself: parentTable() gives an empty
// text and its key order is left as it is.
const QHash<QString, Parent> &parents()
{
    static const QHash<QString, Parent> all = {
        {QStringLiteral("WO_CLOSURE"), {"WORK_ORDER", "ID_WO"}},
        {QStringLiteral("SPARE_PART_COST"), {"WORK_ORDER", "ID_WO"}},
        {QStringLiteral("OPERATOR_COST"), {"WORK_ORDER", "ID_WO"}},
        {QStringLiteral("SUPPLIER_COST"), {"WORK_ORDER", "ID_WO"}},
        {QStringLiteral("PART_VAR"), {"SPARE_PART", "ID_SPP"}},
        {QStringLiteral("PART_SUPPLY"), {"SPARE_PART", "ID_SPP"}},
        {QStringLiteral("PM_TASK"), {"PM_PLAN", "ID_PLAN"}},
        {QStringLiteral("PM_PLAN_PART"), {"PM_PLAN", "ID_PLAN"}},
        {QStringLiteral("PM_EXEC_OPERATOR"), {"PM_EXECUTION", "ID_EXEC"}},
        {QStringLiteral("PM_EXEC_TASK"), {"PM_EXECUTION", "ID_EXEC"}},
        {QStringLiteral("PM_EXEC_PART"), {"PM_EXECUTION", "ID_EXEC"}},
    };
    return all;
}

// The log's own tables must stay out: a trigger on CHANGE_LOG would insert into CHANGE_LOG and so
// fire itself again.
bool isUnlogged(const QString &table)
{
    static const QSet<QString> unlogged = {QStringLiteral("FAILED_PART_HOLD"), QStringLiteral("PM_DUE")};
    if (unlogged.contains(table))
        return true;
    for (const TableDef &t : tables())
        if (t.name == table)
            return true;
    return false;
}

// Doubles each quote, so L'olio becomes 'L''olio'. triggerStatements() passes a whole trigger
// through here, which doubles the quotes of the literals inside it once more.
QString literal(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString column(const char *row, const ColumnDef &c)
{
    return QLatin1String(row) + QLatin1Char('.') + quotedIdentifier(c.name);
}

// A value as the log keeps it (see the header), at most `length` characters of a text.
QString valueText(const QString &value, const ColumnDef &c, int length)
{
    switch (c.type) {
    case FieldType::Integer:
        // Eleven characters hold the longest 32-bit integer, -2147483648. A null stays null
        // through this cast and the others.
        return QStringLiteral("CAST(%1 AS VARCHAR(11))").arg(value);
    case FieldType::Double:
        // A whole number below 1e15 goes through BIGINT to lose its point and exponent: 12.0 is
        // logged as 12, while 12.5 takes the direct cast.
        return QStringLiteral("IIF(%1 = TRUNC(%1) AND ABS(%1) < 1e15, CAST(CAST(%1 AS BIGINT) AS VARCHAR(24)), "
                              "CAST(%1 AS VARCHAR(24)))")
            .arg(value);
    case FieldType::Date:
        return QStringLiteral("CAST(%1 AS VARCHAR(10))").arg(value);
    case FieldType::Time:
        return QStringLiteral("CAST(%1 AS VARCHAR(13))").arg(value);
    case FieldType::String:
        // The cut is generated only when the column's declared size can exceed the limit.
        return c.size > length ? QStringLiteral("LEFT(%1, %2)").arg(value).arg(length) : value;
    default:
        return QStringLiteral("NULL");   // a kind the log cannot show as text: the change alone is logged
    }
}

// Must list the same types as valueText() handles. A type missing here is logged on update as a
// change without values and left out on deletion.
bool isKnownType(FieldType type)
{
    switch (type) {
    case FieldType::Integer:
    case FieldType::Double:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::String:
        return true;
    default:
        return false;
    }
}

// The row is OLD or NEW. Key parts 12 and 3 give 12;3. Text parts are joined whole and the cut is
// made once, on the joined key, so that it fits ROW_KEY.
QString keyExpression(const TableDef &t, const char *row)
{
    QStringList parts;
    for (const QString &name : rowKeyColumns(t)) {
        const ColumnDef *c = t.column(name);
        parts << (c->type == FieldType::String ? column(row, *c) : valueText(column(row, *c), *c, keyLength()));
    }
    return QStringLiteral("SUBSTRING(%1 FROM 1 FOR %2)").arg(parts.join(QStringLiteral(" || ';' || "))).arg(keyLength());
}

// One field row (and, for a long text, its whole values) of a change or deletion.
QString fieldRows(const ColumnDef &c, const QString &oldValue, const QString &newValue, const QString &indent)
{
    // The values are SQL expressions such as a column of OLD, not data. An empty one means that
    // side has no value, and NULL is written for it.
    QString sql = indent
        + QStringLiteral("INSERT INTO CHANGE_LOG_FIELD (ID_CHANGE, FIELD, OLD_VALUE, NEW_VALUE) VALUES (:CHANGE_ID, %1, %2, %3);\n")
              .arg(literal(c.name), oldValue.isEmpty() ? QStringLiteral("NULL") : valueText(oldValue, c, shortValue()),
                   newValue.isEmpty() ? QStringLiteral("NULL") : valueText(newValue, c, shortValue()));
    // The declared size decides here whether the test is generated at all; CHAR_LENGTH then
    // decides for each row. A null side makes its own test unknown, but the OR still succeeds if
    // the other side is too long.
    if (c.type == FieldType::String && c.size > shortValue()) {
        const QString longer = QStringLiteral("CHAR_LENGTH(%1) > %2");
        QStringList tests;
        if (!oldValue.isEmpty())
            tests << longer.arg(oldValue).arg(shortValue());
        if (!newValue.isEmpty())
            tests << longer.arg(newValue).arg(shortValue());
        sql += indent + QStringLiteral("IF (%1) THEN\n").arg(tests.join(QStringLiteral(" OR ")));
        sql += indent
            + QStringLiteral("    INSERT INTO CHANGE_LOG_TEXT (ID_CHANGE, FIELD, OLD_TEXT, NEW_TEXT) VALUES (:CHANGE_ID, %1, %2, %3);\n")
                  .arg(literal(c.name), oldValue.isEmpty() ? QStringLiteral("NULL") : valueText(oldValue, c, longValue()),
                       newValue.isEmpty() ? QStringLiteral("NULL") : valueText(newValue, c, longValue()));
    }
    return sql;
}

// The order matters: the two early exits come first, then the number is drawn, then the CHANGE_LOG
// row is written, then the field rows that carry its number. Any difference in this text changes
// the digest in markOf(), so the trigger is made again.
QString body(const TableDef &t)
{
    QString sql;
    sql += QStringLiteral("DECLARE CHANGE_ID INTEGER;\nBEGIN\n");
    // The owner filling a new plant (pauseForOwner).
    sql += QStringLiteral("    IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'CMMS_LOG_PAUSED') IS NOT NULL) THEN\n"
                          "        IF (CURRENT_USER = (SELECT TRIM(RDB$OWNER_NAME) FROM RDB$RELATIONS\n"
                          "                            WHERE RDB$RELATION_NAME = 'CHANGE_LOG')) THEN\n"
                          "            EXIT;\n");
    // IS NOT DISTINCT FROM counts two nulls as equal, where a plain = would give unknown and let
    // an unchanged row be logged. Binary columns take no part in the test.
    QStringList same;
    for (const ColumnDef &c : t.columns)
        if (!c.binary)
            same << QStringLiteral("NEW.%1 IS NOT DISTINCT FROM OLD.%1").arg(quotedIdentifier(c.name));
    // Leaves before the sequence is touched, so an update without effect uses no number.
    sql += QStringLiteral("    IF (UPDATING) THEN\n        IF (%1) THEN\n            EXIT;\n")
               .arg(same.join(QStringLiteral("\n            AND ")));
    // A sequence is not rolled back with the transaction, so the numbers can have gaps.
    sql += QStringLiteral("    CHANGE_ID = NEXT VALUE FOR GEN_CHANGE_LOG;\n");
    // Date and time both come from CURRENT_TIMESTAMP, which has milliseconds where a bare
    // CURRENT_TIME has whole seconds. The session variables are null for a connection that did not
    // set them, leaving CURRENT_USER to tell who made the change. A deletion takes its key from
    // OLD because NEW is empty then; an update that alters the key is filed under the new one.
    sql += QStringLiteral(
               "    INSERT INTO CHANGE_LOG (ID_CHANGE, CHANGE_DATE, CHANGE_TIME, ID_USER, USER_NAME, DB_USER, TABLE_NAME,\n"
               "                            ROW_KEY, OPERATION, TRANSACTION_ID)\n"
               "    VALUES (:CHANGE_ID, CAST(CURRENT_TIMESTAMP AS DATE), CAST(CURRENT_TIMESTAMP AS TIME),\n"
               "            CAST(RDB$GET_CONTEXT('USER_SESSION', '%1') AS INTEGER),\n"
               "            SUBSTRING(RDB$GET_CONTEXT('USER_SESSION', '%2') FROM 1 FOR 20), CURRENT_USER, %3,\n"
               "            IIF(DELETING, %4,\n                %5),\n"
               "            IIF(INSERTING, 'I', IIF(UPDATING, 'U', 'D')), CURRENT_TRANSACTION);\n")
               .arg(QLatin1String(UserIdVariable), QLatin1String(UserNameVariable), literal(t.name),
                    keyExpression(t, "OLD"), keyExpression(t, "NEW"));
    sql += QStringLiteral("    IF (UPDATING) THEN\n    BEGIN\n");
    for (const ColumnDef &c : t.columns) {
        // A file's bytes are never copied into the log: its name, size and digest stand beside it.
        if (c.binary)
            continue;
        const QString oldValue = column("OLD", c), newValue = column("NEW", c);
        sql += QStringLiteral("        IF (%1 IS DISTINCT FROM %2) THEN\n").arg(newValue, oldValue);
        // The secret test comes first so that the column's value never enters the generated text.
        // This branch and the next yield a single statement; the last can yield two and therefore
        // needs BEGIN and END.
        if (isSecret(t.name, c.name))
            sql += QStringLiteral("            INSERT INTO CHANGE_LOG_FIELD (ID_CHANGE, FIELD, OLD_VALUE, NEW_VALUE) "
                                  "VALUES (:CHANGE_ID, %1, NULL, %2);\n")
                       .arg(literal(c.name), literal(secretChangedText()));
        else if (!isKnownType(c.type))
            sql += fieldRows(c, QString(), QString(), QStringLiteral("            "));
        else
            sql += QStringLiteral("        BEGIN\n") + fieldRows(c, oldValue, newValue, QStringLiteral("            "))
                + QStringLiteral("        END\n");
    }
    // An insertion reaches neither block: it leaves its CHANGE_LOG row and no field rows.
    sql += QStringLiteral("    END\n    ELSE IF (DELETING) THEN\n    BEGIN\n");
    const QStringList keys = t.keys;
    for (const ColumnDef &c : t.columns) {
        // Key columns are skipped because ROW_KEY already holds them.
        if (keys.contains(c.name) || isSecret(t.name, c.name) || !isKnownType(c.type) || c.binary)
            continue;
        const QString oldValue = column("OLD", c);
        sql += QStringLiteral("        IF (%1 IS NOT NULL) THEN\n        BEGIN\n").arg(oldValue)
            + fieldRows(c, oldValue, QString(), QStringLiteral("            ")) + QStringLiteral("        END\n");
    }
    sql += QStringLiteral("    END\nEND");
    return sql;
}

QString markOf(const TableDef &t)
{
    // Twelve hex digits of the digest follow the version, as in "-- cmms-log 1 " and then the
    // digits. Columns, their order, their sizes where they affect a cut, and the key all count,
    // since they shape the body.
    const QByteArray digest = QCryptographicHash::hash(body(t).toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return QLatin1String(kMark) + QString::number(GeneratorVersion) + QLatin1Char(' ') + QString::fromLatin1(digest);
}

} // namespace

const QVector<TableDef> &tables()
{
    static const QVector<TableDef> all = OwnTables::scriptOf(QStringLiteral("CHANGE_LOG"))->tables;
    return all;
}

QVector<TableDef> loggedTables()
{
    // Own tables are filtered, catalogue tables are taken as they are. The list is built once.
    static const QVector<TableDef> all = [] {
        QVector<TableDef> logged;
        for (const TableDef &t : TableCatalogue::tables())
            logged << t;
        for (const TableDef &t : OwnTables::tables())
            if (!isUnlogged(t.name))
                logged << t;
        return logged;
    }();
    return all;
}

const TableDef *loggedTable(const QString &name)
{
    // Keeps its own static copy so that the returned pointer stays valid after the call.
    static const QVector<TableDef> all = loggedTables();
    auto it = std::find_if(all.cbegin(), all.cend(), [&name](const TableDef &t) { return t.name == name; });
    return it == all.cend() ? nullptr : &*it;
}

bool isLogged(const QString &table)
{
    return loggedTable(table) != nullptr;
}

// With the parent's column in front, the keys of all rows of one record begin alike. If PM_TASK's
// key were listed as X, ID_PLAN, the result would be ID_PLAN, X. keyExpression() uses this order
// inside the triggers, so changing it changes how new keys are written.
QStringList rowKeyColumns(const TableDef &table)
{
    QStringList keys = table.keys;
    const auto parent = parents().constFind(table.name);
    if (parent != parents().cend()) {
        const QString first = QLatin1String(parent->column);
        if (keys.removeOne(first))
            keys.prepend(first);
    }
    return keys;
}

QString parentTable(const QString &table)
{
    const auto parent = parents().constFind(table);
    return parent == parents().cend() ? QString() : QString::fromLatin1(parent->table);
}

// An empty name matches every logged table that has no parent, because parentTable() returns an
// empty text for those.
QStringList childTables(const QString &table)
{
    QStringList children;
    for (const TableDef &t : loggedTables())
        if (parentTable(t.name) == table)
            children << t.name;
    return children;
}

// Values must come in the order of rowKeyColumns() and in the text form the log uses, and the
// separator must match keyExpression(). The cut to ROW_KEY's length is not made here.
QString rowKey(const QStringList &values)
{
    return values.join(QLatin1Char(';'));
}

bool isSecret(const QString &table, const QString &column)
{
    return table == QLatin1String("SYSUSERS") && column == QLatin1String("PASSWORD");
}

// This text is part of the generated trigger, so altering it changes the mark of the SYSUSERS
// trigger.
QString secretChangedText()
{
    return QStringLiteral("password cambiata");
}

QString triggerName(const QString &table)
{
    const QString name = table + QStringLiteral("_LOG");
    // A table name of up to 27 characters fits with the 4 of the suffix. A longer one becomes 20 +
    // 1 + 6 + 4 = 31 characters.
    if (name.size() <= 31)
        return name;
    // Names beyond the engine's 31 characters: cut, and told apart by a digest of the whole.
    const QByteArray digest = QCryptographicHash::hash(table.toUtf8(), QCryptographicHash::Sha1).toHex().left(6);
    return table.left(20) + QLatin1Char('_') + QString::fromLatin1(digest).toUpper() + QStringLiteral("_LOG");
}

// The high position makes the trigger fire after those of the table with lower ones. The mark goes
// after AS to be stored as part of the trigger's source.
QString triggerSql(const TableDef &table)
{
    return QStringLiteral("CREATE OR ALTER TRIGGER %1 FOR %2\nACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 32000\nAS\n%3\n%4")
        .arg(quotedIdentifier(triggerName(table.name)), quotedIdentifier(table.name), markOf(table), body(table));
}

bool isCurrentTrigger(const TableDef &table, const QString &source)
{
    const int at = int(source.indexOf(QLatin1String(kMark)));
    const QStringList words = at < 0 ? QStringList()
                                     : source.mid(at + int(qstrlen(kMark))).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Without a mark the version is 0, so the trigger counts as outdated and is made again.
    const int version = words.isEmpty() ? 0 : words.at(0).toInt();
    // A trigger of a later version is left to it.
    return version > GeneratorVersion || (version == GeneratorVersion && source.contains(markOf(table)));
}

QStringList triggerStatements(const TableDef &table)
{
    // Through EXECUTE STATEMENT, whose text reaches the engine as it is: the trigger's own
    // ":CHANGE_ID" is no parameter of the statement.
    QStringList statements{QStringLiteral("EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT %1; END").arg(literal(triggerSql(table)))};
    // The grants name the trigger, so they must run after its creation. They give the right to
    // write the log to the trigger itself, and the account making a change needs none of its own.
    const QString trigger = quotedIdentifier(triggerName(table.name));
    for (const TableDef &log : tables())
        statements << QStringLiteral("GRANT INSERT ON %1 TO TRIGGER %2").arg(log.name, trigger);
    statements << QStringLiteral("GRANT USAGE ON SEQUENCE GEN_CHANGE_LOG TO TRIGGER %1").arg(trigger);
    return statements;
}

// The variable ends with the transaction. Ownership is checked by the trigger, not here, and the
// variable's name must match the one in body().
void pauseForOwner(Connection &connection)
{
    Query(connection, QStringLiteral("select rdb$set_context('USER_TRANSACTION', 'CMMS_LOG_PAUSED', '1') from rdb$database"))
        .scalar();
}

// Setting null removes the variable, which is what the trigger's IS NOT NULL test looks for. It is
// needed when later changes in the same transaction are to be logged.
void resume(Connection &connection)
{
    Query(connection, QStringLiteral("select rdb$set_context('USER_TRANSACTION', 'CMMS_LOG_PAUSED', null) from rdb$database"))
        .scalar();
}

} // namespace ChangeLogSchema
