// Two desks moving stock of the same part at once, on an embedded file (two attachments in one
// process) and, when the test script has started one, on the local Firebird server: the stock
// never goes below zero, no movement is lost or counted twice, a collision is told at once.

#include "app/LongWork.h"
#include "StoreFixture.h"

#include "support/Desk.h"
#include "support/GuiTest.h"
#include "support/MessageRecorder.h"
#include "support/TestDatabase.h"

#include "data/DbError.h"
#include "stores/PartLists.h"
#include "stores/KeyLookupBox.h"
#include "app/CheckedEdit.h"
#include "stores/StockMovement.h"
#include "stores/TADD_PICKDlg.h"
#include "data/Clock.h"

#include <QElapsedTimer>
#include <QRadioButton>
#include <QTest>
#include <memory>

class TestStoresMultiDesk : public QObject {
    Q_OBJECT

    ConnectionSettings settings;
    std::unique_ptr<TDataModule1> deskA, deskB;
    int part = 0, op = 0;

    // A movement as the movements dialog posts it: the part changed by the database and the
    // row posted through the desk's own record set, under one savepoint.
    static StockMovement::Outcome withdraw(TDataModule1 &desk, int part, int op, double quantity)
    {
        RecordSet *set = desk.ZQueryADD_PICK;
        if (!set->isActive())
            set->open();
        set->insert();
        set->setValue(QStringLiteral("ID_SPP"), part);
        set->setValue(QStringLiteral("ID_OP"), op);
        set->setValue(QStringLiteral("A_date"), Clock::today());
        set->setValue(QStringLiteral("QUANTITY"), quantity);
        set->setValue(QStringLiteral("ADDPICK"), QStringLiteral("P"));
        return StockMovement::apply(desk.ZConnection(), StockMovement::Withdrawal, part, quantity, 0,
                                    [set] { set->post(); });
    }
    double committedStock()
    {
        Connection check;
        check.open(settings);
        Query q(check, QStringLiteral("select \"quantity\" from SPARE_PART where ID_SPP = :ID"));
        q.bind(QStringLiteral("ID"), part);
        return q.scalar().toDouble();
    }

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    void initTestCase_data() { TestDatabase::addPlaces(); }
    void init()
    {
        const auto s = TestDatabase::freshForPlace(QStringLiteral("storesdesk"));
        if (!s)
            QSKIP(TestDatabase::NoServer);
        settings = *s;
        deskA = Desk::connect(settings);
        StoreFixture store{deskA->ZConnection(), {}};
        store.basics();
        deskA->commit();
        part = store.ids.value(QStringLiteral("B6204"));   // 10 in stock
        op = store.ids.value(QStringLiteral("OP"));
        deskB = Desk::connect(settings);
    }
    void cleanup()
    {
        if (deskA) {
            StoreFixture store{deskA->ZConnection(), {}};
            QCOMPARE(store.invariantFaults(), QString());
        }
        deskA.reset();
        deskB.reset();
        TestDatabase::dropIfOnServer(settings);
    }

    void twoDesksWithdrawAtOnce()
    {
        QCOMPARE(withdraw(*deskA, part, op, 6), StockMovement::Posted);
        // B meets A's unfinished withdrawal: told at once, nothing of B's written, the row kept.
        QElapsedTimer clock;
        clock.start();
        try {
            withdraw(*deskB, part, op, 6);
            QFAIL("the second desk withdrew from a stock the first one is changing");
        } catch (const DbError &e) {
            QVERIFY2(e.text().startsWith(StockMovement::collisionMessage()), qPrintable(e.text()));
        }
        QVERIFY(clock.elapsed() < 30000);
        QCOMPARE(deskB->ZQueryADD_PICK->state(), RecordSet::Insert);
        QCOMPARE(deskB->ZQueryADD_PICK->asDouble(QStringLiteral("QUANTITY")), 6.0);
        deskA->commit();
        QCOMPARE(committedStock(), 4.0);

        // B posts again: the database now holds 4, so 6 is refused and 4 goes through.
        QCOMPARE(StockMovement::apply(deskB->ZConnection(), StockMovement::Withdrawal, part, 6, 0,
                                      [&] { deskB->ZQueryADD_PICK->post(); }),
                 StockMovement::NotEnoughStock);
        QCOMPARE(deskB->ZQueryADD_PICK->state(), RecordSet::Insert);
        deskB->ZQueryADD_PICK->setValue(QStringLiteral("QUANTITY"), 4.0);
        QCOMPARE(StockMovement::apply(deskB->ZConnection(), StockMovement::Withdrawal, part, 4, 0,
                                      [&] { deskB->ZQueryADD_PICK->post(); }),
                 StockMovement::Posted);
        deskB->commit();
        QCOMPARE(committedStock(), 0.0);
        Query rows(deskA->ZConnection(), QStringLiteral("select count(*), sum(QUANTITY) from ADD_PICK where ADDPICK = 'P'"));
        rows.exec();
        QVERIFY(rows.next());
        QCOMPARE(rows.value(0).toInt(), 2);
        QCOMPARE(rows.value(1).toDouble(), 10.0);
    }

    // The movements window of the second desk withdrawing what the first is withdrawing: the
    // reorder warning comes only once its withdrawal is stored, never before a refusal.
    void reorderWarningOnlyOnceStored()
    {
        MessageRecorder messages;
        TADD_PICKDlg dlg;   // on desk B, the last data module made
        QVERIFY(dlg.prepare());
        QVERIFY(GuiTest::showActive(&dlg));
        QCOMPARE(withdraw(*deskA, part, op, 1), StockMovement::Posted);   // not confirmed yet
        QVERIFY(GuiTest::press(dlg.navigator(), Navigator::Insert));
        QVERIFY(dlg.Tipologia->choose(QStringLiteral("CUSCINETTI")));
        QVERIFY(dlg.Modello->choose(QStringLiteral("CUSCINETTO 6204")));
        GuiTest::toggle(dlg.DBRG1->button(0));   // "Prelievo"
        GuiTest::type(dlg.Quantity, QStringLiteral("7"));   // 10 - 7 leaves 3, under the level of 4
        QVERIFY(dlg.Operator->choose(QStringLiteral("MARIO ROSSI")));
        GuiTest::press(dlg.navigator(), Navigator::Post);
        QCOMPARE(messages.log.size(), 1);
        QVERIFY2(messages.last().startsWith(StockMovement::collisionMessage()), qPrintable(messages.texts().join('|')));
        QCOMPARE(dlg.recordSet()->state(), RecordSet::Insert);

        deskA->commit();   // 9 on the shelf
        messages.clear();
        GuiTest::press(dlg.navigator(), Navigator::Post);
        QCOMPARE(dlg.recordSet()->state(), RecordSet::Browse);
        QCOMPARE(messages.texts(),
                 QStringList{QStringLiteral("Attenzione la quantità prelevata ha reso le scorte sotto il punto di riordino!")});
        deskB->commit();
        QCOMPARE(committedStock(), 2.0);
        dlg.hide();
    }

    // A receipt on one desk and a withdrawal on the other, one after the other's commit: each
    // adds to or takes from what the other left.
    void movementsBuildOnEachOther()
    {
        RecordSet *set = deskA->ZQueryADD_PICK;
        set->open();
        set->insert();
        set->setValue(QStringLiteral("ID_SPP"), part);
        set->setValue(QStringLiteral("ID_OP"), op);
        set->setValue(QStringLiteral("A_date"), Clock::today());
        set->setValue(QStringLiteral("QUANTITY"), 5.0);
        set->setValue(QStringLiteral("ADDPICK"), QStringLiteral("A"));
        set->setValue(QStringLiteral("PRICE"), 8.0);
        QCOMPARE(StockMovement::apply(deskA->ZConnection(), StockMovement::Receipt, part, 5, 8, [set] { set->post(); }),
                 StockMovement::Posted);
        deskA->commit();
        QCOMPARE(withdraw(*deskB, part, op, 15), StockMovement::Posted);
        deskB->commit();
        QCOMPARE(committedStock(), 0.0);
    }

    // The movements dialog reads the catalogue again only when a part changed: another desk's
    // committed receipt shows at the next move, a move with nothing changed reads nothing.
    void partListsFollowOtherDesks()
    {
        PartLists lists(*deskA);
        lists.refreshCatalogue();
        QVERIFY(lists.lastReadCatalogue());
        lists.refreshCatalogue();
        QVERIFY(!lists.lastReadCatalogue());
        RecordSet *set = deskB->ZQueryADD_PICK;
        set->open();
        set->insert();
        set->setValue(QStringLiteral("ID_SPP"), part);
        set->setValue(QStringLiteral("ID_OP"), op);
        set->setValue(QStringLiteral("A_date"), Clock::today());
        set->setValue(QStringLiteral("QUANTITY"), 10.0);
        set->setValue(QStringLiteral("ADDPICK"), QStringLiteral("A"));
        set->setValue(QStringLiteral("PRICE"), 4.0);
        QCOMPARE(StockMovement::apply(deskB->ZConnection(), StockMovement::Receipt, part, 10, 4, [set] { set->post(); }),
                 StockMovement::Posted);
        lists.refreshCatalogue();
        QVERIFY(!lists.lastReadCatalogue());   // not committed: nothing to see yet
        deskB->commit();
        lists.refreshCatalogue();
        QVERIFY(lists.lastReadCatalogue());
        QVERIFY(!lists.lastReadWhole());   // only the part that changed
        RecordSet *parts = deskA->ZQuery_SPARE_PART;
        QVERIFY(parts->locate(QStringLiteral("ID_SPP"), part));
        QCOMPARE(parts->asDouble(QStringLiteral("unit_cost")), 4.0);
        QCOMPARE(parts->asDouble(QStringLiteral("quantity")), 20.0);
        QCOMPARE(parts->asDouble(QStringLiteral("average_cost")), 3.0);   // (10·2 + 10·4) / 20
        // Read again by a dialog's opening: the next check reads once more.
        parts->close();
        parts->open();
        lists.refreshCatalogue();
        QVERIFY(lists.lastReadWhole());
    }

    // The catalogue on one desk holds a part read before another desk's withdrawal: posting an
    // edit of it must not write the old stock back.
    void catalogueEditDoesNotUndoAMovement()
    {
        RecordSet *parts = deskA->ZQuery_SPARE_PART;
        parts->open();
        QVERIFY(parts->locate(QStringLiteral("ID_SPP"), part));
        parts->edit();
        parts->setValue(QStringLiteral("model"), QStringLiteral("NUOVO"));
        QCOMPARE(withdraw(*deskB, part, op, 3), StockMovement::Posted);
        deskB->commit();
        try {
            parts->post();
        } catch (const DbError &) {
            // told: another desk changed the part
        }
        deskA->commit();
        QCOMPARE(committedStock(), 7.0);
    }
};

QTEST_MAIN(TestStoresMultiDesk)
#include "tst_stores_multidesk.moc"
