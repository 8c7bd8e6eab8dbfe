/*
 * Turns sums over work orders into reliability and cost figures, and holds such sums for many
 * codes so that each asset is answered from memory. Rows enter a Table through add(), finish()
 * sorts them into running sums, and only then can totalsOf() answer by subtracting one sum from
 * another. compute() takes the totals with the days and shifts of the period and derives the final
 * values.
 */
#include "Indicators.h"

#include "AssetRule.h"

#include <algorithm>

namespace Indicators {

Totals &Totals::operator+=(const Totals &other)
{
    workOrders += other.workOrders;
    repaired += other.repaired;
    repairMinutes += other.repairMinutes;
    supCost += other.supCost;
    opeCost += other.opeCost;
    sppCost += other.sppCost;
    return *this;
}

int periodDays(const QDate &start, const QDate &end)
{
    // An invalid date gives 0 days, so 0 available hours, which compute() turns into an MTBF of 0
    // and an availability of 100.
    if (!start.isValid() || !end.isValid())
        return 0;
    return int(start.daysTo(end));
}

double availableHours(int days, int shifts)
{
    // days × 5 is a whole number; the rest in floating point, unrounded.
    const qint64 workingDays5 = qint64(days) * 5;
    // 30 days at 2 shifts: 150 / 7 * 8 * 2 = about 342.86 hours.
    return double(workingDays5) / 7.0 * 8.0 * double(shifts);
}

qint64 repairMinutes(const QDate &startDate, const QTime &startTime, const QDate &endDate, const QTime &endTime)
{
    const qint64 days = startDate.daysTo(endDate);
    const int from = startTime.isValid() ? startTime.hour() * 60 + startTime.minute() : 0;
    const int to = endTime.isValid() ? endTime.hour() * 60 + endTime.minute() : 0;
    // From 22:00 to 01:30 the next day: 1440 + (90 - 1320) = 210 minutes. An invalid time counts
    // as midnight.
    return days * 24 * 60 + (to - from);
}

Values compute(const Totals &totals, int days, int shifts)
{
    Values v;
    const double hours = availableHours(days, shifts);
    v.MTBF = totals.workOrders != 0 ? hours / double(totals.workOrders) : 0.0;
    v.MTTR = totals.repaired != 0 ? (double(totals.repairMinutes) / 60.0) / double(totals.repaired) : 0.0;
    // MTBF is 0 without work orders or without available hours; both give 100, which also keeps 0
    // / 0 out of the division.
    v.AVAIBILITY = v.MTBF == 0.0 ? 100.0 : v.MTBF / (v.MTBF + v.MTTR) * 100.0;
    v.SUPCOST = totals.supCost.value();
    v.OPECOST = totals.opeCost.value();
    v.SPPCOST = totals.sppCost.value();
    // Added as Money and converted once, so the total does not pile up the rounding of three
    // doubles.
    v.TOTALCOST = (totals.supCost + totals.sppCost + totals.opeCost).value();
    return v;
}

void Table::clear()
{
    m_pending.clear();
    m_codes.clear();
    m_workOrders.clear();
    m_repaired.clear();
    m_minutes.clear();
    m_sup.clear();
    m_ope.clear();
    m_spp.clear();
}

void Table::add(const QString &codePrefix, const Totals &totals)
{
    m_pending.append({codePrefix, totals});
}

void Table::finish()
{
    // Code-unit order, the order AssetRule's ranges are defined in.
    std::sort(m_pending.begin(), m_pending.end(),
              [](const Entry &a, const Entry &b) { return a.code < b.code; });
    const int n = m_pending.size();
    m_codes.clear();
    m_codes.reserve(n);
    for (QVector<qint64> *v : {&m_workOrders, &m_repaired, &m_minutes}) {
        v->clear();
        v->reserve(n + 1);
        v->append(0);
    }
    for (QVector<SafeSums::Money> *v : {&m_sup, &m_ope, &m_spp}) {
        v->clear();
        v->reserve(n + 1);
        v->append(SafeSums::Money());
    }
    for (const Entry &e : std::as_const(m_pending)) {
        m_codes.append(e.code);
        m_workOrders.append(m_workOrders.last() + e.totals.workOrders);
        m_repaired.append(m_repaired.last() + e.totals.repaired);
        m_minutes.append(m_minutes.last() + e.totals.repairMinutes);
        m_sup.append(m_sup.last() + e.totals.supCost);
        m_ope.append(m_ope.last() + e.totals.opeCost);
        m_spp.append(m_spp.last() + e.totals.sppCost);
    }
    // The rows now live in the running sums alone: another finish() without new add() calls would
    // leave the table empty.
    m_pending.clear();
    m_pending.squeeze();
}

Totals Table::range(int from, int to) const
{
    Totals t;
    if (to <= from)
        return t;
    // With rows 3, 2, 4 the sums are 0, 3, 5, 9, and range(1, 3) gives 9 - 3 = 6.
    t.workOrders = m_workOrders.at(to) - m_workOrders.at(from);
    t.repaired = m_repaired.at(to) - m_repaired.at(from);
    t.repairMinutes = m_minutes.at(to) - m_minutes.at(from);
    t.supCost = m_sup.at(to) - m_sup.at(from);
    t.opeCost = m_ope.at(to) - m_ope.at(from);
    t.sppCost = m_spp.at(to) - m_spp.at(from);
    return t;
}

Totals Table::totalsOf(const QString &assetCode) const
{
    const AssetRule::Runs runs =
        AssetRule::runsIn(m_codes.cbegin(), m_codes.cend(), assetCode, [](const QString &code) -> const QString & {
            return code;
        });
    // Two runs, because other codes can sort between them: "A-1" comes after "A" and before "A/1".
    Totals t = range(int(runs.ownFrom), int(runs.ownTo));
    t += range(int(runs.belowFrom), int(runs.belowTo));
    return t;
}

} // namespace Indicators
