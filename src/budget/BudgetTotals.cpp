#include "BudgetTotals.h"

#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/RecordSet.h"
#include "data/TableCatalogue.h"

#include <QLocale>
#include <cmath>

namespace {

// The rows of one period; both days are bound parameters. The suppliers' charges are found
// through the period's work orders (by their day, then their charges by work order), not by
// reading every charge ever booked: "+ 0" keeps the database from going the other way round.
// No sort: the database would sort whole rows, notes included, which costs more than the rest
// of the calculation; the charges come as the work orders are found.
const char *const suppliersSql =
    "select sc.* from SUPPLIER_COST sc join WORK_ORDER w on w.ID_WO + 0 = sc.ID_WO "
    "where w.\"start_date\" between :FIRST_DAY and :LAST_DAY";
const char *const purchasesSql =
    "select * from ADD_PICK where ADDPICK = 'A' and \"A_date\" between :FIRST_DAY and :LAST_DAY "
    "order by \"A_date\", ID_ADDPCK";
const char *const extrasSql =
    "select * from EXTRA_COST where \"A_date\" between :FIRST_DAY and :LAST_DAY order by \"A_date\", ID_EXCOST";
const char *const workOrderDaysSql =
    "select ID_WO, \"start_date\" from WORK_ORDER where \"start_date\" between :FIRST_DAY and :LAST_DAY";
const char *const supplierNamesSql = "select ID_SUP, \"name\" from SUPPLIER";
const char *const sparePartNamesSql = "select ID_SPP, \"name\" from SPARE_PART";

RecordSet *lookupSource(TDataModule1 &dm, const char *name, const char *sql, const char *table,
                        const QStringList &columns)
{
    const TableDef *def = TableCatalogue::table(QLatin1String(table));
    Q_ASSERT(def);
    auto *set = new RecordSet(dm.ZConnection(), QLatin1String(name), QLatin1String(sql));
    set->setColumns(*def, columns);
    return set;
}

void reopen(RecordSet *set, const QDate &first, const QDate &last)
{
    set->close();
    if (set->paramNames().contains(QStringLiteral("FIRST_DAY"))) {
        set->setParam(QStringLiteral("FIRST_DAY"), first);
        set->setParam(QStringLiteral("LAST_DAY"), last);
    }
    set->open();
}

double sumOf(RecordSet *set, const QString &field)
{
    SafeSums::Money sum;   // exact to the cent
    if (!set->isActive())
        return 0;
    // Read to its end first: until its count comes a list counts one row more than it holds.
    set->fetchAll();
    const int f = set->fieldIndex(field);
    for (int row = 0; row < set->recordCount(); ++row)
        sum += set->value(row, f).toDouble();   // an empty value counts 0
    return sum.value();
}

} // namespace

BudgetTotals::BudgetTotals(TDataModule1 &dm)
    : m_suppliers(dm.ZQueryBUDGETsup),
      m_purchases(dm.ZQueryBUDGETaddpick),
      m_extras(dm.ZQueryBUDGETextra),
      m_workOrderDays(lookupSource(dm, "BudgetWorkOrderDays", workOrderDaysSql, "WORK_ORDER",
                                   {QStringLiteral("ID_WO"), QStringLiteral("start_date")})),
      m_supplierNames(lookupSource(dm, "BudgetSupplierNames", supplierNamesSql, "SUPPLIER",
                                   {QStringLiteral("ID_SUP"), QStringLiteral("name")})),
      m_sparePartNames(lookupSource(dm, "BudgetSparePartNames", sparePartNamesSql, "SPARE_PART",
                                    {QStringLiteral("ID_SPP"), QStringLiteral("name")}))
{
    m_suppliers->close();
    m_purchases->close();
    m_extras->close();
    m_suppliers->setSql(QLatin1String(suppliersSql));
    m_purchases->setSql(QLatin1String(purchasesSql));
    m_extras->setSql(QLatin1String(extrasSql));

    pointLookup(m_suppliers, QStringLiteral("Lookupdate"), m_workOrderDays);
    pointLookup(m_suppliers, QStringLiteral("LookupSUPname"), m_supplierNames);
    pointLookup(m_purchases, QStringLiteral("lookupsppname"), m_sparePartNames);
}

BudgetTotals::~BudgetTotals()
{
    for (const Repointed &r : std::as_const(m_repointed))
        if (r.set)
            r.set->fieldDef(r.field).lookupSet = r.original;
    delete m_workOrderDays;
    delete m_supplierNames;
    delete m_sparePartNames;
}

void BudgetTotals::pointLookup(RecordSet *set, const QString &field, RecordSet *source)
{
    FieldDef &def = set->fieldDef(field);
    m_repointed.append({set, field, def.lookupSet});
    def.lookupSet = source;
}

BudgetTotals::Totals BudgetTotals::calculate(const QDate &first, const QDate &last)
{
    // The look-up sources first, so that the lists show their names and days as soon as their
    // rows are read.
    reopen(m_workOrderDays, first, last);
    reopen(m_supplierNames, first, last);
    reopen(m_sparePartNames, first, last);
    reopen(m_purchases, first, last);
    reopen(m_extras, first, last);
    reopen(m_suppliers, first, last);
    return totalsOfLists();
}

BudgetTotals::Totals BudgetTotals::totalsOfLists() const
{
    Totals t;
    t.suppliers = sumOf(m_suppliers, QStringLiteral("COST"));
    t.purchases = sumOf(m_purchases, QStringLiteral("cost"));
    t.extras = sumOf(m_extras, QStringLiteral("expense_value"));
    return t;
}

QString BudgetTotals::formatAmount(double value)
{
    return TypedInput::numberText(value);   // "-0" never shows
}
