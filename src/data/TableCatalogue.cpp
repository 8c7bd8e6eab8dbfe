/*
 * Describes the database tables in memory, each with its columns, key columns and a flag for a
 * generated key, and finds one by name. The column helpers feed def(), build() calls def() once
 * per table, tables() keeps the finished list and table() searches it. The list is built on first
 * use and is read-only afterwards, so the references and pointers handed out stay valid until the
 * program ends. No database is opened here: the descriptions are plain data written by hand.
 */
#include "TableCatalogue.h"

#include <algorithm>
#include <utility>

namespace TableCatalogue {

// The braces fill ColumnDef by position: name, type, size, required. A change to the order of its
// members has to be followed in all five helpers. The size is 0 because an integer column has no
// text length.
ColumnDef integer(const char *name, bool required) { return {QString::fromLatin1(name), FieldType::Integer, 0, required}; }
ColumnDef real(const char *name, bool required) { return {QString::fromLatin1(name), FieldType::Double, 0, required}; }
// The one helper that takes a size: text("code", 8, Req) gives the name "code", type String, size
// 8 and required true. The size has to be the length the schema script declares.
ColumnDef text(const char *name, int size, bool required) { return {QString::fromLatin1(name), FieldType::String, size, required}; }
// Days and times of day are separate columns, so a moment takes a pair, such as start_date and
// start_time in WORK_ORDER.
ColumnDef date(const char *name, bool required) { return {QString::fromLatin1(name), FieldType::Date, 0, required}; }
// Inside this namespace the name hides the C library's time(), so an unqualified call here makes a
// column and does not read the clock.
ColumnDef time(const char *name, bool required) { return {QString::fromLatin1(name), FieldType::Time, 0, required}; }

// The key names are stored as given, so they must repeat the spelling of the column names, upper
// and lower case included. For a key of several columns the list gives them in order, as
// {"ID_SPP", "ID_WO"} does.
TableDef def(const char *name, QVector<ColumnDef> columns, QStringList keys, bool generatedKey)
{
    // The members are set by name, so unlike the column helpers this does not depend on the order
    // in which TableDef declares them.
    TableDef t;
    t.name = QString::fromLatin1(name);
    // Columns and keys arrive by value, so moving them hands over the function's own copies
    // without duplicating the lists.
    t.columns = std::move(columns);
    t.keys = std::move(keys);
    t.generatedKey = generatedKey;
    return t;
}

namespace {

// Names for the two flags, so that a row of the list reads as words. With bare true and false, a
// required column and a generated key would look the same.
constexpr bool Req = true;
constexpr bool Opt = false;
// In the list below, Generated goes with a key of one integer column that identifies the table's
// own rows. Given goes with keys made of identifiers generated in other tables, which must be
// known before a row is added: WO_CLOSURE takes its ID_WO from WORK_ORDER, and PART_VAR joins an
// ID_SPP and an ID_VAR.
constexpr bool Generated = true;
constexpr bool Given = false;

// Keep in step with schema.sql: a test compares this list with the system
// tables of a database created from the script.
QVector<TableDef> build()
{
    // Every key column is marked Req. Keys need not come first: PART_VAR starts with a_value and
    // SPP_MCHN with quantity, so look a column up by name and not by position. The plant is a
    // chain in which LEVEL3 holds ID_LV2, LEVEL2 holds ID_LV1 and LEVEL1 holds ID_MCHN. Because
    // WO_CLOSURE has ID_WO as its whole key, a work order has at most one closure. The case of
    // names varies between tables (QUANTITY in ADD_PICK, quantity in SPARE_PART) and is kept as
    // written.
    return {
        def("MACHINE",
            {integer("ID_MCHN", Req),
             text("code", 8, Req),
             text("name", 255, Req),
             text("description", 3200, Opt),
             integer("SHIFTS", Req)},
            {"ID_MCHN"}, Generated),
        def("LEVEL1",
            {integer("ID_LV1", Req),
             text("code", 8, Req),
             text("code_prefix", 100, Req),
             text("name", 255, Req),
             text("description", 3200, Opt),
             integer("ID_MCHN", Req)},
            {"ID_LV1"}, Generated),
        def("LEVEL2",
            {integer("ID_LV2", Req),
             text("code", 8, Req),
             text("code_prefix", 100, Req),
             text("name", 255, Req),
             text("description", 3200, Opt),
             integer("ID_LV1", Req)},
            {"ID_LV2"}, Generated),
        def("LEVEL3",
            {integer("ID_LV3", Req),
             text("code", 8, Req),
             text("code_prefix", 100, Req),
             text("name", 255, Req),
             text("description", 3200, Opt),
             integer("ID_LV2", Req)},
            {"ID_LV3"}, Generated),
        def("WORK_ORDER",
            {integer("ID_WO", Req),
             integer("ID_OP", Req),
             text("code_prefix", 50, Req),
             date("start_date", Req),
             time("start_time", Req),
             text("short_descr", 255, Req),
             text("description", 3200, Opt),
             real("SUPCOST", Opt),
             real("OPECOST", Opt),
             real("SPPCOST", Opt),
             text("STATUS", 1, Req),
             text("MACHINE_STATUS", 1, Req),
             text("PRIORITY", 1, Req)},
            {"ID_WO"}, Generated),
        def("WO_CLOSURE",
            {integer("ID_WO", Req),
             date("end_date", Req),
             time("end_time", Req),
             text("result", 3200, Req),
             text("notes", 3200, Opt)},
            {"ID_WO"}, Given),
        def("SPARE_PART_COST",
            {integer("ID_SPP", Req),
             integer("ID_WO", Req),
             real("QUANTITY", Req),
             real("COST", Req)},
            {"ID_SPP", "ID_WO"}, Given),
        def("OPERATOR_COST",
            {integer("ID_WO", Req),
             integer("ID_OP", Req),
             real("hours", Req),
             real("extra_time", Req),
             real("COST", Req)},
            {"ID_WO", "ID_OP"}, Given),
        def("SUPPLIER_COST",
            {integer("ID_SUP", Req),
             integer("ID_WO", Req),
             real("COST", Opt),
             text("notes", 3200, Opt)},
            {"ID_SUP", "ID_WO"}, Given),
        def("SPARE_PART",
            {integer("ID_SPP", Req),
             integer("ID_SPPTP", Req),
             text("code", 100, Req),
             text("name", 100, Req),
             text("model", 255, Opt),
             text("description", 3200, Opt),
             text("build_code", 20, Opt),
             real("unit_cost", Opt),
             text("serial", 100, Opt),
             real("quantity", Req),
             text("A_position", 255, Opt),
             real("reorder_point", Opt),
             real("min_reorder", Opt),
             text("ELETMECC", 1, Req)},
            {"ID_SPP"}, Generated),
        def("SPP_TYPE",
            {integer("ID_SPPTP", Req),
             text("code", 100, Req),
             text("name", 100, Req),
             text("description", 3200, Opt)},
            {"ID_SPPTP"}, Generated),
        def("ADD_PICK",
            {integer("ID_ADDPCK", Req),
             integer("ID_SPP", Req),
             integer("ID_OP", Req),
             date("A_date", Req),
             time("time", Opt),
             real("QUANTITY", Req),
             text("ADDPICK", 1, Req),
             real("PRICE", Opt)},
            {"ID_ADDPCK"}, Generated),
        def("P_VARIABLE",
            {integer("ID_VAR", Req),
             text("name", 100, Req),
             text("description", 3200, Opt),
             text("symbol", 6, Opt)},
            {"ID_VAR"}, Generated),
        def("PART_VAR",
            {text("a_value", 100, Req),
             integer("ID_SPP", Req),
             integer("ID_VAR", Req)},
            {"ID_SPP", "ID_VAR"}, Given),
        def("PART_SUPPLY",
            {text("code", 100, Req),
             integer("ID_SUP", Req),
             integer("ID_SPP", Req)},
            {"ID_SUP", "ID_SPP"}, Given),
        def("SPP_MCHN",
            {real("quantity", Req),
             integer("ID_SPP", Req),
             integer("ID_MCHN", Req),
             real("criticality", Opt),
             text("note", 255, Opt)},
            {"ID_SPP", "ID_MCHN"}, Given),
        def("SPP_LV1",
            {real("quantity", Req),
             integer("ID_SPP", Req),
             integer("ID_LV1", Req),
             real("criticality", Opt),
             text("note", 255, Opt)},
            {"ID_SPP", "ID_LV1"}, Given),
        def("SPP_LV2",
            {real("quantity", Req),
             integer("ID_SPP", Req),
             integer("ID_LV2", Req),
             real("criticality", Opt),
             text("note", 255, Opt)},
            {"ID_SPP", "ID_LV2"}, Given),
        def("SPP_LV3",
            {real("quantity", Req),
             integer("ID_SPP", Req),
             integer("ID_LV3", Req),
             real("criticality", Opt),
             text("note", 255, Opt)},
            {"ID_SPP", "ID_LV3"}, Given),
        def("SKILL",
            {integer("ID_SK", Req),
             text("code", 100, Req),
             text("name", 100, Req),
             text("description", 3200, Opt)},
            {"ID_SK"}, Generated),
        def("OPERATOR",
            {integer("ID_OP", Req),
             text("first_name", 20, Req),
             text("second_name", 100, Opt),
             text("code", 100, Req),
             text("mobile_phone", 20, Opt),
             real("hourly_cost", Opt),
             real("extra_cost", Opt),
             integer("ID_SK", Req)},
            {"ID_OP"}, Generated),
        def("SUPPLIER",
            {integer("ID_SUP", Req),
             text("code", 100, Req),
             text("name", 255, Req),
             text("description", 3200, Opt),
             text("city", 255, Opt),
             text("country", 255, Opt),
             text("phone", 20, Opt),
             text("mobile_phone", 20, Opt),
             text("fax", 20, Opt),
             text("e_mail", 20, Opt)},
            {"ID_SUP"}, Generated),
        def("EXTRA_COST",
            {integer("ID_EXCOST", Req),
             integer("ID_OP", Req),
             real("expense_value", Req),
             date("A_date", Req),
             text("notes", 3200, Opt)},
            {"ID_EXCOST"}, Generated),
        def("SYSUSERS",
            {integer("ID_USER", Req),
             text("FIRST_NAME", 50, Req),
             text("SECOND_NAME", 50, Req),
             text("PASSWORD", 128, Req),
             text("USERNAME", 20, Req),
             text("PERMISSION", 1, Req)},
            {"ID_USER"}, Generated)
    };
}

} // namespace

// Hands out the shared list itself, not a copy. Callers may keep the reference, and pointers to
// its elements, for as long as the program runs.
const QVector<TableDef> &tables()
{
    // A static inside the function is built at the first call, so static objects in other source
    // files can use the catalogue during start-up whatever their order. C++ also guarantees that
    // two threads calling at once build it a single time.
    static const QVector<TableDef> all = build();
    return all;
}

// The comparison is exact and case-sensitive: "MACHINE" is found, while "machine" and an empty
// name give nullptr. The caller must test the result before using it.
const TableDef *table(const QString &name)
{
    const QVector<TableDef> &all = tables();
    // A plain scan from the front is enough for a list this short. If two entries had the same
    // name, the first would be returned.
    auto it = std::find_if(all.cbegin(), all.cend(),
                           [&name](const TableDef &t) { return t.name == name; });
    // The iterator becomes a pointer to the element inside the static list. The list keeps
    // ownership, so the caller must not delete it.
    return it == all.cend() ? nullptr : &*it;
}

} // namespace TableCatalogue
