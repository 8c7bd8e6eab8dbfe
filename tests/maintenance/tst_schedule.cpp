// The due-date arithmetic of preventive plans, without a database.

#include "data/PreventiveSchedule.h"

#include <QTest>

using namespace PreventiveSchedule;

// Checks due-date arithmetic with table-driven tests that need neither a database nor a window.
// The data functions build a plan, its last execution and its readings from short texts through
// small helpers, and the test bodies pass them to next() together with the use that dailyUse()
// draws from the same readings. The metatype declarations let these types travel as table columns.
// The rows share nothing, so their order is free; the counter test alone is a sequence, where each
// total feeds the next call.
Q_DECLARE_METATYPE(PreventiveSchedule::Plan)
Q_DECLARE_METATYPE(PreventiveSchedule::LastExecution)
Q_DECLARE_METATYPE(QVector<PreventiveSchedule::Reading>)

namespace {

// Text that is not a valid ISO date gives an invalid QDate, which is also what the tables expect
// for "no due date", so the literals here must be well formed.
QDate d(const char *iso) { return QDate::fromString(QLatin1String(iso), Qt::ISODate); }

// "2024-01-01=100 2024-01-11=200": readings with their totals.
QVector<Reading> readings(const char *text)
{
    QVector<Reading> r;
    // Items are split on spaces and each one on its equals sign, so "2024-01-01=100" becomes 1
    // January with a total of 100. The order of the text is kept, so readings are written oldest
    // first.
    for (const QString &item : QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        r.append({QDate::fromString(item.section(QLatin1Char('='), 0, 0), Qt::ISODate), item.section(QLatin1Char('='), 1).toDouble()});
    return r;
}

// An interval of 0 with an empty unit leaves out the calendar limit, and 0 hours leaves out the
// limit in hours. Omitting fromHours means the hours at the start are unknown, which differs from
// 0.0: with unknown hours no limit in hours can be placed.
Plan plan(int every, const char *unit, double hours, const char *from, std::optional<double> fromHours = std::nullopt,
          bool suspended = false)
{
    Plan p;
    p.every = every;
    p.unit = QString::fromLatin1(unit);
    p.everyHours = hours;
    p.fromDate = d(from);
    p.fromHours = fromHours;
    p.suspended = suspended;
    return p;
}

// With no execution the interval counts from the start of the plan.
LastExecution none() { return {}; }
LastExecution last(const char *day, std::optional<double> hours = std::nullopt) { return {d(day), hours}; }

} // namespace

class TestSchedule : public QObject {
    Q_OBJECT
private slots:
    void nextDue_data()
    {
        QTest::addColumn<Plan>("plan");
        QTest::addColumn<LastExecution>("last");
        QTest::addColumn<QVector<Reading>>("readings");
        QTest::addColumn<QDate>("due");
        QTest::addColumn<bool>("hoursUnknown");

        const QVector<Reading> noReadings;
        // Calendar intervals.
        QTest::newRow("days") << plan(10, "D", 0, "2024-01-01") << none() << noReadings << d("2024-01-11") << false;
        QTest::newRow("weeks") << plan(2, "W", 0, "2024-01-01") << none() << noReadings << d("2024-01-15") << false;
        QTest::newRow("months") << plan(3, "M", 0, "2024-01-15") << none() << noReadings << d("2024-04-15") << false;
        // Adding months to a day the target month lacks falls back to that month's last day: 31
        // January plus one month is 29 February in 2024 and 28 February in 2023.
        QTest::newRow("month end, leap year") << plan(1, "M", 0, "2024-01-31") << none() << noReadings << d("2024-02-29") << false;
        QTest::newRow("month end, common year") << plan(1, "M", 0, "2023-01-31") << none() << noReadings << d("2023-02-28") << false;
        // The interval is added in one step from the start. Going through February month by month
        // would lose the 31st and end on 29 March instead of 31 March.
        QTest::newRow("month end, two months on") << plan(2, "M", 0, "2024-01-31") << none() << noReadings << d("2024-03-31") << false;
        QTest::newRow("29 February, a year on") << plan(12, "M", 0, "2024-02-29") << none() << noReadings << d("2025-02-28") << false;
        QTest::newRow("29 February, four years on") << plan(48, "M", 0, "2024-02-29") << none() << noReadings << d("2028-02-29") << false;
        // 2024 has 366 days, so 365 days from 1 January end on 31 December and not on the next New
        // Year's Day.
        QTest::newRow("365 days over 29 February") << plan(365, "D", 0, "2024-01-01") << none() << noReadings << d("2024-12-31") << false;
        QTest::newRow("from the last execution") << plan(1, "M", 0, "2024-01-01") << last("2024-03-10") << noReadings
                                                 << d("2024-04-10") << false;
        QTest::newRow("an execution before the start does not count")
            << plan(1, "M", 0, "2024-05-01") << last("2024-03-10") << noReadings << d("2024-06-01") << false;

        // Running hours: the use of the recent readings.
        QTest::newRow("hours, no reading") << plan(0, "", 500, "2024-01-01", 0.0) << none() << noReadings << QDate() << true;
        QTest::newRow("hours, one reading") << plan(0, "", 500, "2024-01-01", 0.0) << none() << readings("2024-01-01=100")
                                            << QDate() << true;
        // 100 hours in 10 days is 10 a day; the 400 still missing on 11 January take 40 days,
        // which gives 20 February.
        QTest::newRow("hours, two readings") << plan(0, "", 500, "2024-01-01", 0.0) << none()
                                             << readings("2024-01-01=0 2024-01-11=100") << d("2024-02-20") << false;
        // Ten hours a day long ago, four a day over the last 90 days: the recent use counts.
        QTest::newRow("hours, many readings")
            << plan(0, "", 1000, "2023-08-01", 2000.0) << none()
            << readings("2023-01-01=0 2023-09-01=2430 2023-10-03=2558 2023-11-02=2678 2023-12-02=2798")
            << d("2024-01-22") << false;
        // The limit is 100 hours after the 100 shown at the execution, so 200. At 10 a day from 11
        // January it is reached on 21 January.
        QTest::newRow("hours, from the last execution")
            << plan(0, "", 100, "2024-01-01", 0.0) << last("2024-01-11", 100.0) << readings("2024-01-01=0 2024-01-11=100")
            << d("2024-01-21") << false;
        QTest::newRow("hours, limit passed: the day it was reached")
            << plan(0, "", 100, "2024-01-01", 0.0) << none() << readings("2024-01-01=0 2024-01-21=200") << d("2024-01-11") << false;
        QTest::newRow("hours, no start hours known") << plan(0, "", 100, "2024-01-01") << none()
                                                     << readings("2024-01-01=0 2024-01-21=200") << QDate() << true;
        // Equal readings give no use to divide by, so no date can be estimated and the hours are
        // reported as unknown.
        QTest::newRow("hours, machine standing still") << plan(0, "", 100, "2024-01-01", 0.0) << none()
                                                       << readings("2024-01-01=50 2024-01-21=50") << QDate() << true;

        // Both limits: whichever comes first.
        QTest::newRow("both, the calendar first") << plan(1, "M", 1000, "2024-01-01", 0.0) << none()
                                                  << readings("2024-01-01=0 2024-01-11=100") << d("2024-02-01") << false;
        QTest::newRow("both, the hours first") << plan(3, "M", 100, "2024-01-01", 0.0) << none()
                                               << readings("2024-01-01=0 2024-01-11=50") << d("2024-01-21") << false;
        // One reading gives no rate, yet the calendar limit still yields its date. The flag tells
        // the caller that the hours could bring the date forward later.
        QTest::newRow("both, hours not known yet") << plan(1, "M", 100, "2024-01-01", 0.0) << none()
                                                   << readings("2024-01-01=0") << d("2024-02-01") << true;

        QTest::newRow("suspended") << plan(1, "M", 100, "2024-01-01", 0.0, true) << none()
                                   << readings("2024-01-01=0 2024-01-11=50") << QDate() << false;
    }
    void nextDue()
    {
        QFETCH(Plan, plan);
        QFETCH(LastExecution, last);
        QFETCH(QVector<Reading>, readings);
        QFETCH(QDate, due);
        QFETCH(bool, hoursUnknown);
        // The call is qualified because the variable named next is already in scope in its own
        // initialiser and would hide the function.
        const Due next = PreventiveSchedule::next(plan, last, readings, dailyUse(readings));
        QCOMPARE(next.date, due);
        QCOMPARE(next.hoursUnknown, hoursUnknown);
        QCOMPARE(next.suspended, plan.suspended);
    }

    // A limit in hours falls on the day the readings reach it (between the two around it, on the
    // straight line), whatever the day it is looked at and however old the readings are; only a
    // limit not reached yet is estimated, from the use over the 90 days up to the last reading.
    // The hours left count from the last reading: 0 at the limit, negative past it.
    void byRunningHours_data()
    {
        QTest::addColumn<Plan>("plan");
        QTest::addColumn<LastExecution>("last");
        QTest::addColumn<QVector<Reading>>("readings");
        QTest::addColumn<QDate>("due");
        QTest::addColumn<QVariant>("left");   // null: none shown
        QTest::addColumn<bool>("reached");
        const QVector<Reading> machine = readings("2025-01-01=0 2025-02-10=50 2025-03-01=100 2025-03-16=150 2025-03-25=190");
        QTest::newRow("reached on a reading") << plan(0, "", 100, "2025-01-01", 0.0) << none() << machine
                                              << d("2025-03-01") << QVariant(-90.0) << true;
        // From 1 to 16 March the machine ran 50 hours in 15 days, so the 20 hours from 100 to 120
        // take 6 days: 7 March. The hours left are 120 - 190 = -70.
        QTest::newRow("between two readings, in whole days") << plan(0, "", 120, "2025-01-01", 0.0) << none() << machine
                                                             << d("2025-03-07") << QVariant(-70.0) << true;
        // At the same rate 5 hours take a day and a half, rounded up to 3 March, the first day on
        // which the limit has been passed.
        QTest::newRow("between two readings, the first whole day past it")
            << plan(0, "", 105, "2025-01-01", 0.0) << none() << machine << d("2025-03-03") << QVariant(-85.0) << true;
        QTest::newRow("before the first reading after the start") << plan(0, "", 40, "2025-01-01", 0.0) << none() << machine
                                                                  << d("2025-02-02") << QVariant(-150.0) << true;
        QTest::newRow("exactly at the last reading") << plan(0, "", 190, "2025-01-01", 0.0) << none() << machine
                                                     << d("2025-03-25") << QVariant(0.0) << true;
        // 190 hours in the 83 days since 1 January: 10 hours left take 5 days.
        QTest::newRow("not reached: estimated") << plan(0, "", 200, "2025-01-01", 0.0) << none() << machine
                                                << d("2025-03-30") << QVariant(10.0) << false;
        // A single reading is enough to count what is left, 200 - 190 = 10, but not to estimate a
        // day.
        QTest::newRow("not reached, no use known: the hours left alone")
            << plan(0, "", 200, "2025-01-01", 0.0) << none() << readings("2025-03-25=190") << QDate() << QVariant(10.0) << false;
        // The execution's 110 hours replace the plan's 100 even on the same day, so the limit is
        // 160. Between 150 on 16 March and 190 on 25 March the missing 10 hours take 2.25 days,
        // rounded up to 19 March.
        QTest::newRow("counted from an execution on the start day")
            << plan(0, "", 50, "2025-03-01", 100.0) << last("2025-03-01", 110.0) << machine << d("2025-03-19")
            << QVariant(-30.0) << true;
        QTest::newRow("started between two readings")
            << plan(0, "", 50, "2025-03-10", 120.0) << none() << machine << d("2025-03-21") << QVariant(-20.0) << true;
        QTest::newRow("no start hours known") << plan(0, "", 100, "2025-01-01") << none() << machine << QDate() << QVariant()
                                              << false;
        QTest::newRow("by calendar only") << plan(1, "M", 0, "2025-01-01", 0.0) << none() << machine << d("2025-02-01")
                                          << QVariant() << false;
        QTest::newRow("both: the hours reached first") << plan(6, "M", 100, "2025-01-01", 0.0) << none() << machine
                                                       << d("2025-03-01") << QVariant(-90.0) << true;
    }
    void byRunningHours()
    {
        QFETCH(Plan, plan);
        QFETCH(LastExecution, last);
        QFETCH(QVector<Reading>, readings);
        QFETCH(QDate, due);
        QFETCH(QVariant, left);
        QFETCH(bool, reached);
        const Due next = PreventiveSchedule::next(plan, last, readings, dailyUse(readings));
        QCOMPARE(next.date, due);
        // Presence is compared before the value: a null column means no hours are shown, while 0.0
        // is a real figure for a limit just reached.
        QCOMPARE(next.hoursLeft.has_value(), !left.isNull());
        if (next.hoursLeft)
            QCOMPARE(*next.hoursLeft, left.toDouble());
        QCOMPARE(next.hoursReached, reached);
    }

    // Each reading adds what its counter ran since the one before; a replaced counter adds what
    // the new one shows.
    void totalsOverReplacedCounters()
    {
        // The arguments are the previous counter value, the total so far, the new counter value
        // and whether the counter was replaced. Without a previous value the first reading becomes
        // the total.
        double total = totalAfter(std::nullopt, 0, 1200, false);
        QCOMPARE(total, 1200.0);
        total = totalAfter(1200, total, 1500, false);
        QCOMPARE(total, 1500.0);
        total = totalAfter(1500, total, 40, true);   // a new counter, 40 hours on it
        QCOMPARE(total, 1540.0);
        total = totalAfter(40, total, 90, false);
        QCOMPARE(total, 1590.0);
        // The schedule counts in totals: 100 hours from 1500 fall due at 1600, not at 140 on the new counter.
        Plan p = plan(0, "", 100, "2024-01-01", 1500.0);
        const QVector<Reading> r = readings("2024-01-01=1500 2024-01-11=1540 2024-01-21=1590");
        // 90 hours in 20 days is 4.5 a day. The 10 hours from 1590 to 1600 take a little over 2
        // days, so the due day is the third after 21 January.
        QCOMPARE(PreventiveSchedule::next(p, none(), r, dailyUse(r)).date, d("2024-01-24"));
    }

    void totalAtADay_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<double>("total");
        // Before the first reading the total stays at that reading's 100 and is not projected
        // backwards. After the last one it grows by the use, 10 a day here, so ten days past 300
        // give 400.
        QTest::newRow("before the first") << d("2023-12-01") << 100.0;
        QTest::newRow("on a reading") << d("2024-01-11") << 200.0;
        QTest::newRow("between two") << d("2024-01-06") << 150.0;
        QTest::newRow("after the last, at the use") << d("2024-01-31") << 400.0;
    }
    void totalAtADay()
    {
        QFETCH(QDate, day);
        QFETCH(double, total);
        const QVector<Reading> r = readings("2024-01-01=100 2024-01-11=200 2024-01-21=300");
        QCOMPARE(*totalAt(r, day, dailyUse(r)), total);
        // Without readings there is no total at all, as opposed to a total of 0.
        QVERIFY(!totalAt({}, day, std::nullopt));
    }

    void intervalTexts()
    {
        // The thousands separator in "1.000 ore" comes from the default locale, so it is set here
        // rather than left to the machine that runs the tests.
        QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
        QCOMPARE(intervalText(1, QStringLiteral("M"), 0), QStringLiteral("ogni 1 mese"));
        QCOMPARE(intervalText(2, QStringLiteral("W"), 0), QStringLiteral("ogni 2 settimane"));
        QCOMPARE(intervalText(6, QStringLiteral("M"), 1000), QStringLiteral("ogni 6 mesi o 1.000 ore"));
        QCOMPARE(intervalText(0, QString(), 250), QStringLiteral("ogni 250 ore"));
    }
};

QTEST_GUILESS_MAIN(TestSchedule)
#include "tst_schedule.moc"
