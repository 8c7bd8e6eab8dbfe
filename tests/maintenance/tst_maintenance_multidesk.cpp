// Two desks on one database recording preventive executions: the same due occurrence is recorded
// once, a plan edited on one desk while the other records loses nothing, and the store's stock
// rules hold across desks. Runs on an embedded file and, when the test script started one, on the
// local Firebird server.

#include "app/LongWork.h"
#include "MaintenancePlant.h"

#include "support/Desk.h"
#include "support/GuiTest.h"
#include "support/MessageRecorder.h"
#include "support/TestDatabase.h"

#include "data/DataModule.h"
#include "maintenance/ExecutionPosting.h"
#include "maintenance/TPMExecDlg.h"
#include "maintenance/TPMPlanDlg.h"
#include "data/Clock.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <memory>

using namespace MaintenancePlant;
using GuiTest::press;

namespace {

// One desk with its windows.
struct MaintenanceDesk : Desk {
    using Desk::Desk;
    std::unique_ptr<TPMExecDlg> exec = std::make_unique<TPMExecDlg>();
    std::unique_ptr<TPMPlanDlg> plans = std::make_unique<TPMPlanDlg>(nullptr);

    // Fills the execution window for the plan's occurrence and presses "Registra"; true when it
    // was recorded (not committed yet).
    bool record(int plan, int occurrence)
    {
        if (!exec->prepareFor(plan, occurrence, QDate()))
            return false;
        exec->setResult(0);
        QTest::mouseClick(exec->AddOperator, Qt::LeftButton);
        GuiTest::type(exec->operatorHours(0), QStringLiteral("1"));
        exec->Tasks->item(0)->setCheckState(Qt::Checked);
        QTest::mouseClick(exec->Record, Qt::LeftButton);
        return exec->result() == QDialog::Accepted;
    }
};

} // namespace

class TestMaintenanceMultiDesk : public QObject {
    Q_OBJECT

    ConnectionSettings settings;
    std::unique_ptr<MaintenanceDesk> deskA, deskB;
    std::unique_ptr<MessageRecorder> messages;
    QHash<QString, int> ids;
    int planX = 0, planY = 0;

    QVariant peek(const QString &sql, const QVariantList &params = {}) { return Sql::committed(settings, sql, params); }

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    void initTestCase_data() { TestDatabase::addPlaces(); }
    void init()
    {
        const auto s = TestDatabase::freshForPlace(QStringLiteral("maintenance"));
        if (!s)
            QSKIP(TestDatabase::NoServer);
        settings = *s;
        messages = std::make_unique<MessageRecorder>();
        deskA = std::make_unique<MaintenanceDesk>(settings);
        deskB = std::make_unique<MaintenanceDesk>(settings);
        Connection &c = deskA->dm->ZConnection();
        ids = seed(c);
        const QDate from = Clock::today().addMonths(-2);
        // Both plans take the one P2 on the shelf.
        planX = addPlan(c, ids, QStringLiteral("M1"), QStringLiteral("CINGHIA PRESSA"), 1, QStringLiteral("M"), from,
                        {QStringLiteral("SOSTITUIRE LA CINGHIA")}, {{QStringLiteral("P2"), 1.0}});
        planY = addPlan(c, ids, QStringLiteral("M2"), QStringLiteral("CINGHIA TORNIO"), 1, QStringLiteral("M"), from,
                        {QStringLiteral("SOSTITUIRE LA CINGHIA")}, {{QStringLiteral("P2"), 1.0}});
        deskA->dm->commit();
    }
    void cleanup()
    {
        deskA.reset();
        deskB.reset();
        messages.reset();
        TestDatabase::dropIfOnServer(settings);
    }

    // Both desks record the same due occurrence: the second is told, before and after the first
    // commits, and the part leaves the shelf once.
    void sameOccurrenceRecordedOnce()
    {
        QVERIFY(deskA->record(planX, 1));
        QVERIFY(!deskB->record(planX, 1));   // the first one has not committed yet
        QVERIFY2(messages->last().contains(QStringLiteral("già stata registrata")), qPrintable(messages->last()));
        deskA->dm->commit();
        deskB->dm->rollback();
        QVERIFY(!deskB->record(planX, 1));
        QVERIFY2(messages->last().contains(QStringLiteral("già stata registrata")), qPrintable(messages->last()));
        deskB->dm->rollback();
        QCOMPARE(peek(QStringLiteral("select count(*) from PM_EXECUTION")).toInt(), 1);
        QCOMPARE(peek(QStringLiteral("select \"quantity\" from SPARE_PART where ID_SPP = ?"), {ids.value("P2")}).toDouble(), 0.0);
        QCOMPARE(peek(QStringLiteral("select count(*) from ADD_PICK")).toInt(), 1);
    }

    // The store's rules across desks: while one desk holds the last part unconfirmed the other is
    // told at once; once it is gone, the other is refused for lack of stock. Nothing half written.
    void stockRulesAcrossDesks()
    {
        QVERIFY(deskA->record(planX, 1));
        QVERIFY(!deskB->record(planY, 1));
        QVERIFY2(messages->last().contains(QStringLiteral("Un'altra postazione sta movimentando")), qPrintable(messages->last()));
        deskB->dm->rollback();
        deskA->dm->commit();
        QVERIFY(!deskB->record(planY, 1));
        QVERIFY2(messages->last().contains(QStringLiteral("Giacenza insufficiente")), qPrintable(messages->last()));
        deskB->dm->rollback();
        QCOMPARE(peek(QStringLiteral("select count(*) from PM_EXECUTION")).toInt(), 1);
        QCOMPARE(peek(QStringLiteral("select \"quantity\" from SPARE_PART where ID_SPP = ?"), {ids.value("P2")}).toDouble(), 0.0);
    }

    // A plan edited on one desk while the other records an execution of it: both are kept, in
    // either order of confirming.
    void planEditedWhileRecording_data()
    {
        QTest::addColumn<bool>("editorFirst");
        QTest::newRow("editor confirms first") << true;
        QTest::newRow("recorder confirms first") << false;
    }
    void planEditedWhileRecording()
    {
        QFETCH(bool, editorFirst);
        TPMPlanDlg &dlg = *deskA->plans;
        QVERIFY(dlg.prepare());
        QVERIFY(GuiTest::showActive(&dlg));
        QVERIFY(dlg.plans()->locate(QStringLiteral("ID_PLAN"), planX));
        QVERIFY(press(dlg.navigator(), Navigator::Edit));
        GuiTest::retype(dlg.Title, QStringLiteral("CINGHIA E PULEGGE"));
        GuiTest::retype(dlg.Every, QStringLiteral("2"));
        QVERIFY(press(dlg.navigator(), Navigator::Post));
        QVERIFY(deskB->record(planX, 1));
        if (editorFirst) {
            deskA->dm->commit();
            deskB->dm->commit();
        } else {
            deskB->dm->commit();
            deskA->dm->commit();
        }
        QCOMPARE(peek(QStringLiteral("select \"title\" || '/' || \"every\" from PM_PLAN where ID_PLAN = ?"), {planX}).toString(),
                 QStringLiteral("CINGHIA E PULEGGE/2"));
        QCOMPARE(peek(QStringLiteral("select count(*) from PM_EXECUTION e join PM_EXEC_TASK t on t.ID_EXEC = e.ID_EXEC "
                                     "where e.ID_PLAN = ? and t.DONE = 'S'"),
                      {planX}).toInt(),
                 1);
        QCOMPARE(messages->texts().filter(QStringLiteral("altra postazione")), QStringList());
    }
};

QTEST_MAIN(TestMaintenanceMultiDesk)
#include "tst_maintenance_multidesk.moc"
