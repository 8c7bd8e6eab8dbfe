/*
 * Defines the program's own tables in C++ and ties each group of definitions to the SQL script
 * that creates it. The builder functions in the unnamed namespace each give the table list of one
 * script; scripts() gathers them once into a static list, and the look-ups and joined lists below
 * all walk that list. Its order is the order of creation, since script() joins the texts in the
 * same sequence. The script texts come from the Qt resources and are read again on each call,
 * while the definitions stay in memory.
 */
#include "OwnTables.h"

#include "DbError.h"
#include "TableCatalogue.h"

#include <QFile>

#include <algorithm>

// Stands outside the namespace because Q_INIT_RESOURCE declares a function that must be found at
// global scope; inside OwnTables the name would not link.
static void initOwnTablesResources()
{
    Q_INIT_RESOURCE(data);
}

namespace OwnTables {

namespace {

using namespace TableCatalogue;

// Names for the flag that tells whether a column must hold a value, so that the long lists below
// read without bare true and false.
constexpr bool Req = true;
constexpr bool Opt = false;

// Keep each list in step with its script: a test compares the catalogue with the database.

// changelog.sql. TRANSACTION_ID is a BIGINT: compared in the database with CURRENT_TRANSACTION,
// never read. The triggers cut what they write to the sizes of the values and of the key.
QVector<TableDef> changeLog()
{
    // A change is one CHANGE_LOG row, with its details in the other two tables under the same
    // ID_CHANGE. Their key adds FIELD, so each of them holds at most one old and new pair per
    // field of a change. Values up to 255 characters fit the first, long texts up to 3200 the
    // second.
    return {
        def("CHANGE_LOG",
            {integer("ID_CHANGE", Req), date("CHANGE_DATE", Req), time("CHANGE_TIME", Req), integer("ID_USER", Opt),
             text("USER_NAME", 20, Opt), text("DB_USER", 63, Req), text("TABLE_NAME", 31, Req),
             text("ROW_KEY", 60, Req), text("OPERATION", 1, Req), integer("TRANSACTION_ID", Req)},
            {"ID_CHANGE"}, false),
        def("CHANGE_LOG_FIELD",
            {integer("ID_CHANGE", Req), text("FIELD", 31, Req), text("OLD_VALUE", 255, Opt), text("NEW_VALUE", 255, Opt)},
            {"ID_CHANGE", "FIELD"}, false),
        def("CHANGE_LOG_TEXT",
            {integer("ID_CHANGE", Req), text("FIELD", 31, Req), text("OLD_TEXT", 3200, Opt), text("NEW_TEXT", 3200, Opt)},
            {"ID_CHANGE", "FIELD"}, false),
    };
}

// failed_part_hold.sql
QVector<TableDef> failedPartHold()
{
    // The prefix is both the only column and the key: a row says all it has to say by being there,
    // and a prefix can be there only once.
    return {def("FAILED_PART_HOLD", {text("CODE_PREFIX", 50, Req)}, {"CODE_PREFIX"}, false)};
}

// maintenance.sql: plans (PM_PLAN) with their tasks (PM_TASK) and spare parts (PM_PLAN_PART),
// running-hour readings (PM_READING), executions (PM_EXECUTION) with their operators, tasks and
// parts, and the due list a desk computed (PM_DUE, a temporary table private to each connection).
QVector<TableDef> maintenance()
{
    // The detail tables are keyed by their parent's id plus a position, part or operator, so a
    // part or an operator appears once per plan or execution and quantities must be summed before
    // writing. PM_EXEC_TASK has a text column of its own instead of relying on PM_TASK, and PM_DUE
    // holds one row per plan.
    return {
        def("PM_PLAN",
            {integer("ID_PLAN", Req), integer("ID_MCHN", Req), text("code_prefix", 50, Req), text("title", 255, Req),
             text("description", 3200, Opt), integer("ID_SK", Req), real("duration", Opt), integer("every", Opt),
             text("unit", 1, Opt), real("every_hours", Opt), date("from_date", Req), real("from_hours", Opt),
             text("SUSPENDED", 1, Req)},
            {"ID_PLAN"}, true),
        def("PM_TASK", {integer("ID_PLAN", Req), integer("position", Req), text("text", 255, Req)},
            {"ID_PLAN", "position"}, false),
        def("PM_PLAN_PART", {integer("ID_PLAN", Req), integer("ID_SPP", Req), real("quantity", Req)},
            {"ID_PLAN", "ID_SPP"}, false),
        def("PM_READING",
            {integer("ID_READING", Req), integer("ID_MCHN", Req), date("A_date", Req), real("hours", Req),
             real("total_hours", Req), text("REPLACED", 1, Req)},
            {"ID_READING"}, true),
        def("PM_EXECUTION",
            {integer("ID_EXEC", Req), integer("ID_PLAN", Req), integer("occurrence", Req), date("due_date", Opt),
             date("A_date", Req), time("time", Req), real("hours", Opt), text("notes", 3200, Opt), integer("ID_WO", Opt),
             real("OPECOST", Req), real("SPPCOST", Req)},
            {"ID_EXEC"}, true),
        def("PM_EXEC_OPERATOR", {integer("ID_EXEC", Req), integer("ID_OP", Req), real("hours", Req), real("COST", Req)},
            {"ID_EXEC", "ID_OP"}, false),
        def("PM_EXEC_TASK",
            {integer("ID_EXEC", Req), integer("position", Req), text("text", 255, Req), text("DONE", 1, Req)},
            {"ID_EXEC", "position"}, false),
        def("PM_EXEC_PART",
            {integer("ID_EXEC", Req), integer("ID_SPP", Req), real("QUANTITY", Req), real("COST", Req),
             integer("ID_ADDPCK", Req)},
            {"ID_EXEC", "ID_SPP"}, false),
        def("PM_DUE",
            {integer("ID_PLAN", Req), integer("ID_MCHN", Req), text("machine", 8, Opt), text("code_prefix", 50, Req),
             text("title", 255, Req), text("skill", 100, Opt), integer("ID_SK", Opt), text("interval", 60, Opt),
             date("last_date", Opt), date("due_date", Opt), integer("days_left", Opt), real("hours_left", Opt),
             integer("occurrence", Req), text("state", 40, Opt)},
            {"ID_PLAN"}, false),
    };
}

// attachments.sql: a file's bytes and its thumbnail are BLOBs.
QVector<TableDef> attachment()
{
    // The two BLOB columns are spelled out as ColumnDef values, with length 0 and the last flag
    // set. The thumbnail may be missing, the content may not.
    const ColumnDef thumbnail{QStringLiteral("thumbnail"), FieldType::String, 0, Opt, true};
    const ColumnDef content{QStringLiteral("content"), FieldType::String, 0, Req, true};
    return {def("ATTACHMENT",
                {integer("ID_ATT", Req), integer("ID_MCHN", Opt), integer("ID_LV1", Opt), integer("ID_LV2", Opt),
                 integer("ID_LV3", Opt), integer("ID_WO", Opt), integer("ID_SPP", Opt), integer("ID_PLAN", Opt),
                 text("name", 255, Req), integer("size", Req), text("sha256", 64, Req), date("A_date", Req),
                 time("time", Req), integer("ID_USER", Opt), text("added_by", 101, Opt), thumbnail, content},
                {"ID_ATT"}, true)};
}

} // namespace

// The list is built at the first call and not changed afterwards, which is what lets scriptOf()
// and table() hand out pointers into it that stay valid while the program runs.
const QVector<Script> &scripts()
{
    static const QVector<Script> all = {
        {QStringLiteral(":/data/changelog.sql"), changeLog(), QStringLiteral("il registro delle modifiche")},
        {QStringLiteral(":/data/failed_part_hold.sql"), failedPartHold(),
         QStringLiteral("la registrazione e la riapertura dei Moduli di Guasto")},
        {QStringLiteral(":/data/maintenance.sql"), maintenance(), QStringLiteral("la manutenzione preventiva")},
        // After maintenance: a preventive plan can have files too.
        {QStringLiteral(":/data/attachments.sql"), attachment(), QStringLiteral("la gestione degli allegati")},
    };
    return all;
}

// Names are compared exactly, case included: "PM_PLAN" finds the maintenance script, "pm_plan"
// finds nothing.
const Script *scriptOf(const QString &table)
{
    for (const Script &s : scripts())
        for (const TableDef &t : s.tables)
            if (t.name == table)
                return &s;
    return nullptr;
}

// Returns a list by value, so a pointer to one of its elements lasts only as long as the caller's
// copy. Use table() for a definition to keep.
QVector<TableDef> tables()
{
    QVector<TableDef> all;
    for (const Script &s : scripts())
        all += s.tables;
    return all;
}

const TableDef *table(const QString &name)
{
    const Script *s = scriptOf(name);
    if (!s)
        return nullptr;
    // The result needs no check against the end: scriptOf() has just found a table of this name in
    // the same list with the same comparison.
    auto it = std::find_if(s->tables.cbegin(), s->tables.cend(), [&name](const TableDef &t) { return t.name == name; });
    return &*it;
}

QString scriptText(const Script &script)
{
    // Registers the resources before the file is opened; otherwise the path may not be found when
    // they are linked from a static library. Repeating the call does no harm.
    initOwnTablesResources();
    QFile file(script.resource);
    // A script that cannot be opened raises an error instead of giving an empty text, which a
    // caller could take for a script with nothing to create.
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Script delle tabelle del programma non trovato: %1.").arg(script.resource));
    return QString::fromUtf8(file.readAll());
}

QString script()
{
    QString all;
    // The line break keeps the last line of one script, which may be a comment, from running into
    // the first line of the next. One unreadable script makes the whole call throw.
    for (const Script &s : scripts())
        all += scriptText(s) + QLatin1Char('\n');
    return all;
}

} // namespace OwnTables
