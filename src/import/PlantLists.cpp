/*
 * Lists what the plant holds, one query for each import kind, under the column keys the import
 * uses. listOf() is the one source for both public functions: createRecordSet() takes its SQL and,
 * through shapeOf(), its typed columns, while setColumns() puts the same fields on a grid in the
 * same order. The headings come from ImportFormat, so a field's key has to exist there as well as
 * in the query's result.
 */
#include "PlantLists.h"

#include "app/RecordGrid.h"
#include "data/RecordSet.h"
#include "data/TableCatalogue.h"

#include <map>

using ImportFormat::Kind;

namespace {

// A query and its fields, kept in the same order. The SQL quotes its lower-case names and aliases
// because unquoted ones would lose their case and no longer match the keys.
struct ListDef {
    const char *sql;
    QVector<ColumnDef> fields;   // named after the import's column keys
};

ColumnDef text(const char *name) { return {QString::fromLatin1(name), FieldType::String, 0, false}; }
ColumnDef number(const char *name) { return {QString::fromLatin1(name), FieldType::Double, 0, false}; }

// The table is built on the first call and lives until the program ends, so callers may hold the
// reference. A kind without an entry makes at() throw std::out_of_range.
const ListDef &listOf(Kind kind)
{
    // Assets flatten four tables into full codes: B under A of machine M1 is listed as "M1/A/B".
    // Only machines have shifts, so the other branches supply a typed null to keep the union's
    // columns aligned. Left joins keep operators without a skill and spare parts without a type.
    static const std::map<Kind, ListDef> lists = {
        {Kind::Assets,
         {"select m.\"code\" as \"code\", m.\"name\", m.\"description\", m.SHIFTS as \"shifts\" from MACHINE m "
          "union all select m.\"code\" || '/' || a.\"code\", a.\"name\", a.\"description\", cast(null as integer) "
          "from LEVEL1 a join MACHINE m on m.ID_MCHN = a.ID_MCHN "
          "union all select m.\"code\" || '/' || a.\"code\" || '/' || b.\"code\", b.\"name\", b.\"description\", cast(null as integer) "
          "from LEVEL2 b join LEVEL1 a on a.ID_LV1 = b.ID_LV1 join MACHINE m on m.ID_MCHN = a.ID_MCHN "
          "union all select m.\"code\" || '/' || a.\"code\" || '/' || b.\"code\" || '/' || d.\"code\", d.\"name\", "
          "d.\"description\", cast(null as integer) from LEVEL3 d join LEVEL2 b on b.ID_LV2 = d.ID_LV2 join LEVEL1 a on a.ID_LV1 = b.ID_LV1 "
          "join MACHINE m on m.ID_MCHN = a.ID_MCHN order by 1",
          {text("code"), text("name"), text("description"), {QStringLiteral("shifts"), FieldType::Integer, 0, false}}}},
        {Kind::Skills,
         {"select \"code\", \"name\", \"description\" from SKILL order by \"code\"",
          {text("code"), text("name"), text("description")}}},
        {Kind::PartTypes,
         {"select \"code\", \"name\", \"description\" from SPP_TYPE order by \"code\"",
          {text("code"), text("name"), text("description")}}},
        {Kind::Operators,
         {"select o.\"code\", o.\"first_name\", o.\"second_name\", k.\"code\" as \"skill\", o.\"mobile_phone\", "
          "o.\"hourly_cost\", o.\"extra_cost\" from OPERATOR o left join SKILL k on k.ID_SK = o.ID_SK order by o.\"code\"",
          {text("code"), text("first_name"), text("second_name"), text("skill"), text("mobile_phone"), number("hourly_cost"),
           number("extra_cost")}}},
        {Kind::Suppliers,
         {"select \"code\", \"name\", \"city\", \"country\", \"phone\", \"mobile_phone\", \"fax\", \"e_mail\", \"description\" "
          "from SUPPLIER order by \"code\"",
          {text("code"), text("name"), text("city"), text("country"), text("phone"), text("mobile_phone"), text("fax"),
           text("e_mail"), text("description")}}},
        {Kind::SpareParts,
         {"select p.\"code\", p.\"name\", t.\"code\" as \"type\", "
          "case p.ELETMECC when 'E' then 'Elettrico' when 'M' then 'Meccanico' else p.ELETMECC end as \"class\", "
          "p.\"model\", p.\"serial\", p.\"build_code\", p.\"A_position\", p.\"reorder_point\", p.\"min_reorder\", "
          "p.\"quantity\", p.\"unit_cost\", p.\"description\" "
          "from SPARE_PART p left join SPP_TYPE t on t.ID_SPPTP = p.ID_SPPTP order by p.\"code\"",
          {text("code"), text("name"), text("type"), text("class"), text("model"), text("serial"), text("build_code"),
           text("A_position"), number("reorder_point"), number("min_reorder"), number("quantity"), number("unit_cost"),
           text("description")}}},
        {Kind::PartSuppliers,
         {"select p.\"code\" as \"part\", s.\"code\" as \"supplier\", ps.\"code\" from PART_SUPPLY ps "
          "join SPARE_PART p on p.ID_SPP = ps.ID_SPP join SUPPLIER s on s.ID_SUP = ps.ID_SUP order by 1, 2",
          {text("part"), text("supplier"), text("code")}}},
    };
    return lists.at(kind);
}

// Built once for each kind, then reused. Adding to a std::map moves no existing element, so
// references returned earlier stay valid. The map is filled without a lock, so calls must not
// overlap between threads.
const TableDef &shapeOf(Kind kind)
{
    static std::map<Kind, TableDef> shapes;
    auto it = shapes.find(kind);
    if (it == shapes.end()) {
        TableDef t;
        t.name = ImportFormat::definition(kind).name;
        t.columns = listOf(kind).fields;
        it = shapes.emplace(kind, t).first;
    }
    return it->second;
}

} // namespace

RecordSet *PlantLists::createRecordSet(Connection &connection, Kind kind, QObject *parent)
{
    auto *set = new RecordSet(connection, QStringLiteral("PlantList"), QString::fromUtf8(listOf(kind).sql), parent);
    set->setColumns(shapeOf(kind));
    return set;
}

void PlantLists::setColumns(RecordGrid *grid, Kind kind)
{
    const ImportFormat::KindDef &def = ImportFormat::definition(kind);
    // Cleared first, so that a grid already showing another kind does not keep its old columns.
    grid->recordModel()->clearColumns();
    // The first title of a column serves as the heading. The lookup result is used unchecked: each
    // field needs a definition with at least one title.
    for (const ColumnDef &field : listOf(kind).fields)
        grid->addColumn(field.name, def.column(field.name)->titles.first());
}
