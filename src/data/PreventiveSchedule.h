#pragma once

#include <QDate>
#include <QString>
#include <QVector>
#include <optional>

// When a preventive maintenance plan falls due: the arithmetic alone, without the database.
//
// A plan is due every N days, weeks or months, every N running hours of its machine, or both
// (whichever comes first). Both count from the plan's last execution, or from the plan's start
// ("from_date", and the machine's running hours then) while it has none after that day. Months
// keep the day of the month where the month has it and take its last day otherwise (31 January,
// one month on: 29 February in a leap year).
//
// Running hours are the machine's total over all its counters: each reading adds what the
// counter ran since the one before, and a reading of a replaced counter adds what the new counter
// shows, so the totals never go down. A limit in hours falls due on the day the machine's
// readings reach it: between the last reading below it and the first at or past it, the day the
// straight line between the two reaches it (the reading's own day when it shows exactly the
// limit). That day depends on the readings alone, never on the day the plan is looked at, and the
// plan stays due from then until an execution. Only a limit that no reading has reached yet is
// estimated, from the machine's average daily use over the readings of the `UseWindowDays`
// up to its last reading.
namespace PreventiveSchedule {

struct Reading {
    QDate date;
    double total = 0;   // total running hours at that day
};

// How far back from the machine's last reading its average use looks.
constexpr int UseWindowDays = 90;
// Running hours closer than this are equal (totals are sums of typed decimals).
constexpr double HoursTolerance = 1e-6;

// The day `every` units after `from` (unit 'D', 'W' or 'M'); invalid for a bad unit or count.
QDate addInterval(const QDate &from, int every, const QString &unit);

// The machine's total running hours after a reading: `hours` shown by the counter, the previous
// reading's counter and total (none for the machine's first reading), and whether the counter
// was replaced since (the new one started from zero).
double totalAfter(std::optional<double> previousHours, double previousTotal, double hours, bool replaced);

// The average running hours per day over the readings (in date order) of the `windowDays` before
// the last one; nothing when fewer than two readings fall there.
std::optional<double> dailyUse(const QVector<Reading> &readings, int windowDays = UseWindowDays);

// The total at a day: between two readings by straight line, after the last one at the daily use
// (at the last reading's total without one), before the first one at the first reading's total.
// Nothing without readings.
std::optional<double> totalAt(const QVector<Reading> &readings, const QDate &day, std::optional<double> use);

struct Plan {
    int every = 0;            // 0: no calendar interval
    QString unit;             // "D", "W" or "M"
    double everyHours = 0;    // 0: no running-hours interval
    QDate fromDate;
    std::optional<double> fromHours;   // the machine's total at fromDate, when known
    bool suspended = false;
};

struct LastExecution {
    QDate date;                        // invalid: none
    std::optional<double> hours;       // the machine's total then, when known
};

// Where a plan counts from: its last execution when that is on or after its start day (an
// execution on the start day counts), else its start ("from_date" and the hours then).
struct CountStart {
    QDate date;
    std::optional<double> hours;   // the machine's total then, when known
};
CountStart countStart(const Plan &plan, const LastExecution &last);

struct Due {
    bool suspended = false;
    QDate calendarDate;                // invalid without a calendar interval
    QDate hoursDate;                   // invalid without a running-hours interval or an estimate
    // The running hours from the machine's last reading to the limit (from the start of the count
    // when no reading came after it): 0 at the limit, negative once past it (by how many hours).
    // None without a running-hours interval or when the hours at the start are not known.
    std::optional<double> hoursLeft;
    bool hoursReached = false;         // a reading has reached the limit: hoursDate is that day
    bool hoursUnknown = false;         // a running-hours interval that cannot be estimated yet
    QDate date;                        // the earlier of the two; invalid when neither is known
};

// The next due day of a plan. `readings` are machine's readings in date order: at least, from the
// start of the count on, the last one below the limit and the first one at or past it (when the
// limit is reached), and the machine's last one; readings before the start of the count are left
// aside. `use` is the machine's daily use (dailyUse over its last readings).
Due next(const Plan &plan, const LastExecution &last, const QVector<Reading> &readings, std::optional<double> use);

// The day the running hours reach `limit` between reading `a` (below it) and reading `b` (at or
// past it), on the straight line between them.
QDate dayReached(const Reading &a, const Reading &b, double limit);

// "ogni 3 mesi", "ogni 500 ore", "ogni 6 mesi o 1.000 ore".
QString intervalText(int every, const QString &unit, double everyHours);

} // namespace PreventiveSchedule
