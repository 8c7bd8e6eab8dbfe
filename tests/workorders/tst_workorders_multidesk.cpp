// Two desks on one work order, on an embedded file (two attachments in one process) and, when the
// test script has started one, on the local Firebird server: a booking and a closure never leave
// a closed work order whose totals differ from its cost rows, whichever comes first; two desks
// never both open a work order for one part; nothing typed is lost on a refusal.

#include "WorkOrderFixture.h"

#include "support/Desk.h"
#include "support/FreezingRelay.h"
#include "support/MessageRecorder.h"
#include "support/ProgressAnswer.h"
#include "support/TestDatabase.h"

#include "app/LongWork.h"
#include "app/RecordGrid.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "workorders/OpenWorkOrderRule.h"
#include "workorders/TWODetailDlg.h"
#include "workorders/TWOdlg.h"
#include "workorders/WorkOrderBooking.h"
#include "workorders/WorkOrderClosure.h"
#include "data/Clock.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <memory>

using namespace WorkOrderFixture;

namespace {

// One desk with its register and details.
struct WorkOrderDesk : Desk {
    std::unique_ptr<TWODetailDlg> details;
    std::unique_ptr<TWOdlg> reg;

    explicit WorkOrderDesk(const ConnectionSettings &settings) : Desk(settings)
    {
        details = std::make_unique<TWODetailDlg>(nullptr, dm.get());
        reg = std::make_unique<TWOdlg>(nullptr, dm.get());
        reg->setDetails(details.get());
    }
    bool openDetails(int wo)
    {
        if (!details->prepareFor(wo))
            return false;
        details->show();
        return true;
    }
};

// A new work order typed into the register, up to its post: on M2, by MARIO ROSSI.
void typeWorkOrder(TWOdlg &reg)
{
    QVERIFY(GuiTest::press(reg.DBNavigator1, Navigator::Insert));
    GuiTest::type(reg.DBEditShortDescr, "perdita olio");
    GuiTest::retype(reg.DBtime, "10:00");
    QVERIFY(reg.DBLookupComboBoxOP->choose("MARIO ROSSI"));
    GuiTest::toggle(reg.RadioGroupMachine->button(0));
    GuiTest::toggle(reg.RadioGroupPriority->button(2));
    reg.SetFailedPart("M2");
}

} // namespace

class TestWorkOrdersMultiDesk : public QObject {
    Q_OBJECT

    ConnectionSettings settings;
    std::unique_ptr<WorkOrderDesk> a, b;
    std::unique_ptr<MessageRecorder> messages;
    Plant plant;
    int workOrder = 0;

    QVariant committed(const QString &sql, const QVariantList &params = {}) { return Sql::committed(settings, sql, params); }
    // Every closed work order's totals are the sums of its cost rows, as committed.
    int closedWithWrongTotals()
    {
        return committed("select count(*) from WORK_ORDER w where w.STATUS = 'C' and ("
                         "w.SUPCOST <> (select coalesce(sum(COST), 0) from SUPPLIER_COST s where s.ID_WO = w.ID_WO) or "
                         "w.OPECOST <> (select coalesce(sum(COST), 0) from OPERATOR_COST o where o.ID_WO = w.ID_WO) or "
                         "w.SPPCOST <> (select coalesce(sum(COST), 0) from SPARE_PART_COST p where p.ID_WO = w.ID_WO))")
            .toInt();
    }
    QString shown() const { return messages->texts().join(QStringLiteral(" | ")); }

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    void initTestCase_data() { TestDatabase::addPlaces(); }
    void init()
    {
        const auto s = TestDatabase::freshForPlace(QStringLiteral("wo_multidesk"));
        if (!s)
            QSKIP(TestDatabase::NoServer);
        settings = *s;
        messages = std::make_unique<MessageRecorder>();
        a = std::make_unique<WorkOrderDesk>(settings);
        b = std::make_unique<WorkOrderDesk>(settings);
        plant = Plant();
        plant.create(a->dm->ZConnection());
        workOrder = addWorkOrder(a->dm->ZConnection(), "M1/A", Clock::today().addDays(-1), QTime(9, 0), "O",
                                 plant.id["ROSSI"]);
        a->dm->commit();
    }
    void cleanup()
    {
        a.reset();
        b.reset();
        messages.reset();
        TestDatabase::dropIfOnServer(settings);
    }

    // A books and has not committed: B's closure fails at once with one clear sentence and
    // writes nothing; once A has committed, B closes with A's booking in the totals.
    void unfinishedBookingStopsAClosure()
    {
        QVERIFY(a->openDetails(workOrder));
        QVERIFY2(bookPart(*a->details, "CUSCINETTI", "CUSCINETTO 6204", "2"), qPrintable(shown()));
        QVERIFY(b->openDetails(workOrder));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!closeWorkOrder(*b->details, Clock::today(), "12:00", "FATTO"));
        QVERIFY(clock.elapsed() < 20000);   // no wait for the other desk
        QCOMPARE(messages->lastKind(), Messages::Error);
        QCOMPARE(messages->last(), WorkOrderClosure::busyMessage());   // one sentence, no English under it
        QCOMPARE(b->dm->ZQueryWO_CL->state(), RecordSet::Insert);
        QCOMPARE(b->details->DBresult->text(), QStringLiteral("FATTO"));
        QCOMPARE(scalar(b->dm->ZConnection(), "select STATUS from WORK_ORDER where ID_WO = ?", {workOrder}).toString(),
                 QStringLiteral("O"));

        a->dm->commit();
        messages->clear();
        GuiTest::press(b->details->DBNavigator4, Navigator::Post);
        QVERIFY2(b->dm->ZQueryWO_CL->state() == RecordSet::Browse, qPrintable(shown()));
        b->dm->commit();
        QCOMPARE(committed("select SPPCOST from WORK_ORDER where ID_WO = ?", {workOrder}).toDouble(), 20.0);
        QCOMPARE(closedWithWrongTotals(), 0);
    }

    // A closes and has not committed: B's booking is refused with a clear message and stays
    // typed; after A's commit it is refused as a booking on a closed work order. The totals
    // stay the sums of the rows.
    void closureElsewhereRefusesBookings()
    {
        QVERIFY(b->openDetails(workOrder));   // opened while the work order was open
        QVERIFY(a->openDetails(workOrder));
        QVERIFY2(bookSupplier(*a->details, "ALFA SRL", "100"), qPrintable(shown()));
        QVERIFY2(closeWorkOrder(*a->details, Clock::today(), "12:00", "FATTO"), qPrintable(shown()));

        QVERIFY(!bookLabour(*b->details, "MARIO ROSSI", "8", "2"));
        QCOMPARE(messages->lastKind(), Messages::Error);
        QVERIFY2(messages->last().startsWith(WorkOrderBooking::busyMessage()), qPrintable(shown()));
        QCOMPARE(b->dm->ZQueryOPE_C->state(), RecordSet::Insert);
        QCOMPARE(b->details->DBEdit4->text(), QStringLiteral("8"));

        a->dm->commit();
        GuiTest::press(b->details->DBNavigator2, Navigator::Post);
        QCOMPARE(messages->last(), WorkOrderBooking::closedMessage());
        QCOMPARE(b->dm->ZQueryOPE_C->state(), RecordSet::Insert);
        QVERIFY(GuiTest::press(b->details->DBNavigator2, Navigator::Cancel));
        b->dm->commit();
        QCOMPARE(committed("select count(*) from OPERATOR_COST").toInt(), 0);
        QCOMPARE(committed("select SUPCOST from WORK_ORDER where ID_WO = ?", {workOrder}).toDouble(), 100.0);
        QCOMPARE(closedWithWrongTotals(), 0);
    }

    // Two desks close the same work order: the one that comes second is told at its first
    // "Conferma", keeps what it typed and writes nothing: that the work order is being closed
    // elsewhere while the first has not committed, that another desk closed it once it has.
    void twoDesksCloseOneWorkOrder_data()
    {
        QTest::addColumn<bool>("firstCommitted");
        QTest::newRow("the first desk has committed") << true;
        QTest::newRow("the first desk has not committed yet") << false;
    }
    void twoDesksCloseOneWorkOrder()
    {
        QFETCH(bool, firstCommitted);
        QVERIFY(a->openDetails(workOrder));
        QVERIFY(b->openDetails(workOrder));
        QVERIFY2(closeWorkOrder(*a->details, Clock::today(), "12:00", "FATTO"), qPrintable(shown()));
        if (firstCommitted)
            a->dm->commit();
        QVERIFY(!closeWorkOrder(*b->details, Clock::today(), "13:00", "RIPARATO"));
        QCOMPARE(messages->log.size(), 1);
        if (firstCommitted)
            QCOMPARE(messages->last(), WorkOrderClosure::closedElsewhereMessage());
        else
            QVERIFY2(messages->last().startsWith(WorkOrderClosure::busyMessage()), qPrintable(shown()));
        QCOMPARE(b->dm->ZQueryWO_CL->state(), RecordSet::Insert);
        QCOMPARE(b->details->DBresult->text(), QStringLiteral("RIPARATO"));
        if (!firstCommitted) {
            // Once the first desk has committed, the next "Conferma" says who closed it.
            a->dm->commit();
            messages->clear();
            GuiTest::press(b->details->DBNavigator4, Navigator::Post);
            QCOMPARE(messages->texts(), QStringList{WorkOrderClosure::closedElsewhereMessage()});
            QCOMPARE(b->dm->ZQueryWO_CL->state(), RecordSet::Insert);
        }
        b->dm->commit();   // B's part of the work: nothing of the closure
        QCOMPARE(committed("select \"result\" from WO_CLOSURE where ID_WO = ?", {workOrder}).toString(),
                 QStringLiteral("FATTO"));
        QCOMPARE(closedWithWrongTotals(), 0);
    }

    // Two desks post a work order for the same part: the second is told at once, and after the
    // first commits it finds the open one.
    void onePartOneOpenWorkOrder()
    {
        for (WorkOrderDesk *d : {a.get(), b.get()}) {
            QVERIFY(d->reg->prepare());
            d->reg->show();
            QVERIFY(GuiTest::press(d->reg->DBNavigator1, Navigator::Insert));
            GuiTest::type(d->reg->DBEditShortDescr, "rumore");
            GuiTest::retype(d->reg->DBtime, "10:00");
            QVERIFY(d->reg->DBLookupComboBoxOP->choose("MARIO ROSSI"));
            GuiTest::toggle(d->reg->RadioGroupMachine->button(0));
            GuiTest::toggle(d->reg->RadioGroupPriority->button(2));
            d->reg->SetFailedPart("M2");
        }
        GuiTest::press(a->reg->DBNavigator1, Navigator::Post);
        QVERIFY2(a->dm->ZQuery_WORK_ORDER->state() == RecordSet::Browse, qPrintable(shown()));
        GuiTest::press(b->reg->DBNavigator1, Navigator::Post);
        QCOMPARE(b->dm->ZQuery_WORK_ORDER->state(), RecordSet::Insert);
        QVERIFY2(messages->last().startsWith(OpenWorkOrderRule::busyMessage()), qPrintable(shown()));
        a->dm->commit();
        GuiTest::press(b->reg->DBNavigator1, Navigator::Post);
        QCOMPARE(messages->last(), QStringLiteral("Esiste già un Modulo di Guasto aperto per questa parte guastata!"));
        QCOMPARE(b->dm->ZQuery_WORK_ORDER->state(), RecordSet::Insert);
        b->dm->rollback();
        QCOMPARE(committed("select count(*) from WORK_ORDER where \"code_prefix\" = 'M2' and STATUS = 'O'").toInt(), 1);
    }

    // Another desk deleted the work order the register stands on: "DETTAGLI" says so and opens
    // nothing, never the details of the work order that took its place in the list.
    void detailsOfAWorkOrderDeletedElsewhere()
    {
        const int next = addWorkOrder(a->dm->ZConnection(), "M2", Clock::today().addDays(-1), QTime(10, 0), "O",
                                      plant.id["ROSSI"]);
        a->dm->commit();
        int opened = 0;
        b->reg->setDetailsRunner([&opened](TWODetailDlg &, int id) {
            opened = id;
            return false;
        });
        QVERIFY(b->reg->prepare());
        b->reg->show();
        QVERIFY(b->dm->ZQuery_WORK_ORDER->locate(QStringLiteral("ID_WO"), workOrder));
        exec(a->dm->ZConnection(), "delete from WORK_ORDER where ID_WO = ?", {workOrder});
        a->dm->commit();
        QTest::mouseClick(b->reg->DetailBtn, Qt::LeftButton);
        QCOMPARE(opened, 0);
        QCOMPARE(messages->texts(), QStringList{EditorDialog::rowGoneMessage()});
        // The list as it is now; the work order that is there opens.
        QCOMPARE(b->dm->ZQuery_WORK_ORDER->recordCount(), 1);
        QTest::mouseClick(b->reg->DetailBtn, Qt::LeftButton);
        QCOMPARE(opened, next);
    }

    // Reopening keeps one open work order per part: while another desk is writing a work order
    // for the part, and once that one is committed (named in the refusal), deleting the closure
    // of an older one is refused and changes nothing.
    void reopeningKeepsOneOpenPerPart()
    {
        const int old = addWorkOrder(a->dm->ZConnection(), "M2", Clock::today().addDays(-3), QTime(9, 0), "C",
                                     plant.id["ROSSI"]);
        addClosure(a->dm->ZConnection(), old, Clock::today().addDays(-2), QTime(12, 0));
        a->dm->commit();
        WorkOrderDesk &writer = *b;
        QVERIFY(writer.reg->prepare());
        writer.reg->show();
        QVERIFY(GuiTest::press(writer.reg->DBNavigator1, Navigator::Insert));
        GuiTest::type(writer.reg->DBEditShortDescr, "vibrazioni");
        GuiTest::retype(writer.reg->DBtime, "10:00");
        QVERIFY(writer.reg->DBLookupComboBoxOP->choose("MARIO ROSSI"));
        GuiTest::toggle(writer.reg->RadioGroupMachine->button(0));
        GuiTest::toggle(writer.reg->RadioGroupPriority->button(2));
        writer.reg->SetFailedPart("M2");
        GuiTest::press(writer.reg->DBNavigator1, Navigator::Post);
        QVERIFY2(writer.dm->ZQuery_WORK_ORDER->state() == RecordSet::Browse, qPrintable(shown()));
        const int fresh = writer.dm->ZQuery_WORK_ORDER->asInt(QStringLiteral("ID_WO"));

        QVERIFY(a->openDetails(old));
        auto reopen = [this] {
            messages->clear();
            messages->answers.enqueue(true);
            GuiTest::press(a->details->DBNavigator4, Navigator::Delete);
        };
        auto unchanged = [this, old] {
            QCOMPARE(scalar(a->dm->ZConnection(), "select STATUS from WORK_ORDER where ID_WO = ?", {old}).toString(),
                     QStringLiteral("C"));
            QCOMPARE(scalar(a->dm->ZConnection(), "select count(*) from WO_CLOSURE where ID_WO = ?", {old}).toInt(), 1);
            QCOMPARE(a->dm->ZQueryWO_CL->recordCount(), 1);
        };
        reopen();
        QCOMPARE(messages->lastKind(), Messages::Error);
        QVERIFY2(messages->last().startsWith(OpenWorkOrderRule::busyMessage()), qPrintable(shown()));
        unchanged();

        writer.dm->commit();
        reopen();
        QCOMPARE(messages->lastKind(), Messages::Error);
        QVERIFY2(messages->last().contains(QStringLiteral("n° %1 ").arg(fresh))
                     && messages->last().contains(QStringLiteral("VIBRAZIONI"))
                     && messages->last().startsWith(QStringLiteral("Impossibile riaprire il Modulo di Guasto: la parte "
                                                                   "guastata M2")),
                 qPrintable(shown()));
        unchanged();
        a->dm->commit();
        QCOMPARE(committed("select count(*) from WORK_ORDER where \"code_prefix\" = 'M2' and STATUS = 'O'").toInt(), 1);
        QCOMPARE(committed("select count(*) from WO_CLOSURE where ID_WO = ?", {old}).toInt(), 1);
    }

    // While a desk has posted a work order and not committed, another desk edits the failed
    // machine and its part in the location editor: the part is held, the assets are not.
    void heldPartLeavesTheAssetEditable()
    {
        QVERIFY(a->reg->prepare());
        a->reg->show();
        QVERIFY(GuiTest::press(a->reg->DBNavigator1, Navigator::Insert));
        GuiTest::type(a->reg->DBEditShortDescr, "perdita olio");
        GuiTest::retype(a->reg->DBtime, "10:00");
        QVERIFY(a->reg->DBLookupComboBoxOP->choose("MARIO ROSSI"));
        GuiTest::toggle(a->reg->RadioGroupMachine->button(0));
        GuiTest::toggle(a->reg->RadioGroupPriority->button(2));
        a->reg->SetFailedPart("M2");
        GuiTest::press(a->reg->DBNavigator1, Navigator::Post);
        QVERIFY2(a->dm->ZQuery_WORK_ORDER->state() == RecordSet::Browse, qPrintable(shown()));
        OpenWorkOrderRule::holdFailedPart(a->dm->ZConnection(), "M1/A");   // a reopening under way

        // The location editor's writes: the machine's and the level-1 part's rows.
        RecordSet *machines = b->dm->ZQuery_Machine;
        machines->open();
        QVERIFY(machines->locate(QStringLiteral("code"), QStringLiteral("M2")));
        machines->edit();
        machines->setValue(QStringLiteral("name"), QStringLiteral("TORNIO CNC"));
        machines->post();
        exec(b->dm->ZConnection(), "update LEVEL1 set \"name\" = 'GRUPPO A' where ID_LV1 = ?", {plant.id["A"]});
        b->dm->commit();
        QCOMPARE(committed("select \"name\" from MACHINE where \"code\" = 'M2'").toString(), QStringLiteral("TORNIO CNC"));
        // The part stays held for the work orders: B cannot post another one on M2 meanwhile.
        QVERIFY_THROWS_EXCEPTION(DbError, OpenWorkOrderRule::holdFailedPart(b->dm->ZConnection(), "M2"));
        b->dm->rollback();
        a->dm->commit();
        QCOMPARE(committed("select count(*) from WORK_ORDER where \"code_prefix\" = 'M2' and STATUS = 'O'").toInt(), 1);
    }

    // The server stops answering while a work order is posted: the progress window says what is
    // waited for, and once the server has been silent for the limit, that it does not answer,
    // with "Continua ad attendere" and "Rinuncia". Waiting on, the post goes through when the
    // server is back, without a word; giving up drops the connection, told once, and the typed
    // work order stays in the window.
    void silentServerDuringAPost_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("wait on, the server back") << QStringLiteral("Continua ad attendere");
        QTest::newRow("give up") << QStringLiteral("Rinuncia");
    }
    void silentServerDuringAPost()
    {
        QFETCH_GLOBAL(bool, server);
        QFETCH(QString, button);
        if (!server)
            QSKIP("server only");
        FreezingRelay relay(settings);
        WorkOrderDesk desk(relay.settings());
        Messages::followConnection(*desk.dm);
        constexpr int Silence = 2;
        desk.dm->ZConnection().setSilenceLimit(Silence);
        desk.dm->ZConnection().setConnectTimeout(1);
        TWOdlg &reg = *desk.reg;
        RecordSet *list = desk.dm->ZQuery_WORK_ORDER;
        QVERIFY(reg.prepare());
        QVERIFY(GuiTest::showActive(&reg));
        typeWorkOrder(reg);
        const bool waitOn = button != QLatin1String("Rinuncia");
        relay.freeze();
        ProgressAnswer answer(button);
        QTimer back;
        if (waitOn) {
            connect(&back, &QTimer::timeout, this, [&] {
                if (answer.pressed())
                    relay.thaw();
            });
            back.start(20);
        }
        GuiTest::press(reg.DBNavigator1, Navigator::Post);
        back.stop();
        QVERIFY(answer.pressed());
        QVERIFY2(answer.pressedAfterMs() < Silence * 1000 + 3000, qPrintable(QString::number(answer.pressedAfterMs())));
        const QString said = answer.said().join('|');
        QVERIFY2(answer.saidAny(QStringLiteral("nel database…")) || answer.saidAny(QStringLiteral("dal database…")),
                 qPrintable(said));
        QVERIFY2(answer.saidAny(QStringLiteral("non risponde da")), qPrintable(said));
        QVERIFY(!LongWork::progressWindow());
        if (waitOn) {
            QCOMPARE(messages->texts(), QStringList());
            QCOMPARE(list->state(), RecordSet::Browse);
            QCOMPARE(scalar(desk.dm->ZConnection(), "select count(*) from WORK_ORDER where \"short_descr\" = 'PERDITA OLIO'")
                         .toInt(),
                     1);
        } else {
            relay.thaw();
            QCOMPARE(messages->texts().size(), 1);
            QVERIFY2(messages->last().startsWith(QStringLiteral("Connessione al database interrotta")), qPrintable(shown()));
            QCOMPARE(list->state(), RecordSet::Insert);
            QCOMPARE(reg.DBEditShortDescr->text(), QStringLiteral("PERDITA OLIO"));
            QVERIFY(desk.dm->ZConnection().isLost());
        }
    }

    // The server stops answering while the register works and comes back: the desk is told once
    // for the failed action and once more at an action while the server is still silent; at the
    // first action after it answers again it attaches again by itself, reads again the list the
    // failure emptied and goes on, without a word when nothing was lost. When the connection goes
    // with a posted work order not yet committed, that action says the work was lost and stops
    // there. No restart either time.
    void serverFrozenAndBack()
    {
        QFETCH_GLOBAL(bool, server);
        if (!server)
            QSKIP("server only");
        FreezingRelay relay(settings);
        WorkOrderDesk desk(relay.settings());
        Messages::followConnection(*desk.dm);
        desk.dm->ZConnection().setSilenceLimit(1);
        desk.dm->ZConnection().setConnectTimeout(1);
        TWOdlg &reg = *desk.reg;
        RecordSet *list = desk.dm->ZQuery_WORK_ORDER;
        int detailsOpened = 0;
        reg.setDetailsRunner([&detailsOpened](TWODetailDlg &, int) {
            ++detailsOpened;
            return true;   // closed with OK: the register commits
        });
        QVERIFY(reg.prepare());
        QVERIFY(GuiTest::showActive(&reg));
        const QString lostText = QStringLiteral("Connessione al database interrotta");

        // Frozen while nothing is written: "DETTAGLI" reads again and waits; the progress window
        // says that the server does not answer, the user gives up, and the action fails. One message.
        relay.freeze();
        {
            ProgressAnswer giveUp(QStringLiteral("Rinuncia"));
            QTest::mouseClick(reg.DetailBtn, Qt::LeftButton);
            QVERIFY(giveUp.pressed());
            QVERIFY2(giveUp.saidAny(LongWork::silentServerText(1).left(40)), qPrintable(giveUp.said().join('|')));
        }
        QCOMPARE(messages->log.size(), 1);
        QVERIFY2(messages->last().startsWith(lostText), qPrintable(shown()));
        QCOMPARE(detailsOpened, 0);
        QVERIFY(list->isActive());   // the list keeps the rows it showed

        // Still frozen: the next action says so, once, and does nothing more.
        messages->clear();
        QTest::mouseClick(reg.DetailBtn, Qt::LeftButton);
        QCOMPARE(messages->texts().size(), 1);
        QVERIFY2(messages->last().startsWith(Messages::stillLostText(QString()).trimmed()), qPrintable(shown()));
        QCOMPARE(detailsOpened, 0);

        // Back: the same action attaches again, reads the list again and goes on, without a word.
        relay.thaw();
        messages->clear();
        QTest::mouseClick(reg.DetailBtn, Qt::LeftButton);
        QCOMPARE(messages->texts(), QStringList());
        QCOMPARE(detailsOpened, 1);
        QVERIFY(list->isActive());
        QCOMPARE(list->recordCount(), 1);
        QVERIFY(reg.DBLookupComboBoxOP->count() > 0);

        // The connection goes with a posted work order not committed (another attachment ends it).
        typeWorkOrder(reg);
        GuiTest::press(reg.DBNavigator1, Navigator::Post);
        QVERIFY2(list->state() == RecordSet::Browse, qPrintable(shown()));
        const QVariant own = scalar(desk.dm->ZConnection(), "select current_connection from rdb$database");
        exec(a->dm->ZConnection(), "delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = ?", {own});
        a->dm->commit();
        QTest::mouseClick(reg.DetailBtn, Qt::LeftButton);
        QCOMPARE(messages->texts().size(), 1);
        QVERIFY2(messages->last().startsWith(lostText), qPrintable(shown()));
        // The next action says what was lost and stops there; the list is read again.
        messages->clear();
        QTest::mouseClick(reg.DetailBtn, Qt::LeftButton);
        QCOMPARE(messages->texts(), QStringList{Messages::lostWorkText()});
        QCOMPARE(detailsOpened, 1);
        QVERIFY(list->isActive());
        QCOMPARE(committed("select count(*) from WORK_ORDER where \"code_prefix\" = 'M2'").toInt(), 0);
        // Done again, it goes through.
        messages->clear();
        typeWorkOrder(reg);
        GuiTest::press(reg.DBNavigator1, Navigator::Post);
        QVERIFY2(list->state() == RecordSet::Browse, qPrintable(shown()));
        QTest::mouseClick(reg.DetailBtn, Qt::LeftButton);
        QCOMPARE(detailsOpened, 2);
        QCOMPARE(messages->texts(), QStringList());
        QCOMPARE(committed("select count(*) from WORK_ORDER where \"code_prefix\" = 'M2'").toInt(), 1);
    }

    // A desk holding a machine while it posts a work order does not stop another desk from
    // closing a work order of that machine (its used parts are registered on the machine).
    void heldMachineDoesNotStopClosures()
    {
        const int onMachine = addWorkOrder(b->dm->ZConnection(), "M1", Clock::today().addDays(-1), QTime(9, 0),
                                           "O", plant.id["ROSSI"]);
        b->dm->commit();
        OpenWorkOrderRule::holdFailedPart(a->dm->ZConnection(), "M1");
        QVERIFY(b->openDetails(onMachine));
        QVERIFY2(bookPart(*b->details, "GUARNIZIONI", "GUARNIZIONE OR", "4"), qPrintable(shown()));
        QVERIFY2(closeWorkOrder(*b->details, Clock::today(), "12:00", "FATTO"), qPrintable(shown()));
        b->dm->commit();
        a->dm->commit();
        QCOMPARE(committed("select \"quantity\" from SPP_MCHN where ID_MCHN = ?", {plant.id["M1"]}).toDouble(), 4.0);
    }
};

QTEST_MAIN(TestWorkOrdersMultiDesk)
#include "tst_workorders_multidesk.moc"
