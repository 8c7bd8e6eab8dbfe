#pragma once

#include "SafeSums.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <QVector>

// Reliability and cost indicators of an asset over a period: mean time between failures, mean
// time to repair, availability and the costs of the closed work orders. The work orders that
// count are those opened in the period (start day between the period's first and last day, both
// included) that belong to the asset (AssetRule).
namespace Indicators {

// What the work orders of one asset in the period add up to.
struct Totals {
    qint64 workOrders = 0;      // N: open and closed alike
    qint64 repaired = 0;        // closed work orders with their closure row: the repairs timed
    qint64 repairMinutes = 0;   // their repair times, in whole minutes
    SafeSums::Money supCost;    // closed work orders only; an empty cost counts 0
    SafeSums::Money opeCost;
    SafeSums::Money sppCost;

    Totals &operator+=(const Totals &other);
};

struct Values {
    double MTBF = 0;
    double MTTR = 0;
    double AVAIBILITY = 100;
    double TOTALCOST = 0;
    double SUPCOST = 0;
    double OPECOST = 0;
    double SPPCOST = 0;
};

// Days of the period: the last day itself is not counted (1 to 31 January gives 30).
int periodDays(const QDate &start, const QDate &end);
// Available hours: 5 working days in 7, 8 hours a shift, `shifts` shifts a day.
double availableHours(int days, int shifts);
// Repair time of one work order in whole minutes: 24 hours for each day from its opening day to
// its closing day, plus the closing time of day less the opening time of day (seconds dropped;
// negative when the repair ended at an earlier time of day than it started).
qint64 repairMinutes(const QDate &startDate, const QTime &startTime, const QDate &endDate, const QTime &endTime);

Values compute(const Totals &totals, int days, int shifts);

// The totals of many assets from one read: rows of totals per full code (code_prefix) of the
// work orders, kept sorted with running sums, so the totals of any asset (its own code and
// everything below it) come from two binary searches.
class Table {
public:
    void clear();
    // Adds the totals of one code_prefix (any order; the same code may come more than once).
    void add(const QString &codePrefix, const Totals &totals);
    // Sorts and sums; call after the last add().
    void finish();
    bool isEmpty() const { return m_codes.isEmpty(); }
    // The totals of the asset with this full code.
    Totals totalsOf(const QString &assetCode) const;

private:
    Totals range(int from, int to) const;   // rows [from, to)

    struct Entry {
        QString code;
        Totals totals;
    };
    QVector<Entry> m_pending;
    QVector<QString> m_codes;
    // Running sums: element i holds the sum of rows [0, i). The costs are summed exactly
    // (SafeSums::Money), so the difference of two sums is the direct sum.
    QVector<qint64> m_workOrders, m_repaired, m_minutes;
    QVector<SafeSums::Money> m_sup, m_ope, m_spp;
};

} // namespace Indicators
