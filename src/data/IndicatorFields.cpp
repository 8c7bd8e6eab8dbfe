#include "DerivedFields.h"

#include "AssetRule.h"
#include "Connection.h"
#include "DataModule.h"
#include "Indicators.h"
#include "SafeSums.h"

#include <chrono>
#include <memory>

// The seven indicators of the machines and of the functional parts of levels 1, 2 and 3 over
// the data module's indicator period.
//
// Opening a list reads the work orders of the period once, added up per code_prefix by the
// database (with their closures), and answers every row from that table in memory: a machine
// list reads the whole period, a level list only the work orders below its parent (the index
// on code_prefix), so walking the machines and re-querying the level lists stays cheap. A row
// calculated again on its own (refreshed, posted) reads its own work orders afresh.

namespace {

const QString kSums = QStringLiteral(
    "count(*), "
    "sum(case when w.STATUS = 'C' and c.ID_WO is not null then 1 else 0 end), "
    "sum(case when w.STATUS = 'C' then "
    "  datediff(day from w.\"start_date\" to c.\"end_date\") * 1440 "
    "  + extract(hour from c.\"end_time\") * 60 + extract(minute from c.\"end_time\") "
    "  - extract(hour from w.\"start_time\") * 60 - extract(minute from w.\"start_time\") end), "
    "%1, %2, %3 "
    "from WORK_ORDER w left join WO_CLOSURE c on c.ID_WO = w.ID_WO ")
    // The cost sums are exact to the cent and never fail on a huge stored cost (SafeSums).
    .arg(SafeSums::Money::columns(QStringLiteral("case when w.STATUS = 'C' then coalesce(w.SUPCOST, 0) else 0 end")),
         SafeSums::Money::columns(QStringLiteral("case when w.STATUS = 'C' then coalesce(w.OPECOST, 0) else 0 end")),
         SafeSums::Money::columns(QStringLiteral("case when w.STATUS = 'C' then coalesce(w.SPPCOST, 0) else 0 end")));

const QString kInPeriod = QStringLiteral("where w.\"start_date\" between :S and :E ");
// Below a functional part the few work orders of its subtree are fewer than the period's entries
// of the start_date index: there the day is read without its index ("+ 0").
const QString kInPeriodSmall = QStringLiteral("where w.\"start_date\" + 0 between :S and :E ");

Indicators::Totals readTotals(const Query &query, int first)
{
    Indicators::Totals t;
    t.workOrders = query.value(first).toLongLong();
    t.repaired = query.value(first + 1).toLongLong();
    t.repairMinutes = query.value(first + 2).toLongLong();
    t.supCost.addColumns(query, first + 3);
    t.opeCost.addColumns(query, first + 5);
    t.sppCost.addColumns(query, first + 7);
    return t;
}

// The totals of one asset as the database holds them now.
Indicators::Totals assetTotals(Connection &connection, const QString &assetCode, const QDate &start, const QDate &end)
{
    Query query(connection, QStringLiteral("select ") + kSums + kInPeriod + QStringLiteral("and ")
                                + AssetRule::condition(QStringLiteral("w.\"code_prefix\""), QStringLiteral("K")));
    query.bind(QStringLiteral("S"), start).bind(QStringLiteral("E"), end);
    AssetRule::bind(query, QStringLiteral("K"), assetCode);
    query.exec();
    return query.next() ? readTotals(query, 0) : Indicators::Totals();
}

// What one open of a list read: the totals per code_prefix below `scope` ("" = every work order).
struct Cache {
    QString scope;
    bool ready = false;
    Indicators::Table table;
};

void fillCache(Cache &cache, Connection &connection, const QString &scope, bool smallScope, const QDate &start,
               const QDate &end)
{
    cache.table.clear();
    cache.scope = scope;
    // Over the whole plant the groups are sorted, not walked along the code_prefix index: that
    // walk visits every work order of the table, not only the period's ("|| ''" keeps the
    // optimizer off it). Below one asset the index finds the few rows at once.
    QString sql;
    if (scope.isEmpty()) {
        sql = QStringLiteral("select w.\"code_prefix\" || '', ") + kSums + kInPeriod + QStringLiteral("group by 1");
    } else {
        sql = QStringLiteral("select w.\"code_prefix\", ") + kSums + (smallScope ? kInPeriodSmall : kInPeriod)
            + QStringLiteral("and w.\"code_prefix\" starting with :SCOPE group by w.\"code_prefix\"");
    }
    Query query(connection, sql);
    query.bind(QStringLiteral("S"), start).bind(QStringLiteral("E"), end);
    if (!scope.isEmpty())
        query.bind(QStringLiteral("SCOPE"), scope);
    query.exec();
    while (query.next())
        cache.table.add(query.value(0).toString(), readTotals(query, 1));
    cache.table.finish();
    cache.ready = true;
}

// The work orders below one machine, as the level-1 list read them. The level-2 and level-3 lists
// re-queried right after it (the linked re-query of a move along the machines) answer from the
// same table instead of reading their part of it again, as long as nothing was written on this
// connection since, the period is the same and the read is fresh (a second at most).
struct Subtree {
    QString scope;
    QDate start, end;
    quint64 changes = 0;
    std::chrono::steady_clock::time_point at;
    std::shared_ptr<Cache> cache;

    bool serves(const QString &inner, Connection &connection, const QDate &s, const QDate &e) const
    {
        return cache && cache->ready && !scope.isEmpty() && inner.startsWith(scope) && s == start && e == end
            && connection.changeCount() == changes
            && std::chrono::steady_clock::now() - at < std::chrono::seconds(1);
    }
};

struct IndicatorList {
    RecordSet *set;
    QString codeField;   // the row's full code: "code" for machines, "code_prefix" for parts
    bool machines;
    bool belowPart;   // the list hangs below a functional part (levels 2 and 3)
};

void define(TDataModule1 &dm, const IndicatorList &list, const std::shared_ptr<Subtree> &subtree)
{
    RecordSet *set = list.set;
    set->setReadWhole(true);   // one read of the period serves every row of the list
    auto digits = [set](const char *name, int n) {
        FieldDef &def = set->addCalculated(QLatin1String(name), FieldType::Double);
        def.format = DisplayFormat::Digits;
        def.digits = n;
    };
    digits("MTBF", 8);
    digits("MTTR", 8);
    digits("AVAIBILITY", 5);
    for (const char *name : {"TOTALCOST", "SUPCOST", "OPECOST", "SPPCOST"})
        set->addCalculated(QLatin1String(name), FieldType::Double).format = DisplayFormat::Money;

    const int code = set->fieldIndex(list.codeField);
    const int ownCode = set->fieldIndex(QStringLiteral("code"));
    const int shifts = set->fieldIndex(QStringLiteral("SHIFTS"));
    const int mtbf = set->fieldIndex(QStringLiteral("MTBF")), mttr = set->fieldIndex(QStringLiteral("MTTR")),
              avail = set->fieldIndex(QStringLiteral("AVAIBILITY")), total = set->fieldIndex(QStringLiteral("TOTALCOST")),
              sup = set->fieldIndex(QStringLiteral("SUPCOST")), ope = set->fieldIndex(QStringLiteral("OPECOST")),
              spp = set->fieldIndex(QStringLiteral("SPPCOST"));
    const bool machines = list.machines;
    const bool belowPart = list.belowPart;
    TDataModule1 *module = &dm;
    auto cache = std::make_shared<Cache>();

    set->setPrepareHandler([=](RecordSet &s) {
        cache->ready = false;
        cache->table.clear();
        if (s.isEmpty())
            return;
        QString scope;
        if (!machines) {
            // Every part of a level list hangs below one parent: its full code is a row's full
            // code less "/" and the row's own code. Rows that do not fit are read on their own.
            const QString full = s.value(0, code).toString(), own = s.value(0, ownCode).toString();
            const QString tail = QLatin1Char('/') + own;
            if (own.isEmpty() || !full.endsWith(tail) || full.size() == tail.size())
                return;
            scope = AssetRule::below(full.left(full.size() - tail.size()));
        }
        const QDate start = module->indicatorStart(), end = module->indicatorEnd();
        if (belowPart && subtree->serves(scope, s.connection(), start, end)) {
            cache->table = subtree->cache->table;
            cache->scope = scope;
            cache->ready = true;
            return;
        }
        fillCache(*cache, s.connection(), scope, belowPart, start, end);
        if (!machines && !belowPart) {
            subtree->scope = scope;
            subtree->start = start;
            subtree->end = end;
            subtree->changes = s.connection().changeCount();
            subtree->at = std::chrono::steady_clock::now();
            subtree->cache = cache;
        }
    });

    set->setCalcHandler([=](RecordSet &s, int row) {
        const QDate start = module->indicatorStart(), end = module->indicatorEnd();
        int shiftCount = 0;
        if (machines) {
            shiftCount = s.value(row, shifts).toInt();
        } else {
            // A part works the shifts of its machine: the current row of the machine list.
            RecordSet *m = module->ZQuery_Machine;
            if (m && m->isActive() && m->currentRow() >= 0)
                shiftCount = m->value(m->currentRow(), QStringLiteral("SHIFTS")).toInt();
        }
        const QString assetCode = s.value(row, code).toString();
        Indicators::Totals totals;
        if (!assetCode.isEmpty()) {
            if (s.bulkCalculation() && cache->ready
                && (cache->scope.isEmpty() || assetCode.startsWith(cache->scope)))
                totals = cache->table.totalsOf(assetCode);
            else
                totals = assetTotals(s.connection(), assetCode, start, end);
        }
        const Indicators::Values v = Indicators::compute(totals, Indicators::periodDays(start, end), shiftCount);
        s.setCalculatedValue(row, mtbf, v.MTBF);
        s.setCalculatedValue(row, mttr, v.MTTR);
        s.setCalculatedValue(row, avail, v.AVAIBILITY);
        s.setCalculatedValue(row, total, v.TOTALCOST);
        s.setCalculatedValue(row, sup, v.SUPCOST);
        s.setCalculatedValue(row, ope, v.OPECOST);
        s.setCalculatedValue(row, spp, v.SPPCOST);
    });
}

} // namespace

void defineIndicatorFields(TDataModule1 &dm)
{
    auto subtree = std::make_shared<Subtree>();
    define(dm, {dm.ZQuery_Machine, QStringLiteral("code"), true, false}, subtree);
    define(dm, {dm.ZQuery_LEVEL1, QStringLiteral("code_prefix"), false, false}, subtree);
    define(dm, {dm.ZQuery_LEVEL2, QStringLiteral("code_prefix"), false, true}, subtree);
    define(dm, {dm.ZQuery_LEVEL3, QStringLiteral("code_prefix"), false, true}, subtree);
}
