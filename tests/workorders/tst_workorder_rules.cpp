// The work order rules without any window: what typed numbers and times are accepted, the
// closing moment against the start, closing and reopening with their totals and the registration
// of the used parts, all-or-nothing writing, the booking guard and the one-open-per-part look-up.

#include "WorkOrderFixture.h"

#include "support/TestDatabase.h"

#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "workorders/FailedNode.h"
#include "workorders/OpenWorkOrderRule.h"
#include "workorders/WorkOrderBooking.h"
#include "workorders/WorkOrderClosure.h"
#include "workorders/WorkOrderInput.h"
#include "data/Clock.h"

#include <QTest>
#include <memory>

using namespace WorkOrderFixture;

// Each test function, and each row of a data table, gets its own database and plant from init, so
// keys and counts never carry over from one to the next. The tests call the rule classes directly
// and then read the tables back through the same connection, which also shows them what is not yet
// committed.
class TestWorkOrderRules : public QObject {
    Q_OBJECT

    std::unique_ptr<Connection> c;
    // Holds keys of the database that is open now, so it is filled again whenever init opens
    // another.
    Plant plant;

    // The tail is a table name, with a where clause and its parameters when needed.
    int count(const QString &sqlTail, const QVariantList &params = {})
    {
        return scalar(*c, QStringLiteral("select count(*) from ") + sqlTail, params).toInt();
    }
    // Quantity of a part installed on one node; the callers take a null as "no row". The table and
    // the key column depend on the level and are put into the text because SQL parameters can
    // stand only for values.
    QVariant installed(int level, int node, const QString &part)
    {
        const auto l = FailedNode::Level(level);
        return scalar(*c, QStringLiteral("select \"quantity\" from %1 where ID_SPP = ? and %2 = ?")
                              .arg(FailedNode::installedTableOf(l), FailedNode::keyColumnOf(l)),
                      {plant.id.value(part), node});
    }
    // The cost is written as given, not worked out from the quantity, so the totals tested later
    // depend on the numbers in the test alone.
    void book(int wo, const QString &part, double quantity, double cost)
    {
        exec(*c, QStringLiteral("insert into SPARE_PART_COST (ID_SPP, ID_WO, QUANTITY, COST) values (?, ?, ?, ?)"),
             {plant.id.value(part), wo, quantity, cost});
    }
    // Returns the writing of the closure row as a function, because close runs it as one of its
    // own steps. Only a null QString becomes an SQL null, which makes the insert fail on purpose;
    // an empty but non-null text would be passed on as text. The end is 12:00 of the fixed test
    // day.
    std::function<void()> closureRow(int wo, const QString &result = QStringLiteral("RIPARATO"))
    {
        return [this, wo, result] {
            exec(*c, QStringLiteral("insert into WO_CLOSURE (ID_WO, \"end_date\", \"end_time\", \"result\") "
                                    "values (?, ?, '12:00', ?)"),
                 {wo, Clock::today(), result.isNull() ? QVariant() : QVariant(result)});
        };
    }

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    // Qt Test calls this before every row of a data table too, which is why registration can count
    // the rows of whole tables.
    void init()
    {
        c = std::make_unique<Connection>();
        c->open(TestDatabase::fresh());
        plant = Plant();
        plant.create(*c);
    }
    void cleanup() { c.reset(); }

    void closingMomentAgainstTheStart_data()
    {
        QTest::addColumn<QDate>("endDate");
        QTest::addColumn<QTime>("endTime");
        QTest::addColumn<int>("expected");
        // Must stay the same day as the start set in the test function, where the time is 10:30;
        // the rows then lie one minute before it, exactly on it and one minute after it.
        const QDate start(2024, 3, 5);
        QTest::newRow("day before") << start.addDays(-1) << QTime(23, 0) << int(WorkOrderClosure::EndCheck::DateBeforeStart);
        QTest::newRow("same day, earlier") << start << QTime(10, 29) << int(WorkOrderClosure::EndCheck::TimeBeforeStart);
        QTest::newRow("same day, same time") << start << QTime(10, 30) << int(WorkOrderClosure::EndCheck::Ok);
        QTest::newRow("same day, later") << start << QTime(10, 31) << int(WorkOrderClosure::EndCheck::Ok);
        // The time counts only on the day of the start: 08:00 is earlier than 10:30, but on the
        // next day it is accepted.
        QTest::newRow("next day, earlier time") << start.addDays(1) << QTime(8, 0) << int(WorkOrderClosure::EndCheck::Ok);
    }
    void closingMomentAgainstTheStart()
    {
        QFETCH(QDate, endDate);
        QFETCH(QTime, endTime);
        QFETCH(int, expected);
        WorkOrderClosure::Start start;
        // The start is filled in by hand and marked as found, so checkEnd is tested without a work
        // order in the database.
        start.found = true;
        start.date = QDate(2024, 3, 5);
        start.time = QTime(10, 30);
        QCOMPARE(int(WorkOrderClosure::checkEnd(start, endDate, endTime)), expected);
    }

    // Which node a code names, and what the closure registers there.
    void registration_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("level");              // where the node is (-1: nowhere)
        QTest::addColumn<double>("installedBefore"); // -1: not installed
        QTest::addColumn<double>("used");
        QTest::addColumn<double>("installedAfter");  // -1: no row
        QTest::newRow("machine, new row") << "M1" << 0 << -1.0 << 3.0 << 3.0;
        QTest::newRow("level 1, new row") << "M1/A" << 1 << -1.0 << 2.0 << 2.0;
        QTest::newRow("level 2, new row") << "M1/A/B" << 2 << -1.0 << 2.5 << 2.5;
        QTest::newRow("level 3, new row") << "M1/A/B/C" << 3 << -1.0 << 1.0 << 1.0;
        // The registered quantity is the larger of the two, never their sum: 5 installed and 2
        // used stay 5, and in the next row 2 installed and 7 used become 7, not 9.
        QTest::newRow("5 stays 5") << "M1/A/B" << 2 << 5.0 << 2.0 << 5.0;
        QTest::newRow("2 becomes 7") << "M1/A/B" << 2 << 2.0 << 7.0 << 7.0;
        // A booking of 0 pieces must not create an installed row with quantity 0.
        QTest::newRow("quantity 0, not installed") << "M1/A/B" << 2 << -1.0 << 0.0 << -1.0;
        QTest::newRow("no such node") << "M9/Z" << -1 << -1.0 << 4.0 << -1.0;
        // A code far longer than those of the plant must be answered with "no node", not with a
        // database error.
        QTest::newRow("long code, no node") << "M1/A/B/C/UNCODICEMOLTOLUNGO" << -1 << -1.0 << 4.0 << -1.0;
    }
    void registration()
    {
        QFETCH(QString, code);
        QFETCH(int, level);
        QFETCH(double, installedBefore);
        QFETCH(double, used);
        QFETCH(double, installedAfter);
        // Indexed by level: 0 is the machine and 1 to 3 are the levels below it, in the order of
        // FailedNode::Level.
        const QString nodes[] = {"M1", "A", "B", "C"};
        const FailedNode node = FailedNode::find(*c, code);
        QCOMPARE(int(node.level), level);
        const int wo = addWorkOrder(*c, code, QDate(2024, 3, 5), QTime(10, 30), "O", plant.id["ROSSI"]);
        book(wo, "CUSCINETTO 6204", used, used * 10);
        // -1 stands for "no row", so only the rows with 5 and 2 put a part on the node beforehand.
        // This comes before the closing, which compares with what it finds.
        if (installedBefore >= 0)
            exec(*c, QStringLiteral("insert into %1 (\"quantity\", ID_SPP, %2) values (?, ?, ?)")
                         .arg(node.installedTable(), node.keyColumn()),
                 {installedBefore, plant.id["CUSCINETTO 6204"], node.id});
        WorkOrderClosure closure(*c);
        closure.close(wo, closureRow(wo));
        // A code without a node still closes without an error, and none of the four tables gets a
        // row. The return also keeps level -1 from being used as an index below.
        if (level < 0) {
            for (int l = 0; l < 4; ++l)
                QCOMPARE(count(FailedNode::installedTableOf(FailedNode::Level(l))), 0);
            return;
        }
        QCOMPARE(node.id, plant.id[nodes[level]]);
        const QVariant after = installed(level, node.id, "CUSCINETTO 6204");
        // Turns a missing row back into the -1 of the data table, so that it cannot be confused
        // with a registered quantity of 0.
        QCOMPARE(after.isNull() ? -1.0 : after.toDouble(), installedAfter);
        int rows = 0;
        for (int l = 0; l < 4; ++l)
            rows += count(FailedNode::installedTableOf(FailedNode::Level(l)));
        QCOMPARE(rows, installedAfter < 0 ? 0 : 1);   // only the failed node's table
    }

    // Two parts on a level-2 part, neither installed there: both registered with their quantity.
    // A second closure of the same work order registers nothing new.
    void everyUsedPartRegistered()
    {
        const int wo = addWorkOrder(*c, "M1/A/B", QDate(2024, 3, 5), QTime(10, 30), "O", plant.id["ROSSI"]);
        book(wo, "CUSCINETTO 6204", 2, 20);
        book(wo, "CUSCINETTO 6305", 3, 12);
        WorkOrderClosure closure(*c);
        QCOMPARE(closure.registerUsedParts(wo, "M1/A/B"), 2);
        QCOMPARE(installed(2, plant.id["B"], "CUSCINETTO 6204").toDouble(), 2.0);
        QCOMPARE(installed(2, plant.id["B"], "CUSCINETTO 6305").toDouble(), 3.0);
        // The quantities are already 2 and 3, so the second call finds nothing to raise and
        // returns 0. The count of two rows after it shows that no part was entered twice.
        QCOMPARE(closure.registerUsedParts(wo, "M1/A/B"), 0);
        QCOMPARE(count("SPP_LV2"), 2);
    }

    void closingWritesTotalsStatusAndClosure()
    {
        const int wo = addWorkOrder(*c, "M1", QDate(2024, 3, 5), QTime(10, 30), "O", plant.id["ROSSI"]);
        // A second open order with a booking of its own: its 10 must stay out of the totals and
        // its status must stay O.
        const int other = addWorkOrder(*c, "M2", QDate(2024, 3, 5), QTime(10, 30), "O", plant.id["ROSSI"]);
        book(wo, "CUSCINETTO 6204", 2.5, 25);
        book(wo, "GUARNIZIONE OR", 1, 2);
        book(other, "GUARNIZIONE OR", 5, 10);
        // 8 hours at 20 and 2 overtime hours at 30 make 160 + 60 = 220.
        exec(*c, "insert into OPERATOR_COST (ID_WO, ID_OP, \"hours\", \"extra_time\", COST) values (?, ?, 8, 2, 220)",
             {wo, plant.id["ROSSI"]});
        exec(*c, "insert into SUPPLIER_COST (ID_SUP, ID_WO, COST) values (?, ?, 100)", {plant.id["ALFA SRL"], wo});
        exec(*c, "insert into SUPPLIER_COST (ID_SUP, ID_WO, COST) values (?, ?, null)", {plant.id["BETA SPA"], wo});
        // Read before the closing: 7 + 3 + 50 = 60, and it must still be 60 although the order
        // used 3.5 pieces.
        const double stock = scalar(*c, "select sum(\"quantity\") from SPARE_PART").toDouble();

        WorkOrderClosure closure(*c);
        const WorkOrderClosure::Totals t = closure.close(wo, closureRow(wo));
        // 25 for the bearings and 2 for the gasket.
        QCOMPARE(t.spareParts, 27.0);
        QCOMPARE(t.labour, 220.0);
        QCOMPARE(t.suppliers, 100.0);   // the row without a cost is skipped
        // The totals are checked twice, as returned by close and as stored in the row, because the
        // two could differ.
        Query q(*c, "select STATUS, SPPCOST, OPECOST, SUPCOST from WORK_ORDER where ID_WO = ?");
        q.bind(0, wo).exec();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("C"));
        QCOMPARE(q.value(1).toDouble(), 27.0);
        QCOMPARE(q.value(2).toDouble(), 220.0);
        QCOMPARE(q.value(3).toDouble(), 100.0);
        QCOMPARE(count("WO_CLOSURE where ID_WO = ?", {wo}), 1);
        QCOMPARE(scalar(*c, "select STATUS from WORK_ORDER where ID_WO = ?", {other}).toString(), QStringLiteral("O"));
        // The store is not touched.
        QCOMPARE(scalar(*c, "select sum(\"quantity\") from SPARE_PART").toDouble(), stock);

        // A work order without bookings closes with zero totals and registers nothing.
        const int bare = addWorkOrder(*c, "M2", QDate(2024, 3, 5), QTime(10, 30), "O", plant.id["ROSSI"]);
        const WorkOrderClosure::Totals none = closure.close(bare, closureRow(bare));
        QCOMPARE(none.spareParts + none.labour + none.suppliers, 0.0);
        // Counted for M2 alone, since the closure above has already registered two parts on M1.
        QCOMPARE(count("SPP_MCHN where ID_MCHN = ?", {plant.id["M2"]}), 0);
        QCOMPARE(scalar(*c, "select STATUS from WORK_ORDER where ID_WO = ?", {bare}).toString(), QStringLiteral("C"));
    }

    // The closure row cannot be written: nothing of the closure stays in the transaction.
    void failedClosureRowUndoesEverything()
    {
        const int wo = addWorkOrder(*c, "M1/A/B", QDate(2024, 3, 5), QTime(10, 30), "O", plant.id["ROSSI"]);
        book(wo, "CUSCINETTO 6204", 2, 20);
        WorkOrderClosure closure(*c);
        QVERIFY_THROWS_EXCEPTION(DbError, closure.close(wo, closureRow(wo, QString())));   // result is required
        // These reads run in the transaction of the failed attempt, so a status, a total or an
        // installed part left half done would show up here.
        QCOMPARE(scalar(*c, "select STATUS from WORK_ORDER where ID_WO = ?", {wo}).toString(), QStringLiteral("O"));
        QCOMPARE(scalar(*c, "select SPPCOST from WORK_ORDER where ID_WO = ?", {wo}).toDouble(), 0.0);
        QCOMPARE(count("SPP_LV2"), 0);
        QCOMPARE(count("WO_CLOSURE"), 0);
        // The transaction goes on: the next closure works and commits.
        closure.close(wo, closureRow(wo));
        c->commit();
        // One row also proves that the undo went back only to the start of the closure: the
        // booking made before it was still there to be registered.
        QCOMPARE(count("SPP_LV2"), 1);
    }

    // Reopening sets the status back to O and the totals to 0, and runs the deletion of the
    // closure row passed to it. Bookings and installed parts are left alone, so the order can be
    // closed again with the same parts.
    void reopeningZeroesTotalsAndKeepsTheRest()
    {
        const int wo = addWorkOrder(*c, "M1/A", QDate(2024, 3, 5), QTime(10, 30), "O", plant.id["ROSSI"]);
        book(wo, "CUSCINETTO 6204", 2, 20);
        WorkOrderClosure closure(*c);
        closure.close(wo, closureRow(wo));
        // A failed deletion leaves it closed.
        QVERIFY_THROWS_EXCEPTION(DbError, closure.reopen(wo, [] { throw DbError(QStringLiteral("no")); }));
        QCOMPARE(scalar(*c, "select STATUS from WORK_ORDER where ID_WO = ?", {wo}).toString(), QStringLiteral("C"));
        // 2 pieces at 10: the total written by the closing survives the failed reopening.
        QCOMPARE(scalar(*c, "select SPPCOST from WORK_ORDER where ID_WO = ?", {wo}).toDouble(), 20.0);

        closure.reopen(wo, [this, wo] { exec(*c, "delete from WO_CLOSURE where ID_WO = ?", {wo}); });
        Query q(*c, "select STATUS, SPPCOST, OPECOST, SUPCOST from WORK_ORDER where ID_WO = ?");
        q.bind(0, wo).exec();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("O"));
        QCOMPARE(q.value(1).toDouble() + q.value(2).toDouble() + q.value(3).toDouble(), 0.0);
        QCOMPARE(count("WO_CLOSURE"), 0);
        QCOMPARE(count("SPARE_PART_COST where ID_WO = ?", {wo}), 1);
        // Reopening does not take the part off the node, so the 2 registered by the closing
        // remain.
        QCOMPARE(installed(1, plant.id["A"], "CUSCINETTO 6204").toDouble(), 2.0);
    }

    void bookingGuard()
    {
        const int open = addWorkOrder(*c, "M1", QDate(2024, 3, 5), QTime(10, 30), "O", plant.id["ROSSI"]);
        const int closed = addWorkOrder(*c, "M2", QDate(2024, 3, 5), QTime(10, 30), "C", plant.id["ROSSI"]);
        // Must not throw: the order is open. An exception here would fail the test.
        WorkOrderBooking::holdOpenWorkOrder(*c, open);
        try {
            WorkOrderBooking::holdOpenWorkOrder(*c, closed);
            // QFAIL records the failure and returns from the test function; it throws nothing, so
            // the handler below cannot swallow it.
            QFAIL("a booking on a closed work order passed");
        } catch (const DbError &e) {
            QCOMPARE(e.text(), WorkOrderBooking::closedMessage());
        }
        try {
            // This database holds two work orders, so the key exists nowhere. The message must
            // differ from the one for a closed order, because the user is told another reason.
            WorkOrderBooking::holdOpenWorkOrder(*c, 999999);
            QFAIL("a booking on a missing work order passed");
        } catch (const DbError &e) {
            QVERIFY(e.text().contains(QStringLiteral("non esiste più")));
        }
        // A booking is looked up by work order and operator together: the row added below makes it
        // true for the open order, while the same operator stays unbooked on the closed one.
        QVERIFY(!WorkOrderBooking::isBooked(*c, WorkOrderBooking::Labour, open, plant.id["ROSSI"]));
        exec(*c, "insert into OPERATOR_COST (ID_WO, ID_OP, \"hours\", \"extra_time\", COST) values (?, ?, 1, 0, 20)",
             {open, plant.id["ROSSI"]});
        QVERIFY(WorkOrderBooking::isBooked(*c, WorkOrderBooking::Labour, open, plant.id["ROSSI"]));
        QVERIFY(!WorkOrderBooking::isBooked(*c, WorkOrderBooking::Labour, closed, plant.id["ROSSI"]));
        // Quantity by unit cost, then normal hours and overtime each at its own rate: 2.5 x 10 =
        // 25, 8 x 20 + 2 x 30 = 220 and 3 x 20 = 60.
        QCOMPARE(WorkOrderBooking::sparePartCost(2.5, 10.0), 25.0);
        QCOMPARE(WorkOrderBooking::labourCost(8, 2, 20.0, 30.0), 220.0);
        QCOMPARE(WorkOrderBooking::labourCost(3, 0, 20.0, 30.0), 60.0);
    }

    void oneOpenPerPart()
    {
        const int closed = addWorkOrder(*c, "M1/A", QDate(2024, 3, 5), QTime(10, 30), "C", plant.id["ROSSI"]);
        // A null key means that no order is left out of the search, as for one not yet saved. The
        // only order on M1/A is closed, and a closed one does not count.
        QVERIFY(!OpenWorkOrderRule::anotherIsOpen(*c, "M1/A", QVariant()));
        const int open = addWorkOrder(*c, "M1/A", QDate(2024, 3, 6), QTime(10, 30), "O", plant.id["ROSSI"]);
        QVERIFY(OpenWorkOrderRule::anotherIsOpen(*c, "M1/A", QVariant()));
        // The key given is the order being edited, which is left out; otherwise an open order
        // would block itself.
        QVERIFY(!OpenWorkOrderRule::anotherIsOpen(*c, "M1/A", open));       // itself
        QVERIFY(OpenWorkOrderRule::anotherIsOpen(*c, "M1/A", closed));      // the closed one edited
        QVERIFY(!OpenWorkOrderRule::anotherIsOpen(*c, "M1", QVariant()));   // the machine is another code
        QVERIFY(!OpenWorkOrderRule::anotherIsOpen(*c, "M1/A%", QVariant())); // no wildcards
        OpenWorkOrderRule::holdFailedPart(*c, "M1/A");                      // our own row: no collision
        // A code that matches no part has nothing to hold and must pass without an exception.
        OpenWorkOrderRule::holdFailedPart(*c, "NOWHERE");
    }
};

// Runs with a QCoreApplication, so no widget can be created: of the fixture, only the helpers that
// write to the database can be used here.
QTEST_GUILESS_MAIN(TestWorkOrderRules)
#include "tst_workorder_rules.moc"
