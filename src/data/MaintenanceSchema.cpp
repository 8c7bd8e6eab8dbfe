/*
 * Describes the preventive maintenance tables as TableDef values: columns, sizes, required flags
 * and keys. The list is built once, on first use, and shared by whoever asks for the whole list or
 * for one table by name. It only describes the tables; nothing here touches the database.
 */
#include "MaintenanceSchema.h"
#include "TableCatalogue.h"

#include <algorithm>

namespace MaintenanceSchema {

namespace {

using namespace TableCatalogue;

// Names for the required flag, so that each column entry below can be read without looking up a
// bare true or false.
constexpr bool Req = true;
constexpr bool Opt = false;

// Keep in step with maintenance.sql: a test compares this list with the database.
QVector<TableDef> build()
{
    // OwnTables::missing() looks for these names in the database with their exact letter case, so
    // an entry that the script does not create would count as missing at every upgrade. Tables
    // keyed by two columns pass false as the last argument; PM_DUE does too, although its key is
    // the single column ID_PLAN.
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

} // namespace

const QVector<TableDef> &tables()
{
    // Initialised at the first call and constant from then on, so references to the list and
    // pointers into it stay valid until the program ends.
    static const QVector<TableDef> all = build();
    return all;
}

// Compares letter case as well: "PM_PLAN" is found, "pm_plan" gives nullptr. The pointer belongs
// to the shared list and must not be deleted.
const TableDef *table(const QString &name)
{
    const QVector<TableDef> &all = tables();
    auto it = std::find_if(all.cbegin(), all.cend(), [&name](const TableDef &t) { return t.name == name; });
    return it == all.cend() ? nullptr : &*it;
}

} // namespace MaintenanceSchema
