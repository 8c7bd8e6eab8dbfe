// The indicators of the machine report on the large plant: the machine list over one year and
// over the whole history, and the walk of the machine chart (every machine in turn, the three
// level lists re-queried at each step).
//
// The per-row method is the straightforward one: for each row a count of its work orders, a read
// of its closed ones, and one read of the closure of each (2 + M statements per row, prepared
// once and reused). The floor is a plain read of the period's work orders with their closures.

#include "BenchSupport.h"

#include "data/AssetRule.h"
#include "data/Indicators.h"

namespace {

struct Period {
    QDate start, end;
};

// Every indicator of a row, weighed by the row's key.
struct IndicatorSums {
    RowChecksum mtbf, mttr, availability, total;
    void add(long long key, const Indicators::Values &v)
    {
        mtbf.add(key, v.MTBF);
        mttr.add(key, v.MTTR);
        availability.add(key, v.AVAIBILITY);
        total.add(key, v.TOTALCOST);
    }
    void addRow(RecordSet &set, int row, const QString &keyField)
    {
        Indicators::Values v;
        v.MTBF = set.value(row, QStringLiteral("MTBF")).toDouble();
        v.MTTR = set.value(row, QStringLiteral("MTTR")).toDouble();
        v.AVAIBILITY = set.value(row, QStringLiteral("AVAIBILITY")).toDouble();
        v.TOTALCOST = set.value(row, QStringLiteral("TOTALCOST")).toDouble();
        add(set.value(row, keyField).toLongLong(), v);
    }
    QString text() const
    {
        return QStringLiteral("MTBF [%1]; MTTR [%2]; availability [%3]; total [%4]")
            .arg(mtbf.text(), mttr.text(), availability.text(), total.text());
    }
};

// The indicators of one asset, statement by statement.
Indicators::Values perRowValues(Connection &c, const QString &code, int shifts, const Period &p)
{
    const QString belongs = AssetRule::condition(QStringLiteral("\"code_prefix\""), QStringLiteral("K"));
    Query count(c, QStringLiteral("select count(*) from WORK_ORDER where \"start_date\" between :S and :E and ") + belongs);
    count.bind(QStringLiteral("S"), p.start).bind(QStringLiteral("E"), p.end);
    AssetRule::bind(count, QStringLiteral("K"), code);
    Indicators::Totals t;
    t.workOrders = count.scalar().toLongLong();
    Query closed(c, QStringLiteral("select ID_WO, \"start_date\", \"start_time\", SUPCOST, OPECOST, SPPCOST from WORK_ORDER "
                                   "where STATUS = 'C' and \"start_date\" between :S and :E and ") + belongs);
    closed.bind(QStringLiteral("S"), p.start).bind(QStringLiteral("E"), p.end);
    AssetRule::bind(closed, QStringLiteral("K"), code);
    closed.exec();
    struct Closed { QVariant id; QDate day; QTime time; };
    std::vector<Closed> orders;
    while (closed.next()) {
        orders.push_back({closed.value(0), closed.value(1).toDate(), closed.value(2).toTime()});
        t.supCost += closed.value(3).toDouble();
        t.opeCost += closed.value(4).toDouble();
        t.sppCost += closed.value(5).toDouble();
    }
    for (const Closed &o : orders) {
        Query closure(c, QStringLiteral("select \"end_date\", \"end_time\" from WO_CLOSURE where ID_WO = :ID"));
        closure.bind(QStringLiteral("ID"), o.id).exec();
        if (!closure.next())
            continue;
        ++t.repaired;
        t.repairMinutes += Indicators::repairMinutes(o.day, o.time, closure.value(0).toDate(), closure.value(1).toTime());
    }
    return Indicators::compute(t, Indicators::periodDays(p.start, p.end), shifts);
}

QString floorRead(Connection &c, const Period &p)
{
    const Rows rows = readAll(c, QStringLiteral("select w.*, c.* from WORK_ORDER w left join WO_CLOSURE c on c.ID_WO = w.ID_WO "
                                                "where w.\"start_date\" between :S and :E"),
                              {p.start, p.end});
    return QStringLiteral("%1 rows").arg(rows.size());
}

void requery(RecordSet *set, const QVariant &parent)
{
    // The report, when the program's windows are loaded, re-queries the lists below on its own
    // as the machine moves: a list already open on this parent is not read a second time.
    if (set->isActive() && set->param(QStringLiteral("PARENT")) == parent)
        return;
    set->close();
    set->setParam(QStringLiteral("PARENT"), parent);
    set->open();
}

// The chart's walk with the report's linked re-query: each machine, then the first part of each
// level below it.
QString walkOurs(TDataModule1 &dm)
{
    IndicatorSums sums;
    RecordSet *m = dm.ZQuery_Machine;
    RecordSet *levels[] = {dm.ZQuery_LEVEL1, dm.ZQuery_LEVEL2, dm.ZQuery_LEVEL3};
    const QString keys[] = {QStringLiteral("ID_MCHN"), QStringLiteral("ID_LV1"), QStringLiteral("ID_LV2"), QStringLiteral("ID_LV3")};
    m->close();
    m->open();
    for (m->first(); !m->eof(); m->next()) {
        sums.addRow(*m, m->currentRow(), keys[0]);
        RecordSet *up = m;
        for (int level = 0; level < 3; ++level) {
            if (up->isEmpty()) {
                levels[level]->close();
                continue;
            }
            requery(levels[level], up->value(keys[level]));
            levels[level]->fetchAll();   // read to the end: the count may not have come
            for (int r = 0; r < levels[level]->recordCount(); ++r)
                sums.addRow(*levels[level], r, keys[level + 1]);
            up = levels[level];
        }
    }
    return sums.text();
}

QString walkPerRow(Connection &c, const Period &p)
{
    IndicatorSums sums;
    const Rows machines = readAll(c, QStringLiteral("select ID_MCHN, \"code\", SHIFTS from MACHINE"));
    const QString levelSql = QStringLiteral("select ID_LV%1, \"code_prefix\" from LEVEL%1 where ID_%2 = :PARENT");
    const QString parents[] = {QStringLiteral("MCHN"), QStringLiteral("LV1"), QStringLiteral("LV2")};
    for (const auto &machine : machines) {
        const int shifts = machine[2].toInt();
        sums.add(machine[0].toLongLong(), perRowValues(c, machine[1].toString(), shifts, p));
        QVariant parent = machine[0];
        for (int level = 1; level <= 3 && parent.isValid(); ++level) {
            const Rows rows = readAll(c, levelSql.arg(level).arg(parents[level - 1]), {parent});
            parent = QVariant();
            for (const auto &row : rows) {
                sums.add(row[0].toLongLong(), perRowValues(c, row[1].toString(), shifts, p));
                if (!parent.isValid())
                    parent = row[0];
            }
        }
    }
    return sums.text();
}

const BenchPaths analysisPaths(60, [](std::vector<Path> &paths, BenchContext &context) {
    TDataModule1 &dm = context.dm;
    Connection &c = context.c;
    Query range(c, QStringLiteral("select min(\"start_date\"), max(\"start_date\") from WORK_ORDER"));
    range.exec();
    range.next();
    const QDate first = range.value(0).toDate(), last = range.value(1).toDate();
    const Period year{last.addDays(-365), last}, all{first, last};

    for (const auto &[label, period] : {std::pair{QStringLiteral("ZQuery_Machine indicators, 1 year"), year},
                                        std::pair{QStringLiteral("ZQuery_Machine indicators, %1 years")
                                                      .arg(qRound(first.daysTo(last) / 365.25)), all}}) {
        const Period p = period;
        paths.push_back({label,
                         [&dm, p]() {
                             dm.SetIndicatorPeriod(p.start, p.end);
                             RecordSet *m = dm.ZQuery_Machine;
                             m->close();
                             m->open();
                             IndicatorSums sums;
                             m->fetchAll();   // read to the end: the count may not have come
                             for (int r = 0; r < m->recordCount(); ++r)
                                 sums.addRow(*m, r, QStringLiteral("ID_MCHN"));
                             return sums.text();
                         },
                         [&c, p](bool) {
                             IndicatorSums sums;
                             for (const auto &row : readAll(c, QStringLiteral("select ID_MCHN, \"code\", SHIFTS from MACHINE")))
                                 sums.add(row[0].toLongLong(), perRowValues(c, row[1].toString(), row[2].toInt(), p));
                             return sums.text();
                         },
                         [&c, p]() { return floorRead(c, p); }});
    }
    paths.push_back({QStringLiteral("machine chart walk, 1 year"),
                     [&dm, year]() {
                         dm.SetIndicatorPeriod(year.start, year.end);
                         return walkOurs(dm);
                     },
                     [&c, year](bool) { return walkPerRow(c, year); },
                     [&c, year]() { return floorRead(c, year); }});
});

} // namespace
