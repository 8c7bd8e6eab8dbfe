/*
 * Works out when a maintenance plan falls due from plain values, keeping no state between calls.
 * next() takes the start of the count from countStart(), adds the calendar interval, then looks
 * for the hours limit among the readings and keeps the earlier of the two days. The daily use it
 * needs for an estimate is passed in, normally from dailyUse(). The functions that take several
 * readings rely on date order and do not sort.
 */
#include "PreventiveSchedule.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace PreventiveSchedule {

QDate addInterval(const QDate &from, int every, const QString &unit)
{
    if (!from.isValid() || every <= 0)
        return QDate();
    if (unit == QLatin1String("D"))
        return from.addDays(every);
    // 7LL makes the product 64-bit, so a large count of weeks does not overflow an int.
    if (unit == QLatin1String("W"))
        return from.addDays(7LL * every);
    if (unit == QLatin1String("M"))
        return from.addMonths(every);   // the month's last day when it lacks the day
    return QDate();
}

// With a previous counter of 1200 and a total of 5200, a reading of 1250 gives 5250; a replaced
// counter showing 30 gives 5230. The first reading's counter is itself the total.
double totalAfter(std::optional<double> previousHours, double previousTotal, double hours, bool replaced)
{
    if (!previousHours)
        return hours;
    if (replaced)
        return previousTotal + hours;
    return previousTotal + (hours - *previousHours);
}

std::optional<double> dailyUse(const QVector<Reading> &readings, int windowDays)
{
    if (readings.size() < 2)
        return std::nullopt;
    const Reading &last = readings.last();
    const QDate start = last.date.addDays(-windowDays);
    // Walks back from the last reading while the one before is still inside the window, whose
    // first day counts.
    int first = readings.size() - 1;
    while (first > 0 && readings.at(first - 1).date >= start)
        --first;
    // Readings all on one day give no span to divide by, hence no rate. Otherwise 240 hours over
    // 30 days give 8 a day.
    const qint64 days = readings.at(first).date.daysTo(last.date);
    if (days <= 0)
        return std::nullopt;
    return std::max(0.0, (last.total - readings.at(first).total) / double(days));
}

std::optional<double> totalAt(const QVector<Reading> &readings, const QDate &day, std::optional<double> use)
{
    if (readings.isEmpty() || !day.isValid())
        return std::nullopt;
    // Also guards the search below: past the two end checks the day lies strictly between the
    // first and last readings, so there are at least two and the loop stops in range.
    if (day <= readings.first().date)
        return readings.first().total;
    const Reading &last = readings.last();
    if (day >= last.date)
        return last.total + (use ? *use * double(last.date.daysTo(day)) : 0.0);
    // The reading on or before the day, and the one after it.
    int hi = 1;
    while (readings.at(hi).date < day)
        ++hi;
    const Reading &a = readings.at(hi - 1), &b = readings.at(hi);
    if (b.date == day)
        return b.total;
    const double span = double(a.date.daysTo(b.date));
    return a.total + (b.total - a.total) * double(a.date.daysTo(day)) / span;
}

QDate dayReached(const Reading &a, const Reading &b, double limit)
{
    const qint64 days = a.date.daysTo(b.date);
    const double rise = b.total - a.total;
    // Without a measurable rise there is no line to follow, and dividing by it would fail; a limit
    // that b just shows falls on b's own day.
    if (days <= 0 || rise <= HoursTolerance || limit >= b.total - HoursTolerance)
        return b.date;
    // The first whole day on which the line reaches the limit.
    const double at = (limit - a.total) * double(days) / rise;
    // From 480 to 530 hours in 10 days, a limit of 500 gives day 4 and one of 501 gives 4.2, so
    // day 5. The 1e-9 stops rounding noise just above a whole number from adding a day.
    const qint64 day = std::clamp<qint64>(qint64(std::ceil(at - 1e-9)), 0, days);
    return a.date.addDays(day);
}

CountStart countStart(const Plan &plan, const LastExecution &last)
{
    // Date and hours are taken as a pair: an execution whose hours are unknown does not borrow the
    // plan's starting hours.
    if (last.date.isValid() && last.date >= plan.fromDate)
        return {last.date, last.hours};
    return {plan.fromDate, plan.fromHours};
}

Due next(const Plan &plan, const LastExecution &last, const QVector<Reading> &readings, std::optional<double> use)
{
    Due due;
    if (plan.suspended) {
        due.suspended = true;
        return due;
    }
    const CountStart start = countStart(plan, last);
    const QDate baseDate = start.date;
    if (plan.every > 0)
        due.calendarDate = addInterval(baseDate, plan.every, plan.unit);
    if (plan.everyHours > 0) {
        const std::optional<double> base = start.hours;
        if (!base) {
            due.hoursUnknown = true;
        } else {
            const double limit = *base + plan.everyHours;
            // From the start of the count on: the last reading below the limit (the start itself
            // before any) and the first at or past it.
            Reading below{baseDate, *base};
            Reading latest = below;
            std::optional<Reading> reached;
            for (const Reading &r : readings) {
                if (r.date < baseDate)
                    continue;
                // Once the limit is reached `below` stays fixed, but the loop runs on so that
                // `latest` ends as the machine's last reading.
                if (!reached && r.total >= limit - HoursTolerance)
                    reached = r;
                else if (!reached)
                    below = r;
                latest = r;
            }
            const double left = limit - latest.total;
            due.hoursLeft = std::abs(left) < HoursTolerance ? 0.0 : left;
            if (reached) {
                due.hoursReached = true;
                due.hoursDate = dayReached(below, *reached, limit);
            } else if (use && *use > 0) {
                // From a limit of 1500, a last total of 1420 and 8 hours a day, 80 hours are left:
                // 10 days after that reading.
                due.hoursDate = latest.date.addDays(qint64(std::ceil(left / *use - 1e-9)));
            } else {
                due.hoursUnknown = true;
            }
        }
    }
    // The minimum is taken only of two valid dates, because an invalid QDate sorts before a valid
    // one and would win.
    if (due.calendarDate.isValid() && due.hoursDate.isValid())
        due.date = std::min(due.calendarDate, due.hoursDate);
    else
        due.date = due.calendarDate.isValid() ? due.calendarDate : due.hoursDate;
    return due;
}

QString intervalText(int every, const QString &unit, double everyHours)
{
    QStringList parts;
    if (every > 0) {
        const bool one = every == 1;
        // A unit other than "D" or "W" is worded as months.
        const QString word = unit == QLatin1String("D") ? (one ? QStringLiteral("giorno") : QStringLiteral("giorni"))
                           : unit == QLatin1String("W") ? (one ? QStringLiteral("settimana") : QStringLiteral("settimane"))
                                                        : (one ? QStringLiteral("mese") : QStringLiteral("mesi"));
        parts << QStringLiteral("%1 %2").arg(every).arg(word);
    }
    if (everyHours > 0)
        parts << QStringLiteral("%1 ore").arg(QLocale().toString(everyHours, 'f', everyHours == std::floor(everyHours) ? 0 : 1));
    if (parts.isEmpty())
        return QString();
    return QStringLiteral("ogni ") + parts.join(QStringLiteral(" o "));
}

} // namespace PreventiveSchedule
