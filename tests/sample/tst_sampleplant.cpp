// The sample plant: every rule that the program keeps while it writes data holds in the
// generated data, and one seed always gives the same plant.
//
// CMMS_SAMPLE_DATABASE=/path/plant.fdb checks an existing generated plant (the large one, for
// instance) instead of generating a small one; the checks that depend on the small plant's size
// and on generating it are skipped then.

#include "support/Sql.h"
#include "support/TestDatabase.h"

#include "data/Connection.h"
#include "data/DbError.h"
#include "data/PasswordHash.h"
#include "data/PreventiveSchedule.h"
#include "data/SamplePlant.h"

#include <QCryptographicHash>
#include <QTest>

#include <map>
#include <optional>
#include <memory>
#include <tuple>

namespace {

// Fixed instead of taken from today, so the same seed gives the same dates whenever the test runs.
// It is the first day without history: the last generated day is 29 February 2024.
const QDate kEndDay(2024, 3, 1);

using Sql::scalar;

// The text is pasted straight after "from", so callers also pass aliases, joins and a where
// clause. Most checks use this to count the rows that break a rule and expect 0. A row whose
// condition evaluates to null is not counted, which is why some conditions ask for "is null"
// separately.
int countOf(Connection &c, const QString &table)
{
    return scalar(c, QStringLiteral("select count(*) from ") + table).toInt();
}

// A moment as (day, minute of the day), comparable.
using Moment = std::pair<qint64, int>;
// Pairs compare by day first and by minute second, which is the order the checks need. A null time
// counts as midnight.
Moment momentOf(const QVariant &date, const QVariant &time)
{
    // Seconds are cut off, not rounded: 07:45:30 is 27930000 ms, which gives minute 465. Two
    // events within the same minute therefore compare as equal.
    return {date.toDate().toJulianDay(), time.isNull() ? 0 : time.toTime().msecsSinceStartOfDay() / 60000};
}

// Every row of every table, in key order, as one digest; passwords left out.
QByteArray fingerprint(Connection &c)
{
    // Each entry is a table and the columns that order its rows. Without a fixed order the same
    // data could be read in another sequence and give another digest. A table missing from this
    // list would not take part in the comparison of two plants, so a new table has to be added
    // here.
    static const char *const tables[][2] = {
        {"SKILL", "ID_SK"}, {"OPERATOR", "ID_OP"}, {"SUPPLIER", "ID_SUP"}, {"SPP_TYPE", "ID_SPPTP"},
        {"P_VARIABLE", "ID_VAR"}, {"MACHINE", "ID_MCHN"}, {"LEVEL1", "ID_LV1"}, {"LEVEL2", "ID_LV2"},
        {"LEVEL3", "ID_LV3"}, {"SPARE_PART", "ID_SPP"}, {"PART_VAR", "ID_SPP, ID_VAR"},
        {"PART_SUPPLY", "ID_SUP, ID_SPP"}, {"ADD_PICK", "ID_ADDPCK"}, {"WORK_ORDER", "ID_WO"},
        {"WO_CLOSURE", "ID_WO"}, {"SPARE_PART_COST", "ID_SPP, ID_WO"}, {"OPERATOR_COST", "ID_WO, ID_OP"},
        {"SUPPLIER_COST", "ID_SUP, ID_WO"}, {"SPP_MCHN", "ID_SPP, ID_MCHN"}, {"SPP_LV1", "ID_SPP, ID_LV1"},
        {"SPP_LV2", "ID_SPP, ID_LV2"}, {"SPP_LV3", "ID_SPP, ID_LV3"}, {"EXTRA_COST", "ID_EXCOST"},
        {"SYSUSERS", "ID_USER"}, {"PM_PLAN", "ID_PLAN"}, {"PM_TASK", "ID_PLAN, \"position\""},
        {"PM_PLAN_PART", "ID_PLAN, ID_SPP"}, {"PM_READING", "ID_READING"}, {"PM_EXECUTION", "ID_EXEC"},
        {"PM_EXEC_OPERATOR", "ID_EXEC, ID_OP"}, {"PM_EXEC_TASK", "ID_EXEC, \"position\""}, {"PM_EXEC_PART", "ID_EXEC, ID_SPP"},
    };
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const auto &t : tables) {
        // The users' columns are named one by one to leave PASSWORD out: it differs between two
        // runs with the same seed, and "*" would make every comparison fail.
        const bool users = qstrcmp(t[0], "SYSUSERS") == 0;
        Query q(c, QStringLiteral("select %1 from %2 order by %3")
                       .arg(users ? QStringLiteral("ID_USER, FIRST_NAME, SECOND_NAME, USERNAME, PERMISSION")
                                  : QStringLiteral("*"),
                            QLatin1String(t[0]), QLatin1String(t[1])));
        q.exec();
        // The table name goes in as well, so that an empty table still contributes and rows cannot
        // pass from one table to the next without changing the digest.
        hash.addData(t[0]);
        // The separator byte after each value keeps the column borders in the digest: "ab", "c"
        // and "a", "bc" would otherwise give the same bytes. A null and an empty text both add
        // just the separator, so they are not told apart.
        while (q.next())
            for (int i = 0; i < q.columnCount(); ++i)
                hash.addData(q.value(i).toString().toUtf8() + '\x1f');
    }
    return hash.result();
}

// Fills the database with a small plant through a connection of its own, which ends with this
// function. The summary is the one source of the clear passwords, so the caller has to keep it if
// it wants to check them.
SamplePlant::Summary generateInto(const ConnectionSettings &settings, quint32 seed)
{
    Connection c;
    c.open(settings);
    SamplePlant::Options options;
    options.size = SamplePlant::Small;
    options.seed = seed;
    options.endDay = kEndDay;
    const SamplePlant::Summary summary = SamplePlant::generate(c, options);
    // Committed before the connection goes out of scope, because the tests read the plant through
    // other connections.
    c.commit();
    return summary;
}

} // namespace

// All tests share one plant and one connection, opened before the first test. Qt Test runs the
// slots in the order they are declared. The tests treat the plant as read-only; the one that
// inserts a row rolls it back, since a later test takes a digest of the same data.
class TestSamplePlant : public QObject {
    Q_OBJECT

private:
    ConnectionSettings settings;
    // Filled only when the plant is generated here. For an existing plant it stays empty, so every
    // check that reads it must first look at the flag below.
    SamplePlant::Summary summary;
    bool external = false;
    // A pointer, so that the connection can be opened once the database exists and closed at a
    // chosen moment.
    std::unique_ptr<Connection> db;

private slots:
    // Qt Test calls this once before the first test. The environment is set up first, then the
    // database is chosen or generated, and the shared connection is opened last, when the
    // generated rows are already committed.
    void initTestCase()
    {
        TestDatabase::setUpEnvironment();
        const QString path = qEnvironmentVariable("CMMS_SAMPLE_DATABASE");
        if (!path.isEmpty()) {
            external = true;
            settings.database = path;
            settings.password = QStringLiteral("x");
        } else {
            settings = TestDatabase::fresh(QStringLiteral("small"));
            // The determinism test generates a second plant with this same seed and compares it
            // with this one, so the two numbers have to change together.
            summary = generateInto(settings, 7);
        }
        db = std::make_unique<Connection>();
        db->open(settings);
    }
    void cleanupTestCase() { db.reset(); }

    void smallPlantHasItsSize()
    {
        if (external)
            QSKIP("an existing plant is being checked");
        Connection &c = *db;
        QCOMPARE(countOf(c, QStringLiteral("MACHINE")), 10);
        // The nodes below the machines, all three levels together. With 10 machines the accepted
        // range means 12 to 30 nodes per machine on average.
        const int parts = countOf(c, QStringLiteral("LEVEL1")) + countOf(c, QStringLiteral("LEVEL2"))
                          + countOf(c, QStringLiteral("LEVEL3"));
        QVERIFY2(parts >= 120 && parts <= 300, qPrintable(QString::number(parts)));
        QVERIFY(countOf(c, QStringLiteral("LEVEL3")) > 0);
        QCOMPARE(countOf(c, QStringLiteral("SKILL")), 5);
        QCOMPARE(countOf(c, QStringLiteral("OPERATOR")), 20);
        QCOMPARE(countOf(c, QStringLiteral("SUPPLIER")), 15);
        QCOMPARE(countOf(c, QStringLiteral("SPP_TYPE")), 10);
        QCOMPARE(countOf(c, QStringLiteral("P_VARIABLE")), 8);
        QCOMPARE(countOf(c, QStringLiteral("SPARE_PART")), 200);
        const int orders = countOf(c, QStringLiteral("WORK_ORDER"));
        QVERIFY2(orders >= 400 && orders <= 600, qPrintable(QString::number(orders)));
        const int open = scalar(c, QStringLiteral("select count(*) from WORK_ORDER where STATUS = 'O'")).toInt();
        // At least one work order is open, but fewer than one in twenty. With 400 orders 19 may be
        // open (19 * 20 = 380), while 20 would already fail.
        QVERIFY2(open >= 1 && open * 20 < orders, qPrintable(QString::number(open)));
        for (const char *table : {"ADD_PICK", "PART_VAR", "PART_SUPPLY", "SPARE_PART_COST", "OPERATOR_COST",
                                  "SUPPLIER_COST", "EXTRA_COST", "SPP_MCHN", "SPP_LV1", "SPP_LV2", "SPP_LV3"})
            QVERIFY2(countOf(c, QLatin1String(table)) > 0, table);
        // Two years of history, ending the day before the chosen end day.
        const QDate lastStart = scalar(c, QStringLiteral("select max(\"start_date\") from WORK_ORDER")).toDate();
        // The newest work order starts between 20 and 29 February 2024, so the history really
        // reaches up to the end day instead of stopping early.
        QVERIFY(lastStart < kEndDay && lastStart >= kEndDay.addDays(-10));
        // The store may begin one day before the two years do: the earliest movement accepted is
        // on 28 February 2022.
        QVERIFY(scalar(c, QStringLiteral("select min(\"A_date\") from ADD_PICK")).toDate() >= kEndDay.addYears(-2).addDays(-1));
        QVERIFY(scalar(c, QStringLiteral("select max(\"end_date\") from WO_CLOSURE")).toDate() < kEndDay);
        // The generator's own count has to agree with what is in the table.
        QCOMPARE(summary.rows.value(QStringLiteral("WORK_ORDER")), orders);
    }

    // Qt Test pairs this with the slot of the same name without "_data" and runs that slot once
    // for each row added here.
    void keysComeFromTheGenerators_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("generator");
        const char *const rows[][3] = {
            {"MACHINE", "ID_MCHN", "GEN_MACHINE"}, {"LEVEL1", "ID_LV1", "GEN_LEVEL1"},
            {"LEVEL2", "ID_LV2", "GEN_LEVEL2"}, {"LEVEL3", "ID_LV3", "GEN_LEVEL3"},
            {"WORK_ORDER", "ID_WO", "GEN_WORK_ORDER"}, {"SPARE_PART", "ID_SPP", "GEN_SPARE_PART"},
            {"SPP_TYPE", "ID_SPPTP", "GEN_SPP_TYPE"}, {"ADD_PICK", "ID_ADDPCK", "GEN_ADD_PICK"},
            {"OPERATOR", "ID_OP", "GEN_OPERATOR"}, {"SKILL", "ID_SK", "GEN_SKILL"},
            {"SUPPLIER", "ID_SUP", "GEN_SUPPLIER"}, {"P_VARIABLE", "ID_VAR", "GEN_P_VARIABLE"},
            {"EXTRA_COST", "ID_EXCOST", "GEN_EXTRA_COST"}, {"SYSUSERS", "ID_USER", "GEN_SYSUSERS"},
        };
        for (const auto &r : rows)
            QTest::newRow(r[0]) << QString::fromLatin1(r[0]) << QString::fromLatin1(r[1]) << QString::fromLatin1(r[2]);
    }
    void keysComeFromTheGenerators()
    {
        QFETCH(QString, table);
        QFETCH(QString, key);
        QFETCH(QString, generator);
        Connection &c = *db;
        // A step of 0 reads the generator without advancing it, so the check does not use up a
        // key. RDB$DATABASE serves as a table with a single row.
        const qint64 issued = scalar(c, QStringLiteral("select gen_id(%1, 0) from RDB$DATABASE").arg(generator)).toLongLong();
        const QVariant highest = scalar(c, QStringLiteral("select max(%1) from %2").arg(key, table));
        // The highest key may equal the last one issued, since the next will be one more: with
        // both at 200, the next row gets 201. A key above the generator would collide later. An
        // empty table has a null maximum and passes.
        QVERIFY(highest.isNull() || highest.toLongLong() <= issued);
        QVERIFY(scalar(c, QStringLiteral("select min(%1) from %2").arg(key, table)).toLongLong() >= 0);
        // A row inserted afterwards with an empty key gets a new key and does not collide.
        if (table == QLatin1String("SKILL")) {
            // ID_SK is left out of the insert, so the database has to supply it, and "returning"
            // hands it back for the comparison.
            Query q(c, QStringLiteral("insert into SKILL (\"code\", \"name\") values ('NUOVA', 'NUOVA') returning ID_SK"));
            QVERIFY(q.scalar().toLongLong() > highest.toLongLong());
            // Takes the extra skill out again. If it stayed, the later digest of this database
            // would differ from that of a second plant with the same seed. The generator itself
            // keeps its new value, as generators stand outside transactions.
            c.rollback();
        }
    }

    // A node's prefix is the path from its machine: machine "M1" with node "A" gives "M1/A", and
    // "B" below that gives "M1/A/B". Because "/" separates the steps, no single code may contain
    // it.
    void codesAreComposedAsTheEditorComposesThem()
    {
        Connection &c = *db;
        for (const char *table : {"MACHINE", "LEVEL1", "LEVEL2", "LEVEL3"}) {
            const QString t = QLatin1String(table);
            QCOMPARE(countOf(c, t + QStringLiteral(" where \"code\" containing '/' or char_length(\"code\") > 8 "
                                                   "or \"code\" <> upper(\"code\") or \"name\" <> upper(\"name\")")), 0);
            // The code has to be unique in the whole table, not just below one parent. Distinct
            // counting skips nulls, so a row without a code would make the two counts differ too.
            QCOMPARE(scalar(c, QStringLiteral("select count(distinct \"code\") from ") + t).toInt(), countOf(c, t));
        }
        // SQL compares texts as if padded with blanks, so the lengths are compared too.
        const char *const composition[][3] = {{"LEVEL1", "MACHINE m on m.ID_MCHN = l.ID_MCHN", "m.\"code\""},
                                               {"LEVEL2", "LEVEL1 m on m.ID_LV1 = l.ID_LV1", "m.\"code_prefix\""},
                                               {"LEVEL3", "LEVEL2 m on m.ID_LV2 = l.ID_LV2", "m.\"code_prefix\""}};
        // The first level is built from the machine's code, the deeper ones from the prefix of the
        // level above. For "M1/A" the length must be 2 + 1 + 1 = 4; a stray trailing blank would
        // pass the text comparison but not this one.
        for (const auto &t : composition)
            QCOMPARE(countOf(c, QStringLiteral("%1 l join %2 where l.\"code_prefix\" <> %3 || '/' || l.\"code\" "
                                               "or char_length(l.\"code_prefix\") <> char_length(%3) + 1 + char_length(l.\"code\")")
                                    .arg(QLatin1String(t[0]), QLatin1String(t[1]), QLatin1String(t[2]))), 0);
        // The inner join above drops a node whose machine does not exist, so such nodes are
        // counted here on their own.
        QCOMPARE(countOf(c, QStringLiteral("LEVEL1 l where not exists (select 1 from MACHINE m where m.ID_MCHN = l.ID_MCHN)")), 0);
        // Other codes: upper case, unique, no "/".
        for (const char *table : {"SKILL", "OPERATOR", "SUPPLIER", "SPP_TYPE", "SPARE_PART", "PART_SUPPLY"}) {
            const QString t = QLatin1String(table);
            QCOMPARE(countOf(c, t + QStringLiteral(" where \"code\" containing '/' or \"code\" <> upper(\"code\")")), 0);
        }
        // The overtime rate may equal the hourly rate but not be lower, and work is never free.
        QCOMPARE(countOf(c, QStringLiteral("OPERATOR where char_length(\"mobile_phone\") <> 10 "
                                           "or \"first_name\" <> upper(\"first_name\") or \"hourly_cost\" <= 0 "
                                           "or \"extra_cost\" < \"hourly_cost\"")), 0);
        QCOMPARE(countOf(c, QStringLiteral("SPARE_PART where ELETMECC not in ('E', 'M') or \"name\" <> upper(\"name\")")), 0);
        // Every work order names an existing machine or part.
        QCOMPARE(countOf(c, QStringLiteral(
                     "WORK_ORDER w where not exists (select 1 from MACHINE m where m.\"code\" = w.\"code_prefix\") "
                     "and not exists (select 1 from LEVEL1 l where l.\"code_prefix\" = w.\"code_prefix\") "
                     "and not exists (select 1 from LEVEL2 l where l.\"code_prefix\" = w.\"code_prefix\") "
                     "and not exists (select 1 from LEVEL3 l where l.\"code_prefix\" = w.\"code_prefix\")")), 0);
    }

    void workOrdersFollowTheRegisterAndTheClosure()
    {
        Connection &c = *db;
        QCOMPARE(countOf(c, QStringLiteral("WORK_ORDER where STATUS not in ('O', 'C') or MACHINE_STATUS not in ('Y', 'H', 'N') "
                                           "or PRIORITY not in ('H', 'M', 'L') or \"short_descr\" <> upper(\"short_descr\")")), 0);
        // "C" exactly when a closure exists; an open work order has zero totals.
        QCOMPARE(countOf(c, QStringLiteral("WORK_ORDER w where (STATUS = 'C') <> exists (select 1 from WO_CLOSURE k where k.ID_WO = w.ID_WO)")), 0);
        // Zero has to be stored, not left null. A null total would slip through "<> 0", which
        // gives null for it, hence the three extra conditions.
        QCOMPARE(countOf(c, QStringLiteral("WORK_ORDER where STATUS = 'O' and (SUPCOST <> 0 or OPECOST <> 0 or SPPCOST <> 0 "
                                           "or SUPCOST is null or OPECOST is null or SPPCOST is null)")), 0);
        // A closed work order's totals are the sums of its booked rows.
        Query totals(c, QStringLiteral(
            "select w.ID_WO, w.SUPCOST, w.OPECOST, w.SPPCOST, "
            "(select coalesce(sum(COST), 0) from SUPPLIER_COST s where s.ID_WO = w.ID_WO), "
            "(select coalesce(sum(COST), 0) from OPERATOR_COST o where o.ID_WO = w.ID_WO), "
            "(select coalesce(sum(COST), 0) from SPARE_PART_COST p where p.ID_WO = w.ID_WO) "
            "from WORK_ORDER w where w.STATUS = 'C'"));
        totals.exec();
        // Counts the rows visited, so that a query without results cannot pass as a success.
        int closed = 0;
        while (totals.next()) {
            ++closed;
            for (int k = 1; k <= 3; ++k) {
                // The query lists the three stored totals first and the three sums after them in
                // the same order, so column k belongs to column k + 3.
                const double stored = totals.value(k).toDouble(), sum = totals.value(k + 3).toDouble();
                // Adding doubles in another order can change the last digits, so a small relative
                // difference is allowed: for a sum of 2500 it is 0.0000025. Below 1 the limit
                // stays at 1e-9, which also covers a sum of 0.
                if (qAbs(stored - sum) > 1e-9 * qMax(1.0, qAbs(sum)))
                    QFAIL(qPrintable(QStringLiteral("work order %1: total %2 is %3, its rows sum to %4")
                                         .arg(totals.value(0).toInt()).arg(k).arg(stored).arg(sum)));
            }
        }
        QVERIFY(closed > 0);

        // Per failed part: one work order after the other, each opened after the previous one
        // was closed, so at most one is open at any time; only the last may be open.
        Query q(c, QStringLiteral("select w.ID_WO, w.\"code_prefix\", w.\"start_date\", w.\"start_time\", w.STATUS, "
                                  "k.\"end_date\", k.\"end_time\" from WORK_ORDER w left join WO_CLOSURE k on k.ID_WO = w.ID_WO "
                                  "order by w.\"code_prefix\", w.\"start_date\", w.\"start_time\", w.ID_WO"));
        q.exec();
        QString previousPrefix;
        bool previousOpen = false;
        Moment previousEnd;
        // The last movement in the store stands for the end of the history, because the end day of
        // an existing plant is not known here.
        const QDate lastDay = scalar(c, QStringLiteral("select max(\"A_date\") from ADD_PICK")).toDate();
        while (q.next()) {
            const QString prefix = q.value(1).toString();
            const Moment start = momentOf(q.value(2), q.value(3));
            const bool open = q.value(4).toString() == QLatin1String("O");
            if (!open) {
                // The end must be later by at least one full minute of the clock, as moments carry
                // no seconds.
                const Moment end = momentOf(q.value(5), q.value(6));
                if (!(end > start))
                    QFAIL(qPrintable(QStringLiteral("work order %1 closes before it starts").arg(q.value(0).toInt())));
            } else if (q.value(2).toDate().daysTo(lastDay) > 20) {
                QFAIL(qPrintable(QStringLiteral("work order %1 is open but not recent").arg(q.value(0).toInt())));
            }
            // The rows are sorted by prefix and then by start, so comparing neighbours is enough.
            // Opening in the very minute the previous order closed is allowed: after an end at
            // minute 630 a start at 630 passes and one at 629 fails.
            if (prefix == previousPrefix && (previousOpen || start < previousEnd))
                QFAIL(qPrintable(QStringLiteral("work order %1 opened on %2 while another was open").arg(q.value(0).toInt()).arg(prefix)));
            previousPrefix = prefix;
            previousOpen = open;
            // An open order leaves the old end in place. That value never decides anything, since
            // the open flag alone already makes a following order on the same prefix fail.
            if (!open)
                previousEnd = momentOf(q.value(5), q.value(6));
        }
    }

    void bookedCostsUseRatesAndTheCurrentPrice()
    {
        Connection &c = *db;
        // Labour: hours at the hourly rate plus overtime at the overtime rate.
        QCOMPARE(countOf(c, QStringLiteral("OPERATOR_COST oc join OPERATOR o on o.ID_OP = oc.ID_OP "
                                           "where abs(oc.COST - (oc.\"hours\" * o.\"hourly_cost\" + oc.\"extra_time\" * o.\"extra_cost\")) > 1e-9 "
                                           "or oc.\"hours\" <= 0 or oc.\"extra_time\" < 0")), 0);
        // Just the sign is checked here; the totals check compares these amounts with the work
        // order.
        QCOMPARE(countOf(c, QStringLiteral("SUPPLIER_COST where COST is null or COST <= 0")), 0);
        // Spare parts: the quantity at the part's price when booked, that is the price of its
        // latest receipt up to the moment the work order was opened.
        std::map<int, std::vector<std::pair<Moment, double>>> receipts;
        // Collects each part's receipts in time order. The search below is a binary search and
        // relies on that order; among receipts of the same minute the one with the highest key
        // comes last and sets the price.
        Query r(c, QStringLiteral("select ID_SPP, \"A_date\", \"time\", PRICE from ADD_PICK where ADDPICK = 'A' "
                                  "order by ID_SPP, \"A_date\", \"time\", ID_ADDPCK"));
        r.exec();
        while (r.next())
            receipts[r.value(0).toInt()].push_back({momentOf(r.value(1), r.value(2)), r.value(3).toDouble()});
        Query b(c, QStringLiteral("select p.ID_SPP, p.ID_WO, p.QUANTITY, p.COST, w.\"start_date\", w.\"start_time\" "
                                  "from SPARE_PART_COST p join WORK_ORDER w on w.ID_WO = p.ID_WO"));
        b.exec();
        int rows = 0;
        while (b.next()) {
            ++rows;
            // A part without receipts gets an empty list here, for which the search returns the
            // beginning, so it is reported like a part booked too early.
            const auto &list = receipts[b.value(0).toInt()];
            const Moment booked = momentOf(b.value(4), b.value(5));
            // Finds the first receipt strictly later than the booking; the one before it gives the
            // price. With receipts at minute 100 for 5.00 and at minute 200 for 6.00, a booking at
            // 150 costs 5.00 and one at 200 costs 6.00.
            auto it = std::upper_bound(list.begin(), list.end(), booked,
                                       [](const Moment &m, const std::pair<Moment, double> &e) { return m < e.first; });
            if (it == list.begin())
                QFAIL(qPrintable(QStringLiteral("part %1 booked on work order %2 before any receipt")
                                     .arg(b.value(0).toInt()).arg(b.value(1).toInt())));
            const double expected = b.value(2).toDouble() * std::prev(it)->second;
            // Compared without a tolerance: the stored cost must be the very product of the
            // quantity and the price read here, for instance 3 * 6.00 = 18.00.
            if (b.value(3).toDouble() != expected || b.value(2).toDouble() <= 0)
                QFAIL(qPrintable(QStringLiteral("part %1 on work order %2 costs %3, expected %4")
                                     .arg(b.value(0).toInt()).arg(b.value(1).toInt()).arg(b.value(3).toDouble()).arg(expected)));
        }
        QVERIFY(rows > 0);
    }

    void stockFollowsTheMovements()
    {
        Connection &c = *db;
        // "A" adds to the stock and carries a price, "P" takes from it and carries none. The
        // replay below relies on this, and on a time being present to order the movements.
        QCOMPARE(countOf(c, QStringLiteral("ADD_PICK where QUANTITY <= 0 or ADDPICK not in ('A', 'P') "
                                           "or (ADDPICK = 'A' and (PRICE is null or PRICE <= 0)) "
                                           "or (ADDPICK = 'P' and PRICE is not null) or \"time\" is null")), 0);
        struct Part { double quantity; QVariant unitCost; };
        std::map<int, Part> parts;
        Query p(c, QStringLiteral("select ID_SPP, \"quantity\", \"unit_cost\" from SPARE_PART"));
        p.exec();
        while (p.next())
            parts[p.value(0).toInt()] = {p.value(1).toDouble(), p.value(2)};
        // Replays the movements part by part in time order; the key decides between movements of
        // the same minute. Receipts of 10 at 4.00 and 5 at 4.50 with a withdrawal of 3 between
        // them must leave a stock of 12 and a unit cost of 4.50.
        Query m(c, QStringLiteral("select ID_SPP, ADDPICK, QUANTITY, PRICE, \"A_date\" from ADD_PICK "
                                  "order by ID_SPP, \"A_date\", \"time\", ID_ADDPCK"));
        m.exec();
        int current = -1;
        double stock = 0;
        QVariant lastPrice;
        // Compares the part just replayed with its stored row. It has to run before the running
        // values are reset for the next part. Before the first part there is nothing to compare,
        // so it reports success.
        auto settle = [&]() {
            if (current < 0)
                return true;
            const Part &part = parts[current];
            return part.quantity == stock && part.unitCost == lastPrice;
        };
        while (m.next()) {
            const int id = m.value(0).toInt();
            if (id != current) {
                if (!settle())
                    QFAIL(qPrintable(QStringLiteral("part %1: stock or price differ from its movements").arg(current)));
                current = id;
                stock = 0;
                lastPrice = QVariant();
            }
            if (m.value(1).toString() == QLatin1String("A")) {
                stock += m.value(2).toDouble();
                lastPrice = m.value(3);
            } else {
                stock -= m.value(2).toDouble();
                // Tested after each withdrawal and not just at the end, as a later receipt would
                // hide a stock that had been negative. It also means that a part's first movement
                // has to be a receipt.
                if (stock < 0)
                    QFAIL(qPrintable(QStringLiteral("part %1 below zero on %2").arg(id).arg(m.value(4).toDate().toString())));
            }
        }
        // The loop settles a part when the next one begins, so the last part is settled here.
        QVERIFY(settle());
        // Parts without any movement keep the stock of a new part.
        QCOMPARE(countOf(c, QStringLiteral("SPARE_PART s where not exists (select 1 from ADD_PICK a where a.ID_SPP = s.ID_SPP) "
                                           "and (s.\"quantity\" <> 0 or s.\"unit_cost\" is not null)")), 0);
    }

    // Preventive maintenance follows its plans: readings add up over replaced counters, every
    // plan's executions come one occurrence after the other, on or after the day each was due
    // (calendar plans: their interval from the execution before), with the costs of their rows
    // and each part taken from the store by a withdrawal of its own. None opened a work order.
    void preventiveFollowsThePlans()
    {
        Connection &c = *db;
        // The number of plans and the summary are known for the small plant alone; the rules
        // further down hold for a plant of any size.
        if (!external) {
            QCOMPARE(countOf(c, QStringLiteral("PM_PLAN")), 50);
            for (const char *table : {"PM_PLAN", "PM_TASK", "PM_READING", "PM_EXECUTION", "PM_EXEC_OPERATOR", "PM_EXEC_TASK",
                                      "PM_EXEC_PART"})
                QCOMPARE(summary.rows.value(QLatin1String(table)), countOf(c, QLatin1String(table)));
            const int executions = countOf(c, QStringLiteral("PM_EXECUTION"));
            QVERIFY2(executions > 300, qPrintable(QString::number(executions)));
            QVERIFY(countOf(c, QStringLiteral("PM_EXEC_PART")) > 0);
            QVERIFY(countOf(c, QStringLiteral("PM_READING where REPLACED = 'S'")) <= 10);
        }
        // The plan sits on its machine or on something below it. The "/" in the comparison
        // matters: without it, a plan for "M10/A" would also match machine "M1".
        QCOMPARE(countOf(c, QStringLiteral("PM_PLAN p where not exists (select 1 from MACHINE m where m.ID_MCHN = p.ID_MCHN "
                                           "and (p.\"code_prefix\" = m.\"code\" or p.\"code_prefix\" starting with m.\"code\" || '/'))")), 0);
        // A plan that is not on the machine itself must name a node of the first level, so deeper
        // nodes are refused.
        QCOMPARE(countOf(c, QStringLiteral("PM_PLAN p where p.\"code_prefix\" containing '/' and not exists "
                                           "(select 1 from LEVEL1 l where l.\"code_prefix\" = p.\"code_prefix\")")), 0);

        {
            Query r(c, QStringLiteral("select ID_MCHN, \"A_date\", \"hours\", \"total_hours\", REPLACED from PM_READING "
                                      "order by ID_MCHN, \"A_date\""));
            r.exec();
            int machine = -1;
            // Empty means that the machine has no earlier reading. It is emptied whenever the next
            // machine begins, so that a counter is never compared with that of another machine.
            std::optional<double> hours;
            double total = 0;
            while (r.next()) {
                if (r.value(0).toInt() != machine) {
                    machine = r.value(0).toInt();
                    hours.reset();
                }
                // The expected total comes from the program's own function, given the reading
                // before and whether the counter was replaced, so the data is held to the rule the
                // program applies.
                const double expected = PreventiveSchedule::totalAfter(hours, total, r.value(2).toDouble(),
                                                                       r.value(4).toString() == QLatin1String("S"));
                if (std::abs(expected - r.value(3).toDouble()) > 0.05)
                    QFAIL(qPrintable(QStringLiteral("machine %1 on %2: total %3, expected %4").arg(machine)
                                         .arg(r.value(1).toDate().toString()).arg(r.value(3).toDouble()).arg(expected)));
                // The end day applies to the plant generated here; an existing one may have been
                // generated up to another day.
                QVERIFY(r.value(1).toDate() < kEndDay || external);
                hours = r.value(2).toDouble();
                // The stored total is carried on, not the expected one. A wrong row is then
                // reported where it occurs, and small rounding differences do not add up from row
                // to row.
                total = r.value(3).toDouble();
            }
        }
        {
            Query e(c, QStringLiteral("select e.ID_PLAN, e.\"occurrence\", e.\"due_date\", e.\"A_date\", p.\"every\", p.\"unit\", "
                                      "p.\"every_hours\", p.\"from_date\" from PM_EXECUTION e join PM_PLAN p on p.ID_PLAN = e.ID_PLAN "
                                      "order by e.ID_PLAN, e.\"occurrence\""));
            e.exec();
            int plan = -1, occurrence = 0;
            QDate previous;
            while (e.next()) {
                if (e.value(0).toInt() != plan) {
                    plan = e.value(0).toInt();
                    occurrence = 0;
                    // Before the first execution the plan's starting day takes the place of the
                    // previous one, so the first due day is counted from there and must lie after
                    // it.
                    previous = e.value(7).toDate();
                }
                const QDate due = e.value(2).toDate(), done = e.value(3).toDate();
                const QString where = QStringLiteral("plan %1, occurrence %2").arg(plan).arg(e.value(1).toInt());
                // Occurrences run 1, 2, 3 within each plan, without gaps or repeats. The counter
                // advances inside this check, so removing the line would also break the ones that
                // follow.
                QVERIFY2(e.value(1).toInt() == ++occurrence, qPrintable(where));
                QVERIFY2(done >= due && due > previous, qPrintable(where));
                // Without an hours interval the plan goes by the calendar, and its due day can be
                // computed exactly. It counts from the day the work was done, not from the day it
                // was due: work due on 1 March but done on 5 March moves the next interval to
                // start on 5 March. For plans by hours just the order of the days is checked.
                if (e.value(6).isNull())
                    QVERIFY2(due == PreventiveSchedule::addInterval(previous, e.value(4).toInt(), e.value(5).toString()),
                             qPrintable(where));
                previous = done;
            }
            // The plan number stays at -1 when there are no executions at all, which would leave
            // the checks in the loop untried.
            QVERIFY(plan > 0);
        }
        // An execution without operators has a null sum and is not counted here; the last check of
        // this test catches it.
        QCOMPARE(countOf(c, QStringLiteral("PM_EXECUTION e where abs(e.OPECOST - (select sum(x.COST) from PM_EXEC_OPERATOR x "
                                           "where x.ID_EXEC = e.ID_EXEC)) > 0.005")), 0);
        // Preventive work is paid at the hourly rate alone, without the overtime part that work
        // orders have.
        QCOMPARE(countOf(c, QStringLiteral("PM_EXEC_OPERATOR x join OPERATOR o on o.ID_OP = x.ID_OP "
                                           "where abs(x.COST - o.\"hourly_cost\" * x.\"hours\") > 0.005")), 0);
        // Unlike operators, parts are optional, so a missing sum counts as 0 and the stored cost
        // has to be 0 as well.
        QCOMPARE(countOf(c, QStringLiteral("PM_EXECUTION e where abs(e.SPPCOST - coalesce((select sum(x.COST) from PM_EXEC_PART x "
                                           "where x.ID_EXEC = e.ID_EXEC), 0)) > 0.005")), 0);
        // The withdrawal must match in part, quantity and day, not merely exist under that key.
        QCOMPARE(countOf(c, QStringLiteral("PM_EXEC_PART x join PM_EXECUTION e on e.ID_EXEC = x.ID_EXEC where not exists "
                                           "(select 1 from ADD_PICK a where a.ID_ADDPCK = x.ID_ADDPCK and a.ID_SPP = x.ID_SPP "
                                           "and a.QUANTITY = x.QUANTITY and a.ADDPICK = 'P' and a.\"A_date\" = e.\"A_date\")")), 0);
        QCOMPARE(countOf(c, QStringLiteral("PM_EXECUTION e where not exists (select 1 from PM_EXEC_OPERATOR x where x.ID_EXEC = e.ID_EXEC) "
                                           "or not exists (select 1 from PM_EXEC_TASK t where t.ID_EXEC = e.ID_EXEC) "
                                           "or e.ID_WO is not null")), 0);
    }

    void closuresRegisterTheUsedParts()
    {
        Connection &c = *db;
        // The failed node of each code, as the closure finds it.
        std::map<QString, std::pair<int, int>> nodes;
        // The position in this array is the level, 0 for machines up to 3 for the deepest nodes.
        // The table list further down uses the same order, so both have to be changed together.
        const char *const sources[] = {"select \"code\", ID_MCHN from MACHINE", "select \"code_prefix\", ID_LV1 from LEVEL1",
                                       "select \"code_prefix\", ID_LV2 from LEVEL2", "select \"code_prefix\", ID_LV3 from LEVEL3"};
        for (int level = 0; level < 4; ++level) {
            Query q(c, QLatin1String(sources[level]));
            q.exec();
            while (q.next())
                nodes.emplace(q.value(0).toString(), std::make_pair(level, q.value(1).toInt()));
        }
        // The key is level, node and part, because node numbers are unique within their own table
        // and may repeat between levels. The value is the largest quantity that a single closed
        // work order used there.
        std::map<std::tuple<int, int, int>, double> used;
        Query u(c, QStringLiteral("select w.\"code_prefix\", p.ID_SPP, p.QUANTITY from SPARE_PART_COST p "
                                  "join WORK_ORDER w on w.ID_WO = p.ID_WO where w.STATUS = 'C'"));
        u.exec();
        while (u.next()) {
            // An unknown code makes at() throw and so fails the test, instead of quietly adding a
            // node that does not exist.
            const auto node = nodes.at(u.value(0).toString());
            // A new entry starts at 0, so the first quantity replaces it. Quantities of 2, 5 and 3
            // on the same node leave 5: the largest is kept, they are not added up.
            double &q = used[std::make_tuple(node.first, node.second, u.value(1).toInt())];
            q = qMax(q, u.value(2).toDouble());
        }
        QVERIFY(!used.empty());
        const char *const tables[][2] = {{"SPP_MCHN", "ID_MCHN"}, {"SPP_LV1", "ID_LV1"}, {"SPP_LV2", "ID_LV2"}, {"SPP_LV3", "ID_LV3"}};
        size_t registered = 0;
        for (int level = 0; level < 4; ++level) {
            Query q(c, QStringLiteral("select %1, ID_SPP, \"quantity\", \"note\" from %2").arg(QLatin1String(tables[level][1]),
                                                                                           QLatin1String(tables[level][0])));
            q.exec();
            while (q.next()) {
                const auto key = std::make_tuple(level, q.value(0).toInt(), q.value(1).toInt());
                const double quantity = q.value(2).toDouble();
                auto it = used.find(key);
                if (it != used.end()) {
                    ++registered;
                    // Never less than the largest quantity used; exactly that for a row the closure created.
                    QVERIFY(quantity >= it->second);
                    // The note tells the two origins apart. A row without one was created by a
                    // closure and holds exactly the largest quantity; a row with one was fitted by
                    // hand and may hold more.
                    if (q.value(3).isNull())
                        QCOMPARE(quantity, it->second);
                } else {
                    // Not used by any closed work order: fitted by hand, with its note.
                    QVERIFY2(!q.value(3).isNull(), tables[level][0]);
                    QVERIFY(quantity > 0);
                }
            }
        }
        // The loop goes through the registered rows and so cannot see a used part that was never
        // registered; comparing the counts finds it.
        QCOMPARE(registered, used.size());
    }

    void usersGetSecretPasswords()
    {
        if (external)
            QSKIP("an existing plant is being checked");
        Connection &c = *db;
        // The clear passwords exist only in the summary, which is why an existing plant cannot be
        // checked here.
        QCOMPARE(summary.accounts.size(), 2);
        for (const SamplePlant::Account &a : summary.accounts) {
            QCOMPARE(a.password.size(), 8);
            Query q(c, QStringLiteral("select PASSWORD, PERMISSION from SYSUSERS where USERNAME = :U"));
            q.bind(QStringLiteral("U"), a.username).exec();
            QVERIFY(q.next());
            // The stored text is verified against the clear password through the program's own
            // function, as a login needs it, rather than compared directly.
            QVERIFY(PasswordHash::verify(q.value(0).toString(), a.password));
            QCOMPARE(q.value(1).toString(), a.permission);
        }
        // The order of the accounts is fixed, the administrator first; the report lines below rely
        // on it.
        QCOMPARE(summary.accounts.at(0).permission, QStringLiteral("A"));
        QCOMPARE(summary.accounts.at(1).permission, QStringLiteral("U"));
        const QStringList report = summary.report();
        // The list is searched for a whole line, so any extra text around the name and password
        // would fail.
        QVERIFY(report.contains(QStringLiteral("Amministratore: ADMIN / ") + summary.accounts.at(0).password));
        QVERIFY(report.contains(QStringLiteral("Utente: UTENTE / ") + summary.accounts.at(1).password));
    }

    void oneSeedGivesOnePlant()
    {
        if (external)
            QSKIP("an existing plant is being checked");
        // Taken from the shared database, which must still hold exactly what was generated at the
        // start.
        const QByteArray first = fingerprint(*db);
        const ConnectionSettings again = TestDatabase::fresh(QStringLiteral("again"));
        const SamplePlant::Summary second = generateInto(again, 7);
        const ConnectionSettings other = TestDatabase::fresh(QStringLiteral("other"));
        // The other seed is the counter-check: a digest that ignored the data, or a generator that
        // ignored its seed, would pass the first comparison but not this one.
        generateInto(other, 8);
        Connection c;
        c.open(again);
        QCOMPARE(fingerprint(c), first);
        QCOMPARE(second.rows, summary.rows);
        // The passwords alone are not derived from the seed.
        QVERIFY(second.accounts.at(0).password != summary.accounts.at(0).password);
        // The same connection object is opened on the second database, so the digest that follows
        // reads the plant of the other seed.
        c.open(other);
        QVERIFY(fingerprint(c) != first);
    }

    void refusesADatabaseThatHoldsAPlant()
    {
        if (external)
            QSKIP("an existing plant is being checked");
        // The shared database is already full, so generating into it again must end in a DbError
        // and not mix two plants.
        QVERIFY_THROWS_EXCEPTION(DbError, SamplePlant::generate(*db, SamplePlant::Small, 7));
    }
};

// Runs without a graphical interface, so no display is needed. The include after it brings in the
// meta-object code, which a Q_OBJECT class defined in a source file needs.
QTEST_GUILESS_MAIN(TestSamplePlant)
#include "tst_sampleplant.moc"
