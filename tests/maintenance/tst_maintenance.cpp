// Preventive maintenance driven through its windows as a user does: plans, readings, the due
// list and executions recorded from it, with the store and the register checked through a second
// connection; the tables added to a database made before them; the failure figures unchanged.

#include "MaintenancePlant.h"

#include "support/GuiTest.h"
#include "support/DeskFixture.h"
#include "support/MessageRecorder.h"
#include "support/PrintedPdf.h"
#include "support/TestClock.h"
#include "support/TestDatabase.h"

#include "data/DataModule.h"
#include "data/FailureTrend.h"
#include "data/DatabaseSchema.h"
#include "data/OwnTables.h"
#include "data/SamplePlant.h"
#include "data/TableCatalogue.h"
#include "maintenance/DueList.h"
#include "maintenance/ExecutionPosting.h"
#include "maintenance/ExecutionSheet.h"
#include "maintenance/TPMCostDlg.h"
#include "maintenance/TPMDueDlg.h"
#include "maintenance/TPMExecDlg.h"
#include "maintenance/TPMHistoryDlg.h"
#include "maintenance/TPMPlanDlg.h"
#include "maintenance/TPMReadingDlg.h"

#include "app/LongWork.h"
#include "app/PrintSupport.h"
#include "app/RecordCounter.h"
#include "app/RecordGrid.h"
#include "app/TMAINdlg.h"
#include "data/Clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QSet>
#include <QStyle>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolTip>
#include <memory>

using namespace MaintenancePlant;
using GuiTest::press;

namespace {

// What the failure figures show: indicators per machine, the status board and the failure trend.
QString failureFigures(TDataModule1 &dm, const QDate &from, const QDate &to)
{
    // Turns the figures into one text, a line per row with the fields joined by bars and then a
    // line per day of the trend, so that two moments can be compared with a single string
    // comparison.
    QStringList out;
    dm.SetIndicatorPeriod(from, to);
    // Closed and opened again after the period is set, so that the rows come from the database as
    // it is now and not from an earlier opening.
    for (RecordSet *set : {dm.ZQuery_Machine, dm.ZQueryMMM}) {
        set->close();
        set->open();
        for (int r = 0; r < set->recordCount(); ++r) {
            QStringList row;
            for (int f = 0; f < set->fieldCount(); ++f)
                row << set->displayText(r, f);
            out << row.join(QLatin1Char('|'));
        }
        set->close();
    }
    for (const FailureTrend::Day &d : FailureTrend::countPerDay(dm.ZConnection(), from, to))
        out << d.day.toString(Qt::ISODate) + QLatin1Char('=') + QString::number(d.count);
    return out.join(QLatin1Char('\n'));
}

} // namespace

class TestMaintenance : public QObject, public DeskFixture {
    Q_OBJECT

    std::unique_ptr<Connection> other;   // the second statement's connection
    QHash<QString, int> ids;

    Connection &c() { return dm->ZConnection(); }
    Connection &second()
    {
        if (!other) {
            other = std::make_unique<Connection>();
            other->open(settings);
        }
        other->commit();   // a fresh look at what is committed
        return *other;
    }
    // A plan due (monthly) since about ten days: its start was a month before the day ten days ago
    // (on the 29th to 31st after a shorter month, a few days more).
    int duePlan(const QList<QPair<QString, double>> &parts = {{QStringLiteral("P1"), 2.0}})
    {
        const int plan = addPlan(c(), ids, QStringLiteral("M1/A"), QStringLiteral("CAMBIO FILTRO"), 1, QStringLiteral("M"),
                                 duePlanStart(),
                                 {QStringLiteral("SCARICARE L'OLIO"), QStringLiteral("CAMBIARE IL FILTRO")}, parts);
        dm->commit();
        return plan;
    }
    static QDate duePlanStart() { return Clock::today().addDays(-10).addMonths(-1); }
    // The machine's readings, as "yyyy-MM-dd=total".
    void addReadings(const QString &machine, const QStringList &readings)
    {
        for (const QString &r : readings) {
            const double total = r.section(QLatin1Char('='), 1).toDouble();
            scalar(c(), QStringLiteral("insert into PM_READING (ID_MCHN, \"A_date\", \"hours\", \"total_hours\", REPLACED) "
                                       "values (?, ?, ?, ?, 'N')"),
                   {ids.value(machine), QDate::fromString(r.section(QLatin1Char('='), 0, 0), Qt::ISODate), total, total});
        }
    }
    // The due list's row of a plan: due day, days left, hours left, state.
    QVariantList dueRow(int plan)
    {
        Query q(c(), QStringLiteral("select \"due_date\", \"days_left\", \"hours_left\", \"state\" from PM_DUE where ID_PLAN = ?"));
        q.bind(0, plan).exec();
        if (!q.next())
            return {};
        return {q.value(0), q.value(1), q.value(2), q.value(3)};
    }
    // Fills the execution window as a technician does: OP1 for `hours`, the first task ticked.
    void fillExecution(TPMExecDlg &dlg, const QString &hours = QStringLiteral("1,5"))
    {
        QTest::mouseClick(dlg.AddOperator, Qt::LeftButton);
        dlg.operatorBox(dlg.Operators->rowCount() - 1)->setCurrentIndex(dlg.operatorBox(0)->findText(QStringLiteral("MARIO ROSSI")));
        GuiTest::type(dlg.operatorHours(dlg.Operators->rowCount() - 1), hours);
        dlg.Tasks->item(0)->setCheckState(Qt::Checked);
    }

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }

    void init()
    {
        openDesk();
        ids = seed(c());
        dm->commit();
    }
    void cleanup()
    {
        PrintSupport::setPrintDialog({});
        other.reset();
        closeDesk();
    }

    // The catalogue of the program's own tables is what their scripts create, beside the 24.
    void tablesMatchTheCatalogue()
    {
        // Compares in both directions: each column found in the database must be in the catalogue
        // with the same required flag, and the equal count then shows that no catalogue column is
        // missing from the database.
        for (const TableDef &t : OwnTables::tables()) {
            // The system tables pad names with blanks, hence the trim. RDB$NULL_FLAG is 1 for a
            // not null column and null otherwise, which toInt() turns into 0.
            Query q(c(), QStringLiteral("select trim(f.RDB$FIELD_NAME), f.RDB$NULL_FLAG from RDB$RELATION_FIELDS f "
                                        "where f.RDB$RELATION_NAME = ?"));
            q.bind(0, t.name).exec();
            int columns = 0;
            while (q.next()) {
                ++columns;
                const ColumnDef *col = t.column(q.value(0).toString());
                QVERIFY2(col, qPrintable(t.name + QLatin1Char('.') + q.value(0).toString()));
                QCOMPARE(q.value(1).toInt() == 1, col->required);
            }
            QCOMPARE(columns, t.columns.size());
        }
        // Counts the relations that are not Firebird's own, where the flag may be 0 or null. A
        // table created by a script but absent from both catalogues would make the sum differ.
        QCOMPARE(count(c(), QStringLiteral("RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0")),
                 TableCatalogue::tables().size() + OwnTables::tables().size());
    }

    // A database made before the feature gets its tables at the first open, all at once; one
    // where they cannot be made is left as it was and the windows say why.
    void olderDatabasesGetTheTables_data()
    {
        QTest::addColumn<bool>("blocked");
        QTest::newRow("added") << false;
        QTest::newRow("cannot be added") << true;
    }
    void olderDatabasesGetTheTables()
    {
        QFETCH(bool, blocked);
        dm.reset();
        ConnectionSettings old = settings;
        old.database = TestDatabase::scratchFolder() + QStringLiteral("/old-%1.fdb").arg(blocked);
        QFile::remove(old.database);
        {
            Connection made;
            made.createDatabase(old);
            made.executeScript(DatabaseSchema::script());
            // A table of someone else's under one of the feature's names: the script cannot finish.
            if (blocked)
                made.executeScript(QStringLiteral("create table PM_EXEC_TASK (X integer)"));
            made.close();
        }
        dm = std::make_unique<TDataModule1>();
        dm->connectTo(old);
        LongWork::watch(dm->ZConnection());   // as the program's windows do
        QCOMPARE(dm->maintenanceProblem().isEmpty(), !blocked);
        QCOMPARE(DatabaseSchema::missingOwnTables(c()).isEmpty(), !blocked);
        QCOMPARE(count(c(), QStringLiteral("RDB$RELATIONS where RDB$RELATION_NAME = 'PM_PLAN'")), blocked ? 0 : 1);
        QCOMPARE(count(c(), QStringLiteral("RDB$GENERATORS where RDB$GENERATOR_NAME = 'GEN_PM_PLAN'")), blocked ? 0 : 1);
        if (!blocked)
            return;
        QVERIFY(dm->maintenanceProblem().contains(QStringLiteral("non è stato possibile aggiungerle")));
        TPMExecDlg exec;
        TPMDueDlg due(&exec);
        QVERIFY(!due.prepare());
        QCOMPARE(messages->last(), dm->maintenanceProblem());
    }

    // Every refused plan tells why and writes nothing; a good one knows its machine.
    void planChecks_data()
    {
        // The interval and the hours are texts because they are typed into the fields, letters
        // included. The unit is the number of the button to press, and -1 presses none.
        QTest::addColumn<QString>("asset");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("every");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<bool>("assetDeleted");
        QTest::addColumn<QString>("message");   // empty: posted
        QTest::newRow("good") << "M1/A" << "INGRASSAGGIO" << "2" << 1 << "500" << false << "";
        QTest::newRow("hours only") << "M2" << "REVISIONE" << "" << -1 << "1000" << false << "";
        QTest::newRow("no asset") << "" << "INGRASSAGGIO" << "2" << 1 << "" << false << "Scegliere la macchina";
        QTest::newRow("no title") << "M1" << "" << "2" << 1 << "" << false << "Inserire il titolo";
        QTest::newRow("zero interval") << "M1" << "INGRASSAGGIO" << "0" << 1 << "" << false << "maggiore di zero";
        QTest::newRow("negative interval") << "M1" << "INGRASSAGGIO" << "-3" << 2 << "" << false << "maggiore di zero";
        QTest::newRow("no unit") << "M1" << "INGRASSAGGIO" << "3" << -1 << "" << false << "giorni, settimane o mesi";
        QTest::newRow("zero hours") << "M1" << "INGRASSAGGIO" << "" << -1 << "0" << false << "ore di moto deve essere";
        QTest::newRow("no interval") << "M1" << "INGRASSAGGIO" << "" << -1 << "" << false << "Indicare ogni quanto";
        // Its message is empty although the plan is refused. planChecks() recognises this row by
        // the word "due" and asks just for some warning, without fixing the wording.
        QTest::newRow("text in a number") << "M1" << "INGRASSAGGIO" << "due" << 1 << "" << false << "";
        QTest::newRow("asset deleted meanwhile") << "M2" << "INGRASSAGGIO" << "1" << 2 << "" << true << "non esiste più";
        QTest::newRow("running hours beyond a million") << "M1" << "INGRASSAGGIO" << "" << -1 << "1000000" << false
                                                        << "troppo grande";
    }
    void planChecks()
    {
        QFETCH(QString, asset);
        QFETCH(QString, title);
        QFETCH(QString, every);
        QFETCH(int, unit);
        QFETCH(QString, hours);
        QFETCH(bool, assetDeleted);
        QFETCH(QString, message);
        TPMPlanDlg dlg(nullptr);
        QVERIFY(dlg.prepare());
        QVERIFY(GuiTest::showActive(&dlg));
        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        if (!asset.isEmpty())
            dlg.SetAsset(asset);
        GuiTest::type(dlg.Title, title);
        QVERIFY(dlg.Skill->choose(QStringLiteral("MECCANICO")));
        GuiTest::type(dlg.Every, every);
        if (unit >= 0)
            GuiTest::toggle(dlg.Unit->button(unit));
        GuiTest::type(dlg.EveryHours, hours);
        // The machine disappears after the window has accepted it, so the check has to happen when
        // the plan is posted. The deletion is not committed and the rollback below undoes it.
        if (assetDeleted)
            scalar(c(), QStringLiteral("delete from MACHINE where \"code\" = 'M2'"));
        // Cleared right before the post, so that the last message can only come from it.
        messages->clear();
        press(dlg.navigator(), Navigator::Post);
        // An empty message means success except in the row that types "due", which is refused too.
        const bool posted = message.isEmpty() && every != QLatin1String("due");
        // A successful post returns the record set to browsing; a refused one leaves the record
        // open for correction.
        QCOMPARE(dlg.plans()->state() == RecordSet::Browse, posted);
        if (every == QLatin1String("due"))
            QVERIFY2(!messages->last().isEmpty() && messages->lastKind() == Messages::Warning, qPrintable(messages->last()));
        else if (!posted)
            QVERIFY2(messages->last().contains(message), qPrintable(messages->last()));
        if (posted) {
            dlg.OKBtnClick();
            dm->commit();
        } else {
            // The refused record is dropped first and the transaction rolled back after, so the
            // count below would show a plan that had been written in spite of the refusal.
            dlg.plans()->cancel();
            dm->rollback();
        }
        QCOMPARE(count(second(), QStringLiteral("PM_PLAN")), posted ? 1 : 0);
        // For "M1/A" the plan must carry the key of M1: the machine is taken from the first part
        // of the code.
        if (posted)
            QCOMPARE(scalar(second(), QStringLiteral("select ID_MCHN from PM_PLAN")).toInt(),
                     ids.value(asset.section(QLatin1Char('/'), 0, 0)));
    }

    // Tasks and parts of a plan through its lists; a plan with executions is suspended, not deleted.
    void planListsSuspendAndDelete()
    {
        TPMPlanDlg dlg(nullptr);
        QVERIFY(dlg.prepare());
        QVERIFY(GuiTest::showActive(&dlg));
        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        dlg.SetAsset(QStringLiteral("M1"));
        GuiTest::type(dlg.Title, QStringLiteral("CONTROLLO"));
        QVERIFY(dlg.Skill->choose(QStringLiteral("MECCANICO")));
        GuiTest::type(dlg.Every, QStringLiteral("1"));
        GuiTest::toggle(dlg.Unit->button(1));
        QVERIFY(press(dlg.navigator(), Navigator::Post));
        for (const char *task : {"PULIRE", "INGRASSARE"}) {
            QVERIFY(press(dlg.TaskNavigator, Navigator::Insert));
            GuiTest::type(dlg.TaskText, QLatin1String(task));
            QVERIFY(press(dlg.TaskNavigator, Navigator::Post));
        }
        QVERIFY(press(dlg.PartNavigator, Navigator::Insert));
        QVERIFY(dlg.Part->choose(QStringLiteral("FILTRO OLIO")));   // by name, its code beside it
        GuiTest::type(dlg.PartQuantity, QStringLiteral("0"));
        QVERIFY(!press(dlg.PartNavigator, Navigator::Post) || dlg.parts()->isEditing());
        QVERIFY(messages->last().contains(QStringLiteral("maggiore di zero")));
        GuiTest::retype(dlg.PartQuantity, QStringLiteral("1,5"));
        QVERIFY(press(dlg.PartNavigator, Navigator::Post));
        QVERIFY2(messages->texts().size() == 1, qPrintable(messages->texts().join(QLatin1Char('|'))));
        dlg.OKBtnClick();
        dm->commit();
        const int plan = scalar(second(), QStringLiteral("select ID_PLAN from PM_PLAN")).toInt();
        QCOMPARE(joined(second(), QStringLiteral("select \"text\" from PM_TASK order by \"position\"")),
                 QStringLiteral("PULIRE INGRASSARE"));
        QCOMPARE(scalar(second(), QStringLiteral("select \"quantity\" from PM_PLAN_PART")).toDouble(), 1.5);

        // Recorded once: then it can no longer be deleted, only suspended and resumed.
        PreventiveExecution e = PreventiveExecution::forPlan(c(), plan, 1, QDate());
        e.date = Clock::today().addDays(-1);
        e.time = QTime(8, 0);
        e.operators = {{ids.value("OP1"), QStringLiteral("MARIO ROSSI"), 1.0, 0.0}};
        e.parts.clear();
        QVERIFY_THROWS_NO_EXCEPTION(ExecutionPosting::post(c(), e, false));
        dm->commit();
        QVERIFY(dlg.prepare());
        messages->answers.enqueue(true);
        press(dlg.navigator(), Navigator::Delete);
        QVERIFY(messages->last().contains(QStringLiteral("Sospenderlo")));
        QTest::mouseClick(dlg.Suspend, Qt::LeftButton);
        QCOMPARE(dlg.Suspend->text(), QStringLiteral("Riprendi"));
        dm->commit();
        QCOMPARE(scalar(second(), QStringLiteral("select SUSPENDED from PM_PLAN")).toString(), QStringLiteral("S"));
        DueList::compute(c(), {});
        QCOMPARE(scalar(c(), QStringLiteral("select \"state\" from PM_DUE")).toString(), DueList::suspendedText());
        QTest::mouseClick(dlg.Suspend, Qt::LeftButton);
        dm->commit();
        QCOMPARE(scalar(second(), QStringLiteral("select SUSPENDED || cast(\"from_date\" as varchar(10)) from PM_PLAN")).toString(),
                 QStringLiteral("N") + Clock::today().toString(Qt::ISODate));
        QCOMPARE(count(second(), QStringLiteral("PM_EXECUTION")), 1);
    }

    // Every row of the due list says its state.
    void dueStates_data()
    {
        QTest::addColumn<int>("startedDaysAgo");   // a plan every 7 days; -1: every 500 running hours
        QTest::addColumn<bool>("suspended");
        QTest::addColumn<QString>("state");
        QTest::newRow("overdue") << 10 << false << DueList::overdueText();
        QTest::newRow("due today") << 7 << false << DueList::todayText();
        QTest::newRow("due later") << 2 << false << DueList::plannedText();
        QTest::newRow("suspended") << 2 << true << DueList::suspendedText();
        QTest::newRow("by hours, no readings") << -1 << false << DueList::unknownText();
    }
    void dueStates()
    {
        QFETCH(int, startedDaysAgo);
        QFETCH(bool, suspended);
        QFETCH(QString, state);
        const QDate today = Clock::today();
        if (startedDaysAgo >= 0)
            addPlan(c(), ids, QStringLiteral("M1"), QStringLiteral("CONTROLLO"), 7, QStringLiteral("D"), today.addDays(-startedDaysAgo));
        else
            addPlan(c(), ids, QStringLiteral("M1"), QStringLiteral("CONTROLLO"), 0, QString(), today.addDays(-30), {}, {}, 500.0);
        if (suspended)
            scalar(c(), QStringLiteral("update PM_PLAN set SUSPENDED = 'S'"));
        QCOMPARE(DueList::compute(c(), {}, today), 1);
        QCOMPARE(scalar(c(), QStringLiteral("select \"state\" from PM_DUE")).toString(), state);
    }

    // A new task, plan or reading stands where its list's order puts it as soon as it is posted,
    // and is the current row, the counter counting it; a task's text is in upper case, as every
    // field's.
    void postedRowsStandInOrder_data()
    {
        QTest::addColumn<QString>("list");
        QTest::newRow("task") << "task";
        QTest::newRow("plan") << "plan";
        QTest::newRow("reading") << "reading";
    }
    void postedRowsStandInOrder()
    {
        QFETCH(QString, list);
        const QDate today = Clock::today();
        addPlan(c(), ids, QStringLiteral("M1"), QStringLiteral("LUBRIFICAZIONE"), 1, QStringLiteral("M"), today.addDays(-40),
                {QStringLiteral("INGRASSARE")});
        addPlan(c(), ids, QStringLiteral("M2"), QStringLiteral("CONTROLLO"), 1, QStringLiteral("M"), today.addDays(-40));
        for (int days : {30, 20})
            scalar(c(), QStringLiteral("insert into PM_READING (ID_MCHN, \"A_date\", \"hours\", \"total_hours\", REPLACED) "
                                       "values (?, ?, ?, ?, 'N')"),
                   {ids.value("M1"), today.addDays(-days), 100.0 - days, 100.0 - days});
        dm->commit();
        TPMPlanDlg plans(nullptr);
        TPMReadingDlg readings;
        EditorDialog *dlg = list == QLatin1String("reading") ? static_cast<EditorDialog *>(&readings) : &plans;
        QVERIFY(dlg->prepare());
        QVERIFY(GuiTest::showActive(dlg));
        RecordSet *set = nullptr;
        QString sortField;
        if (list == QLatin1String("task")) {
            set = plans.tasks();
            sortField = QStringLiteral("position");
            QVERIFY(press(plans.TaskNavigator, Navigator::Insert));
            GuiTest::type(plans.TaskText, QStringLiteral("pulire"));
            QVERIFY(press(plans.TaskNavigator, Navigator::Post));
        } else if (list == QLatin1String("plan")) {
            set = plans.recordSet();
            sortField = QStringLiteral("code_prefix");
            set->first();   // on M1's plan; the new one on M1/A goes after it
            QVERIFY(press(plans.navigator(), Navigator::Insert));
            plans.SetAsset(QStringLiteral("M1/A"));
            GuiTest::type(plans.Title, QStringLiteral("controllo"));
            QVERIFY(plans.Skill->choose(QStringLiteral("MECCANICO")));
            GuiTest::type(plans.Every, QStringLiteral("1"));
            GuiTest::toggle(plans.Unit->button(1));
            QVERIFY(press(plans.navigator(), Navigator::Post));
            QCOMPARE(set->asString(QStringLiteral("code_prefix")), QStringLiteral("M1/A"));
        } else {
            set = readings.recordSet();
            sortField = QStringLiteral("A_date");
            QVERIFY(readings.chooseMachine(QStringLiteral("M1")));
            set->first();
            QVERIFY(press(readings.navigator(), Navigator::Insert));
            readings.ReadingDate->setDate(today.addDays(-1));
            GuiTest::type(readings.Hours, QStringLiteral("95"));
            QVERIFY(press(readings.navigator(), Navigator::Post));
            QCOMPARE(set->asDate(QStringLiteral("A_date")), today.addDays(-1));
        }
        QVERIFY2(messages->log.isEmpty(), qPrintable(messages->texts().join(QLatin1Char('|'))));
        QCOMPARE(set->state(), RecordSet::Browse);
        QCOMPARE(set->recordCount(), list == QLatin1String("plan") ? 3 : 2 + (list == QLatin1String("reading")));
        for (int r = 1; r < set->recordCount(); ++r) {
            const QVariant a = set->value(r - 1, sortField), b = set->value(r, sortField);
            QVERIFY2(QVariant::compare(a, b) != QPartialOrdering::Greater, qPrintable(QStringLiteral("row %1 out of order").arg(r + 1)));
        }
        const int expectedRow = list == QLatin1String("plan") ? 1 : set->recordCount() - 1;
        QCOMPARE(set->currentRow(), expectedRow);
        if (list != QLatin1String("task"))
            QCOMPARE(dlg->counter()->text(), RecordCounter::textFor(expectedRow + 1, set->recordCount()));
        else
            QCOMPARE(set->asString(QStringLiteral("text")), QStringLiteral("PULIRE"));
    }

    // Readings go forward in time and in hours, unless the counter was replaced.
    void readings()
    {
        TPMReadingDlg dlg;
        QVERIFY(dlg.prepare());
        QVERIFY(GuiTest::showActive(&dlg));
        QVERIFY(dlg.chooseMachine(QStringLiteral("M1")));
        const QDate today = Clock::today();
        struct Step { int daysAgo; const char *hours; bool replaced; const char *refusal; };
        const Step steps[] = {
            {20, "1000", false, nullptr},
            {10, "900", false, "Contatore sostituito"},   // backwards
            {10, "40", true, nullptr},                    // a new counter
            {10, "50", false, "ha già una lettura"},      // the same day again
            {15, "1200", false, "ha già una lettura"},    // before the last one
            {-1, "60", false, "nel futuro"},
            {5, "-5", false, "negative"},
            {5, "mille", false, ""},                      // the kit's own message for a bad number
            {5, "90", false, nullptr},
        };
        for (const Step &s : steps) {
            QVERIFY(press(dlg.navigator(), Navigator::Insert));
            dlg.ReadingDate->setDate(today.addDays(-s.daysAgo));
            GuiTest::type(dlg.Hours, QLatin1String(s.hours));
            if (s.replaced)
                GuiTest::toggle(dlg.Replaced);
            messages->clear();
            press(dlg.navigator(), Navigator::Post);
            if (s.refusal) {
                QVERIFY2(dlg.recordSet()->isEditing(), s.hours);
                QVERIFY2(messages->last().contains(QString::fromUtf8(s.refusal)),
                         qPrintable(QLatin1String(s.hours) + QStringLiteral(": ") + messages->last()));
                dlg.recordSet()->cancel();
            } else {
                QVERIFY2(!dlg.recordSet()->isEditing(), qPrintable(messages->last()));
            }
        }
        dlg.OKBtnClick();
        dm->commit();
        QCOMPARE(joined(second(), QStringLiteral("select \"total_hours\" from PM_READING order by \"A_date\"")),
                 QStringLiteral("1000 1040 1090"));
        // Only the last reading may go.
        QVERIFY(dlg.prepare());
        dlg.recordSet()->first();
        press(dlg.navigator(), Navigator::Delete);
        QVERIFY(messages->last().contains(QStringLiteral("solo l'ultima")));
        QCOMPARE(dlg.recordSet()->recordCount(), 3);
    }

    // "Data della lettura:" as a technician types it, with or without clearing it first: the
    // day typed is posted, or the post is refused in words, the text kept and nothing written.
    void readingDateAsTyped_data()
    {
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("posted");   // null: refused
        QTest::newRow("cleared first") << true << "27/12/2026" << QDate(2026, 12, 27);
        QTest::newRow("over the selection") << false << "27/12/2026" << QDate(2026, 12, 27);
        QTest::newRow("one digit and points") << false << "2.1.2027" << QDate(2027, 1, 2);
        QTest::newRow("day 32") << false << "32/01/2027" << QDate();
        QTest::newRow("letters") << false << "abc" << QDate();
        QTest::newRow("31 February") << true << "31/02/2027" << QDate();
    }
    void readingDateAsTyped()
    {
        QFETCH(bool, cleared);
        QFETCH(QString, typed);
        QFETCH(QDate, posted);
        const TestClock::At at(QDate(2027, 1, 2));
        TPMReadingDlg dlg;
        QVERIFY(dlg.prepare());
        QVERIFY(GuiTest::showActive(&dlg));
        QVERIFY(dlg.chooseMachine(QStringLiteral("M1")));
        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dlg.ReadingDate));
        QCOMPARE(dlg.ReadingDate->date(), QDate(2027, 1, 2));
        if (cleared) {
            QTest::keyClick(dlg.ReadingDate, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(dlg.ReadingDate, Qt::Key_Backspace);
        }
        for (const QChar key : typed)
            QTest::keyClick(QApplication::focusWidget(), key.toLatin1());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (posted.isValid()) {
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dlg.Hours));
            QTest::keyClicks(dlg.Hours, QStringLiteral("1200"));
            QVERIFY(press(dlg.navigator(), Navigator::Post));
            QCOMPARE(messages->texts(), QStringList());
            QVERIFY(!dlg.recordSet()->isEditing());
            QCOMPARE(scalar(c(), QStringLiteral("select \"A_date\" from PM_READING")).toDate(), posted);
            return;
        }
        // Told at once, the text kept for correction; "Conferma" (Post) waits for a day.
        const QString told = QStringLiteral("'%1' non è una data valida: scrivere la data come 01/11/2026.").arg(typed);
        QCOMPARE(messages->texts(), QStringList{told});
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dlg.ReadingDate));
        QCOMPARE(dlg.ReadingDate->text(), typed);
        press(dlg.navigator(), Navigator::Post);
        QTRY_COMPARE(messages->texts(), (QStringList{told, told}));
        QVERIFY(dlg.recordSet()->isEditing());
        QCOMPARE(dlg.ReadingDate->text(), typed);
        QCOMPARE(count(c(), QStringLiteral("PM_READING")), 0);
    }

    // A plan's title longer than its column: the whole of it in the cell's tooltip (wrapped, as
    // typed); a cell that is not cut has none.
    void longTitleInTheDueList()
    {
        const QString title = QStringLiteral("SOSTITUZIONE <GUARNIZIONI> E TARATURA DELLE VALVOLE DI SICUREZZA DEL CIRCUITO "
                                             "IDRAULICO PRINCIPALE, CON PROVA DI TENUTA A PRESSIONE NOMINALE E VERBALE FINALE");
        addPlan(c(), ids, QStringLiteral("M1/A"), title, 1, QStringLiteral("M"), Clock::today().addDays(-3));
        dm->commit();
        TPMExecDlg exec;
        TPMDueDlg due(&exec);
        QVERIFY(due.prepare());
        QVERIFY(GuiTest::showActive(&due));
        GuiTest::grabIfAsked(&due, QStringLiteral("scadenzario-titolo-lungo"));
        auto tipAt = [&](const QString &field) {
            const QModelIndex cell = due.Grid->model()->index(0, due.Grid->recordModel()->columnOf(field));
            QHelpEvent help(QEvent::ToolTip, due.Grid->visualRect(cell).center(),
                            due.Grid->viewport()->mapToGlobal(due.Grid->visualRect(cell).center()));
            QApplication::sendEvent(due.Grid->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(tipAt(QStringLiteral("title")), QStringLiteral("<p>%1</p>").arg(title.toHtmlEscaped()));
        tipAt(QStringLiteral("code_prefix"));
        QTRY_VERIFY(!QToolTip::isVisible());
        QCOMPARE(messages->texts(), QStringList());
    }

    // From the due list: the execution with its operator's cost, the parts withdrawn as store
    // movements, a failure work order for the task not done; the plan then counts from it.
    void executionFromTheDueList()
    {
        const int plan = duePlan({{QStringLiteral("P1"), 8.0}});
        TPMExecDlg exec;
        TPMDueDlg due(&exec);
        due.setExecutionRunner([this](TPMExecDlg &d, int planId, int occurrence, const QDate &dueDate) {
            if (!d.prepareFor(planId, occurrence, dueDate))
                return false;
            fillExecution(d);
            GuiTest::toggle(d.OpenWorkOrder);
            QTest::mouseClick(d.Record, Qt::LeftButton);
            return d.result() == QDialog::Accepted;
        });
        QVERIFY(due.prepare());
        RecordSet *list = due.dueList();
        QCOMPARE(list->recordCount(), 1);
        QCOMPARE(list->asString(QStringLiteral("state")), DueList::overdueText());
        QCOMPARE(list->asInt(QStringLiteral("days_left")), int(Clock::today().daysTo(duePlanStart().addMonths(1))));
        QVERIFY(list->asInt(QStringLiteral("days_left")) <= -10);
        QCOMPARE(list->asInt(QStringLiteral("occurrence")), 1);
        const int movements = count(second(), QStringLiteral("ADD_PICK"));

        QTest::mouseClick(due.RecordExecution, Qt::LeftButton);
        QVERIFY2(messages->last().contains(QStringLiteral("Esecuzione registrata")), qPrintable(messages->last()));
        QVERIFY(messages->last().contains(QStringLiteral("punto di riordino")));   // 2 left, reorder at 3

        Connection &s = second();
        QCOMPARE(stock(s, ids.value("P1")), 2.0);
        QCOMPARE(count(s, QStringLiteral("ADD_PICK")), movements + 1);
        QCOMPARE(count(s, QStringLiteral("ADD_PICK a join PM_EXEC_PART x on x.ID_ADDPCK = a.ID_ADDPCK "
                                         "where a.ADDPICK = 'P' and a.QUANTITY = 8 and a.PRICE is null and a.ID_OP = ?"),
                       {ids.value("OP1")}),
                 1);
        const PreventiveExecution e = PreventiveExecution::read(s, exec.recorded().id);
        QCOMPARE(e.planId, plan);
        QCOMPARE(e.occurrence, 1);
        QCOMPARE(e.labourCost(), 45.0);   // 1,5 hours at 30
        QCOMPARE(e.partsCost(), 40.0);    // 8 at 5
        QCOMPARE(e.tasksNotDone(), QStringList{QStringLiteral("CAMBIARE IL FILTRO")});
        QVERIFY(e.workOrderId > 0);
        QCOMPARE(scalar(s, QStringLiteral("select \"code_prefix\" || STATUS from WORK_ORDER where ID_WO = ?"), {e.workOrderId})
                     .toString(),
                 QStringLiteral("M1/AO"));

        // The list moves on: the next occurrence, a month after the execution, listed once it
        // falls within the list's thirty days.
        QCOMPARE(list->recordCount(), e.date.addMonths(1) <= Clock::today().addDays(30) ? 1 : 0);
        due.Until->setDate(Clock::today().addMonths(2));
        QVERIFY(due.RefreshClick());
        QCOMPARE(list->asInt(QStringLiteral("occurrence")), 2);
        QCOMPARE(list->asDate(QStringLiteral("due_date")), e.date.addMonths(1));
    }

    // A plan every 100 running hours on a machine read at 0 h (1 January), 50 (10 February), 100
    // (1 March), 150 (16 March) and 190 (25 March), never executed: whatever day the list is
    // computed, the plan fell due on 1 March, when the readings reached its limit, and stays
    // overdue, 90 hours past it; so do limits reached months before a machine's recent readings.
    void dueByHoursDoesNotMoveWithTheDay_data()
    {
        QTest::addColumn<QDate>("today");
        for (const QDate &day : {QDate(2025, 3, 25), QDate(2025, 4, 10), QDate(2025, 6, 30), QDate(2025, 7, 15),
                                 QDate(2025, 8, 20), QDate(2025, 9, 22), QDate(2026, 12, 31)})
            QTest::newRow(qPrintable(day.toString(Qt::ISODate))) << day;
    }
    void dueByHoursDoesNotMoveWithTheDay()
    {
        QFETCH(QDate, today);
        addReadings(QStringLiteral("M1"), {"2025-01-01=0", "2025-02-10=50", "2025-03-01=100", "2025-03-16=150", "2025-03-25=190"});
        const int plan = addPlan(c(), ids, QStringLiteral("M1"), QStringLiteral("CAMBIO OLIO"), 0, QString(),
                                 QDate(2025, 1, 1), {}, {}, 100.0);
        // M2, read every month through the year: its limits were reached long before the readings
        // of its last 90 days.
        QStringList monthly{"2025-01-01=0"};
        for (int month = 3; month <= 12; ++month)
            monthly << QStringLiteral("2025-%1-01=%2").arg(month, 2, 10, QLatin1Char('0')).arg(100 + 50 * (month - 3));
        addReadings(QStringLiteral("M2"), monthly);
        const int onReading = addPlan(c(), ids, QStringLiteral("M2"), QStringLiteral("FILTRI"), 0, QString(),
                                      QDate(2025, 1, 1), {}, {}, 100.0);
        const int between = addPlan(c(), ids, QStringLiteral("M2"), QStringLiteral("CINGHIE"), 0, QString(),
                                     QDate(2025, 1, 1), {}, {}, 130.0);   // 30 of 50 hours in 31 days
        QCOMPARE(DueList::compute(c(), {}, today), 3);
        QCOMPARE(dueRow(plan), (QVariantList{QDate(2025, 3, 1), int(today.daysTo(QDate(2025, 3, 1))), -90.0,
                                             DueList::overdueText()}));
        QCOMPARE(dueRow(onReading), (QVariantList{QDate(2025, 3, 1), int(today.daysTo(QDate(2025, 3, 1))), -450.0,
                                                  DueList::overdueText()}));
        QCOMPARE(dueRow(between), (QVariantList{QDate(2025, 3, 20), int(today.daysTo(QDate(2025, 3, 20))), -420.0,
                                                DueList::overdueText()}));
        // Until an execution: then it counts from that one.
        scalar(c(), QStringLiteral("insert into PM_EXECUTION (ID_PLAN, \"occurrence\", \"due_date\", \"A_date\", \"time\", "
                                   "\"hours\") values (?, 1, '2025-03-01', '2025-03-16', '10:00', 150)"),
               {plan});
        QCOMPARE(DueList::compute(c(), DueList::Filter{ids.value("M1")}, today), 1);   // M1 alone
        const QVariantList after = dueRow(plan);
        QCOMPARE(after.value(2).toDouble(), 60.0);   // 250 at the limit, 190 read
        QVERIFY(after.value(0).toDate() > QDate(2025, 3, 25));
    }

    // Due today is due, not overdue, by the calendar and by the hours; by the hours "Ore mancanti"
    // shows what is left at the last reading (0 at the limit), empty for a plan by the calendar
    // alone, and the hours left without a day when the use is not known yet.
    void dueTodayAndTheHoursLeft()
    {
        const QDate today = Clock::today();
        const int calendar = addPlan(c(), ids, QStringLiteral("M1"), QStringLiteral("A"), 10, QStringLiteral("D"),
                                     today.addDays(-10));
        addReadings(QStringLiteral("M1"), {today.addDays(-20).toString(Qt::ISODate) + "=100",
                                           today.toString(Qt::ISODate) + "=300"});
        const int hours = addPlan(c(), ids, QStringLiteral("M1"), QStringLiteral("B"), 0, QString(), today.addDays(-20), {}, {},
                                  300.0);   // from 0 h: 300 reached today
        const int soon = addPlan(c(), ids, QStringLiteral("M1"), QStringLiteral("C"), 0, QString(), today.addDays(-20), {}, {},
                                 320.0);    // 10 h a day: two days left
        addReadings(QStringLiteral("M2"), {today.addDays(-5).toString(Qt::ISODate) + "=40"});
        const int unknown = addPlan(c(), ids, QStringLiteral("M2"), QStringLiteral("D"), 0, QString(), today.addDays(-5), {},
                                    {}, 100.0);
        QCOMPARE(DueList::compute(c(), {}), 4);
        QCOMPARE(dueRow(calendar), (QVariantList{today, 0, QVariant(), DueList::todayText()}));
        QCOMPARE(dueRow(hours), (QVariantList{today, 0, 0.0, DueList::todayText()}));
        QCOMPARE(dueRow(soon), (QVariantList{today.addDays(2), 2, 20.0, DueList::plannedText()}));
        QCOMPARE(dueRow(unknown), (QVariantList{QVariant(), QVariant(), 60.0, DueList::unknownText()}));
    }

    // The working rows go in a few hundred to a statement: every plan listed once, with its own
    // figures, whatever the batch it fell in.
    void manyPlansInTheDueList()
    {
        const QDate today = Clock::today();
        const int plans = 2 * 250 + 7;
        QHash<int, int> everyOf;
        for (int i = 0; i < plans; ++i) {
            const int every = 1 + i % 40;
            const int plan = addPlan(c(), ids, i % 2 ? QStringLiteral("M2") : QStringLiteral("M1/A"),
                                     QStringLiteral("PIANO %1").arg(i), every, QStringLiteral("D"), today.addDays(-i % 17));
            everyOf.insert(plan, every - i % 17);
        }
        QCOMPARE(DueList::compute(c(), {}), plans);
        QCOMPARE(count(c(), QStringLiteral("PM_DUE")), plans);
        QCOMPARE(scalar(c(), QStringLiteral("select count(distinct ID_PLAN) from PM_DUE")).toInt(), plans);
        Query q(c(), QStringLiteral("select ID_PLAN, \"days_left\", \"title\", \"state\" from PM_DUE"));
        q.exec();
        int wrong = 0;
        while (q.next()) {
            const int left = everyOf.value(q.value(0).toInt());
            wrong += q.value(1).toInt() != left || !q.value(2).toString().startsWith(QStringLiteral("PIANO "))
                     || (q.value(3).toString() == DueList::overdueText()) != (left < 0);
        }
        QCOMPARE(wrong, 0);
        // Computed again: the same rows, no more.
        QCOMPARE(DueList::compute(c(), {}), plans);
        QCOMPARE(count(c(), QStringLiteral("PM_DUE")), plans);
    }

    // A refused execution tells why and writes nothing: no execution, no movement, no work order.
    void refusedExecutions_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("not enough stock") << "stock" << "Giacenza insufficiente per il ricambio P2";
        QTest::newRow("in the future") << "future" << "nel futuro";
        QTest::newRow("no operator") << "nobody" << "almeno un operatore";
        QTest::newRow("text in hours") << "text" << "Ore di MARIO ROSSI non valide";
        QTest::newRow("hours beyond ten thousand") << "big" << "'10000' è troppo grande";
        QTest::newRow("text in a quantity") << "quantity" << "Quantità di P1 non valida";
        QTest::newRow("zero quantity") << "zero" << "maggiore di zero";
        QTest::newRow("plan suspended meanwhile") << "suspended" << "sospeso";
        QTest::newRow("asset deleted meanwhile") << "deleted" << "non esiste più";
        QTest::newRow("a work order already open") << "open" << "già un Modulo di Guasto aperto";
        QTest::newRow("the same occurrence again") << "twice" << "già stata registrata";
    }
    void refusedExecutions()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const int plan = duePlan({{QStringLiteral("P1"), 2.0}, {QStringLiteral("P2"), kind == QLatin1String("stock") ? 2.0 : 1.0}});
        if (kind == QLatin1String("twice")) {
            PreventiveExecution first = PreventiveExecution::forPlan(c(), plan, 1, QDate());
            first.date = Clock::today().addDays(-2);
            first.time = QTime(7, 0);
            first.operators = {{ids.value("OP2"), QStringLiteral("LUIGI BIANCHI"), 1.0, 0.0}};
            first.parts.clear();
            QVERIFY_THROWS_NO_EXCEPTION(ExecutionPosting::post(c(), first, false));
            dm->commit();
        }
        const int movements = count(second(), QStringLiteral("ADD_PICK"));
        const int executions = count(second(), QStringLiteral("PM_EXECUTION"));
        const int workOrders = count(second(), QStringLiteral("WORK_ORDER"));
        TPMExecDlg dlg;
        QVERIFY(dlg.prepareFor(plan, 1, QDate()));
        QVERIFY(GuiTest::showActive(&dlg));
        if (kind != QLatin1String("nobody"))
            fillExecution(dlg, kind == QLatin1String("text") ? QStringLiteral("uno")
                               : kind == QLatin1String("big") ? QStringLiteral("10000") : QStringLiteral("2"));
        if (kind == QLatin1String("future")) {
            dlg.ExecDate->setDate(Clock::today().addDays(1));
        } else if (kind == QLatin1String("quantity")) {
            GuiTest::retype(dlg.partQuantity(dlg.partRow(QStringLiteral("P1"))), QStringLiteral("2 pezzi"));
        } else if (kind == QLatin1String("zero")) {
            GuiTest::retype(dlg.partQuantity(dlg.partRow(QStringLiteral("P1"))), QStringLiteral("0"));
        } else if (kind == QLatin1String("suspended")) {
            scalar(c(), QStringLiteral("update PM_PLAN set SUSPENDED = 'S'"));
        } else if (kind == QLatin1String("deleted")) {
            scalar(c(), QStringLiteral("delete from LEVEL1 where \"code_prefix\" = 'M1/A'"));
        } else if (kind == QLatin1String("open")) {
            scalar(c(), QStringLiteral("insert into WORK_ORDER (ID_OP, \"code_prefix\", \"start_date\", \"start_time\", "
                                       "\"short_descr\", STATUS, MACHINE_STATUS, PRIORITY) values (?, 'M1/A', ?, "
                                       "'08:00', 'PERDITA', 'O', 'Y', 'M')"),
                   {ids.value("OP1"), Clock::today()});
            GuiTest::toggle(dlg.OpenWorkOrder);
        }
        dm->commit();
        const int ordersBefore = count(second(), QStringLiteral("WORK_ORDER"));
        QTest::mouseClick(dlg.Record, Qt::LeftButton);
        QVERIFY2(messages->last().contains(message), qPrintable(messages->last()));
        QCOMPARE(dlg.result(), int(QDialog::Rejected));   // still open
        dm->commit();   // nothing of it may have been left behind to commit
        Connection &s = second();
        QCOMPARE(count(s, QStringLiteral("ADD_PICK")), movements);
        QCOMPARE(count(s, QStringLiteral("PM_EXECUTION")), executions);
        QCOMPARE(count(s, QStringLiteral("WORK_ORDER")), ordersBefore);
        QVERIFY(ordersBefore - workOrders <= 1);
        QCOMPARE(stock(s, ids.value("P1")), 10.0);
        QCOMPARE(stock(s, ids.value("P2")), 1.0);
    }

    // The execution window's look-up boxes list each operator and part with its code and find it by
    // either; notes longer than their column are cut with a word, never silently.
    void executionEntry()
    {
        const int plan = duePlan();
        TPMExecDlg dlg;
        QVERIFY(dlg.prepareFor(plan, 1, QDate()));
        QVERIFY(GuiTest::showActive(&dlg));
        dlg.addOperatorRow();
        // The box shows names, while the keys typed below match a code or a name. It needs the
        // focus for the typing and an active window for the Tab steps further on.
        QComboBox *op = dlg.operatorBox(0);
        op->setFocus();
        QTest::keyClicks(op, QStringLiteral("OP2"));   // by its code
        QCOMPARE(op->currentText(), QStringLiteral("LUIGI BIANCHI"));
        // A combo box joins keys typed in quick succession into one search text. Waiting longer
        // than that interval starts a new search; otherwise "mar" would be added to "OP2" and find
        // nothing.
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        QTest::keyClicks(op, QStringLiteral("mar"));   // by its name
        QCOMPARE(op->currentText(), QStringLiteral("MARIO ROSSI"));
        dlg.PartChoice->setFocus();
        QTest::keyClicks(dlg.PartChoice, QStringLiteral("P2"));
        QCOMPARE(dlg.PartChoice->currentText(), QStringLiteral("CINGHIA"));
        // P2 is not among the plan's parts, so this adds a second row. The Tab order below counts
        // on it with partQuantity(1).
        QTest::mouseClick(dlg.AddPart, Qt::LeftButton);
        QVERIFY(dlg.partRow(QStringLiteral("P2")) >= 0);

        // Tab runs through the rows' fields where they stand, between their list and its buttons.
        dlg.ExecTime->setFocus();
        // Each Tab is sent to the widget that has the focus at that moment, starting from the time
        // field. The twelve steps match the twelve widgets expected below.
        QList<QWidget *> stops;
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            stops << QApplication::focusWidget();
        }
        QCOMPARE(stops, (QList<QWidget *>{dlg.Operators, op, dlg.operatorHours(0), dlg.AddOperator, dlg.RemoveOperator,
                                          dlg.Tasks, dlg.Parts, dlg.partQuantity(0), dlg.partQuantity(1), dlg.PartChoice,
                                          dlg.AddPart, dlg.RemovePart}));

        messages->clear();
        dlg.Notes->setFocus();
        dlg.Notes->insertPlainText(QString(3300, QLatin1Char('x')));
        // The message may come after the insertion has returned, so it is waited for. Of the 3300
        // characters 3200 are kept.
        QTRY_VERIFY(!messages->texts().isEmpty());
        QVERIFY2(messages->last().contains(QStringLiteral("troppo lungo")), qPrintable(messages->last()));
        QCOMPARE(dlg.Notes->toPlainText().size(), 3200);
    }

    // Invio in a cell of the execution window confirms the cell (its check, then on to the next
    // field) and never records: recording takes "Registra".
    void invioConfirmsTheCell_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");   // empty: taken, the focus moves on
        QTest::newRow("hours") << "hours" << "2" << "";
        QTest::newRow("hours, not a number") << "hours" << "due" << "Ore di LUIGI BIANCHI non valide";
        QTest::newRow("operator") << "operator" << "" << "";
        QTest::newRow("part quantity") << "quantity" << "3" << "";
        QTest::newRow("part quantity, not a number") << "quantity" << "tre" << "Quantità di P1 non valida";
        QTest::newRow("checklist") << "tasks" << "" << "";
    }
    void invioConfirmsTheCell()
    {
        QFETCH(QString, cell);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        const int plan = duePlan();
        TPMExecDlg dlg;
        QVERIFY(dlg.prepareFor(plan, 1, QDate()));
        QVERIFY(GuiTest::showActive(&dlg));
        dlg.AddOperator->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);   // "Aggiungi operatore"
        QCOMPARE(dlg.Operators->rowCount(), 1);
        // Each cell, and where Invio takes the focus from it.
        const QHash<QString, QPair<QWidget *, QWidget *>> cells = {
            {QStringLiteral("hours"), {dlg.operatorHours(0), dlg.AddOperator}},
            {QStringLiteral("operator"), {dlg.operatorBox(0), dlg.operatorHours(0)}},
            {QStringLiteral("quantity"), {dlg.partQuantity(0), dlg.PartChoice}},
            {QStringLiteral("tasks"), {dlg.Tasks, dlg.Tasks}}};
        QWidget *field = cells.value(cell).first, *next = cells.value(cell).second;
        if (cell == QLatin1String("tasks"))
            dlg.Tasks->setCurrentRow(0);
        field->setFocus();
        if (!typed.isEmpty())
            GuiTest::retype(QApplication::focusWidget(), typed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(count(second(), QStringLiteral("PM_EXECUTION")), 0);
        if (message.isEmpty()) {
            QCOMPARE(messages->texts(), QStringList());
            QCOMPARE(QApplication::focusWidget(), next);
        } else {
            QVERIFY2(messages->last().contains(message), qPrintable(messages->last()));
            QCOMPARE(QApplication::focusWidget(), field);
            GuiTest::retype(field, QStringLiteral("1"));
        }
        // "Registra" records what the cells hold.
        if (cell != QLatin1String("hours"))
            GuiTest::retype(dlg.operatorHours(0), QStringLiteral("2"));
        dlg.Record->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(count(second(), QStringLiteral("PM_EXECUTION")), 0);   // the due list commits
        dm->commit();
        QCOMPARE(count(second(), QStringLiteral("PM_EXECUTION")), 1);
    }

    // Preventive work is not a failure: the indicators, the status board and the failure trend
    // are the same with and without executions.
    void failureFiguresUnchanged()
    {
        const QDate today = Clock::today();
        const QString wo = QStringLiteral("insert into WORK_ORDER (ID_OP, \"code_prefix\", \"start_date\", \"start_time\", "
                                          "\"short_descr\", SUPCOST, OPECOST, SPPCOST, STATUS, MACHINE_STATUS, PRIORITY) "
                                          "values (?, ?, ?, '08:00', 'GUASTO', 10, 20, 30, ?, 'N', 'H') returning ID_WO");
        const int closed = scalar(c(), wo, {ids.value("OP1"), "M1/A", today.addDays(-20), "C"}).toInt();
        scalar(c(), QStringLiteral("insert into WO_CLOSURE (ID_WO, \"end_date\", \"end_time\", \"result\") "
                                   "values (?, ?, '12:00', 'RIPARATO')"),
               {closed, today.addDays(-19)});
        scalar(c(), wo, {ids.value("OP2"), "M2", today.addDays(-3), "O"});
        const int plan = duePlan();
        const QDate from = today.addYears(-1), to = today;
        const QString before = failureFigures(*dm, from, to);
        QVERIFY(before.contains(QStringLiteral("M1")));
        for (int k = 0; k < 3; ++k) {
            PreventiveExecution e = PreventiveExecution::forPlan(c(), plan, k + 1, QDate());
            e.date = today.addDays(-30 + 10 * k);
            e.time = QTime(9, 0);
            e.operators = {{ids.value("OP1"), QStringLiteral("MARIO ROSSI"), 2.0, 0.0}};
            QVERIFY_THROWS_NO_EXCEPTION(ExecutionPosting::post(c(), e, false));
        }
        dm->commit();
        QCOMPARE(count(c(), QStringLiteral("PM_EXECUTION")), 3);
        QCOMPARE(failureFigures(*dm, from, to), before);
    }

    // The history of a machine holds its failures and its executions by date; the cost summary
    // adds up the executions of the period by machine and by plan.
    void historyAndCosts()
    {
        const QDate today = Clock::today();
        const int plan = duePlan();
        scalar(c(), QStringLiteral("insert into WORK_ORDER (ID_OP, \"code_prefix\", \"start_date\", \"start_time\", "
                                   "\"short_descr\", SUPCOST, OPECOST, SPPCOST, STATUS, MACHINE_STATUS, PRIORITY) "
                                   "values (?, 'M1', ?, '08:00', 'ROTTURA', 0, 0, 0, 'O', 'N', 'H')"),
               {ids.value("OP1"), today.addDays(-5)});
        PreventiveExecution e = PreventiveExecution::forPlan(c(), plan, 1, QDate());
        e.date = today.addDays(-7);
        e.time = QTime(9, 0);
        e.operators = {{ids.value("OP2"), QStringLiteral("LUIGI BIANCHI"), 3.0, 0.0}};
        QVERIFY_THROWS_NO_EXCEPTION(ExecutionPosting::post(c(), e, false));
        dm->commit();

        TPMHistoryDlg history(nullptr);
        QVERIFY(history.prepare());
        QVERIFY(history.showAsset(QStringLiteral("M1")));
        RecordSet *h = history.history();
        QCOMPARE(h->recordCount(), 2);
        QCOMPARE(h->value(0, QStringLiteral("kind")).toString(), QStringLiteral("Guasto"));
        QCOMPARE(h->value(1, QStringLiteral("kind")).toString(), QStringLiteral("Preventiva"));
        QCOMPARE(h->value(1, QStringLiteral("cost")).toDouble(), 130.0);   // 3 h at 40, 2 filters at 5
        QVERIFY(history.showAsset(QStringLiteral("M2")));
        QCOMPARE(h->recordCount(), 0);

        TPMCostDlg costs;
        costs.From->setDate(today.addDays(-10));
        costs.To->setDate(today);
        QVERIFY(costs.prepare());
        QCOMPARE(costs.byMachine()->recordCount(), 1);
        QCOMPARE(costs.byMachine()->value(0, QStringLiteral("labour")).toDouble(), 120.0);
        QCOMPARE(costs.byPlan()->value(0, QStringLiteral("total")).toDouble(), 130.0);
        costs.From->setDate(today.addDays(-6));
        QVERIFY(costs.CalculateClick());
        QCOMPARE(costs.byMachine()->recordCount(), 0);
        costs.From->setDate(today.addDays(1));
        QVERIFY(!costs.CalculateClick());
        QVERIFY(messages->last().contains(QStringLiteral("viene dopo")));
    }

    // A summary adds up every row of its list even when the list's reading stops exactly at the
    // end of a batch and its count has not come yet (the list then counts one row more than it
    // holds): no empty row past the end is counted.
    void historySummaryAtABatchsEnd_data()
    {
        QTest::addColumn<int>("failures");
        QTest::newRow("one short of a batch") << 199;
        QTest::newRow("a whole first batch") << 200;
        QTest::newRow("one past a batch") << 201;
    }
    void historySummaryAtABatchsEnd()
    {
        QFETCH(int, failures);
        const QDate today = Clock::today();
        Query insert(c(), QStringLiteral("insert into WORK_ORDER (ID_OP, \"code_prefix\", \"start_date\", \"start_time\", "
                                         "\"short_descr\", SUPCOST, OPECOST, SPPCOST, STATUS, MACHINE_STATUS, PRIORITY) "
                                         "values (:OP, 'M1', :DAY, '08:00', 'ROTTURA', 1, 0, 0, 'O', 'N', 'H')"));
        for (int i = 0; i < failures; ++i)
            insert.bind(QStringLiteral("OP"), ids.value("OP1")).bind(QStringLiteral("DAY"), today.addDays(-i)).exec();
        dm->commit();

        TPMHistoryDlg history(nullptr);
        QVERIFY(history.prepare());
        QVERIFY(history.showAsset(QStringLiteral("M1")));
        QVERIFY2(history.Summary->text().startsWith(QStringLiteral("%1 guasti, 0 esecuzioni preventive").arg(failures)),
                 qPrintable(history.Summary->text()));
        QCOMPARE(history.history()->recordCount(), failures);
    }

    // The execution's sheet: printed from the execution window before anything is recorded, a form
    // to take to the machine (empty boxes, lines to fill in, the plan's parts without costs); printed
    // from the history once recorded, with the ticks, hours, costs, notes and totals. One A4 page.
    void executionSheet()
    {
        if (!PrintedPdf::available())
            QSKIP("pdftotext/pdfinfo (poppler-utils) not installed");
        QTemporaryDir dir;
        int printed = 0;
        auto print = [&](QAbstractButton *button, QWidget *focus) {
            PrintedPdf::Dialog dialog{dir.filePath(QStringLiteral("esecuzione-%1.pdf").arg(++printed))};
            PrintSupport::setPrintDialog(dialog.function());
            if (focus) {
                focus->setFocus();
                QTest::keyClick(focus, Qt::Key_P, Qt::ControlModifier);   // the shortcut
            } else {
                QTest::mouseClick(button, Qt::LeftButton);
            }
            [&] { QVERIFY(QTest::qWaitFor([&] { return dialog.shown > 0; }, 2000)); }();
            if (!qEnvironmentVariableIsEmpty("CMMS_SCREENSHOTS"))
                QFile::copy(dialog.pdf, QDir(qEnvironmentVariable("CMMS_SCREENSHOTS")).filePath(QFileInfo(dialog.pdf).fileName()));
            [&] { QCOMPARE(PrintedPdf::pageSize(dialog.pdf).toSize(), QSize(595, 842)); }();   // A4, portrait
            const QStringList pages = PrintedPdf::pages(dialog.pdf);
            [&] { QCOMPARE(pages.size(), 1); }();
            return pages.join(QString()).simplified();
        };
        const int plan = duePlan({{QStringLiteral("P1"), 2.0}});
        scalar(c(), QStringLiteral("update PM_PLAN set \"duration\" = 1.5 where ID_PLAN = ?"), {plan});
        TPMExecDlg exec;
        QVERIFY(exec.prepareFor(plan, 1, QDate(2024, 2, 29)));
        QVERIFY(GuiTest::showActive(&exec));
        QString text = print(exec.Print, nullptr);
        for (const QString &expected :
             {TMAINdlg::plantName(), QStringLiteral("Manutenzione preventiva DA ESEGUIRE"), QStringLiteral("CAMBIO FILTRO"),
              QStringLiteral("M1/A — IDRAULICA"), QStringLiteral("M1 — PRESSA"), QStringLiteral("29/02/2024 (esecuzione n. 1)"),
              QStringLiteral("Specializzazione: MECCANICO"), QStringLiteral("Durata stimata: 1,5 ore"),
              QStringLiteral("1 SCARICARE L'OLIO ☐"), QStringLiteral("2 CAMBIARE IL FILTRO ☐"), QStringLiteral("P1 FILTRO OLIO 2"),
              QStringLiteral("Firma del tecnico"), QStringLiteral("Firma del responsabile"), QStringLiteral("Pagina 1 di 1")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral("\n---\n") + text));
        QVERIFY2(!text.contains(QStringLiteral("€")) && !text.contains(ExecutionSheet::doneBox()), qPrintable(text));

        fillExecution(exec);
        exec.Notes->setPlainText(QStringLiteral("Filtro vecchio molto sporco"));
        QTest::mouseClick(exec.Record, Qt::LeftButton);
        QCOMPARE(exec.result(), int(QDialog::Accepted));
        const PreventiveExecution recorded = exec.recorded();
        dm->commit();

        TPMHistoryDlg history(nullptr);
        QVERIFY(history.prepare());
        QVERIFY(history.showAsset(QStringLiteral("M1")));
        QVERIFY(GuiTest::showActive(&history));
        QVERIFY(history.history()->locate(QStringLiteral("ref"), recorded.id));
        QVERIFY(history.Print->isEnabled());
        text = print(history.Print, history.Grid);
        for (const QString &expected :
             {QStringLiteral("Manutenzione preventiva n. %1 ESEGUITA").arg(recorded.id),
              QStringLiteral("Eseguita il: %1 alle %2").arg(recorded.date.toString(QStringLiteral("dd/MM/yyyy")),
                                                            recorded.time.toString(QStringLiteral("hh:mm"))),
              QStringLiteral("1 SCARICARE L'OLIO ☑"), QStringLiteral("2 CAMBIARE IL FILTRO ☐"),
              QStringLiteral("MARIO ROSSI 1,5 45,00 €"), QStringLiteral("P1 FILTRO OLIO 2 5,00 € 10,00 €"),
              QStringLiteral("Filtro vecchio molto sporco"), QStringLiteral("45,00 € 10,00 € 55,00 €"),
              QStringLiteral("Firma del tecnico")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral("\n---\n") + text));

        // A failure selected: nothing to print as an execution.
        scalar(c(), QStringLiteral("insert into WORK_ORDER (ID_OP, \"code_prefix\", \"start_date\", \"start_time\", "
                                   "\"short_descr\", SUPCOST, OPECOST, SPPCOST, STATUS, MACHINE_STATUS, PRIORITY) "
                                   "values (?, 'M1', ?, '08:00', 'ROTTURA', 0, 0, 0, 'O', 'N', 'H')"),
               {ids.value("OP1"), Clock::today()});
        dm->commit();
        QVERIFY(history.showAsset(QStringLiteral("M1")));
        QVERIFY(history.history()->locate(QStringLiteral("kind"), QStringLiteral("Guasto")));
        QVERIFY(!history.Print->isEnabled());
        QCOMPARE(messages->texts().filter(QStringLiteral("Impossibile")), QStringList());
    }

    // On the sample plant every window opens with rows in its lists and fits a 1366x768 screen
    // (CMMS_GRAB=folder saves a picture of each at its opening size and at that screen's size).
    // A seed makes the same plant relative to the day it is made, on month ends, leap days and
    // the days daylight saving changes alike: the same work orders on the same days before it,
    // open or closed, a machine down among them; the same plans overdue (about one in eight),
    // the others due about as many days ahead (monthly plans follow the lengths of the months
    // they fall in).
    void samplePlantTheSameWhateverTheDay()
    {
        struct Made {
            QString orders;                 // every work order relative to the day made
            int open = 0, down = 0;
            QMap<int, QPair<QString, int>> due;   // plan: state, days left
        };
        auto make = [this](const QDate &day) {
            const TestClock::At at(day, QTime(7, 30));
            const ConnectionSettings made = TestDatabase::fresh();
            Connection c;
            c.open(made);
            SamplePlant::Options options;
            options.users = false;
            options.seed = 11;
            SamplePlant::generate(c, options);   // made "today"
            Made m;
            Query w(c, QStringLiteral("select w.ID_WO, w.\"code_prefix\", w.\"start_date\", w.\"start_time\", w.STATUS, "
                                      "w.MACHINE_STATUS, w.PRIORITY, k.\"end_date\", k.\"end_time\" from WORK_ORDER w "
                                      "left join WO_CLOSURE k on k.ID_WO = w.ID_WO order by w.ID_WO"));
            w.exec();
            QStringList rows;
            while (w.next()) {
                rows << QStringLiteral("%1 %2 %3 %4 %5%6%7 %8 %9").arg(w.value(0).toInt()).arg(w.value(1).toString())
                            .arg(day.daysTo(w.value(2).toDate())).arg(w.value(3).toTime().toString())
                            .arg(w.value(4).toString(), w.value(5).toString(), w.value(6).toString())
                            .arg(w.value(7).isNull() ? QString() : QString::number(day.daysTo(w.value(7).toDate())))
                            .arg(w.value(8).toTime().toString());
                m.open += w.value(4).toString() == QLatin1String("O");
                m.down += w.value(4).toString() == QLatin1String("O") && w.value(5).toString() == QLatin1String("N");
            }
            m.orders = rows.join(QLatin1Char('\n'));
            DueList::compute(c, {});
            Query d(c, QStringLiteral("select ID_PLAN, \"state\", \"days_left\" from PM_DUE"));
            d.exec();
            while (d.next())
                m.due.insert(d.value(0).toInt(), {d.value(1).toString(), d.value(2).toInt()});
            c.rollback();
            return m;
        };
        const Made first = make(QDate(2027, 1, 2));
        QVERIFY2(first.open >= 2 && first.down >= 1, qPrintable(QStringLiteral("%1 open, %2 down").arg(first.open).arg(first.down)));
        int overdue = 0;
        for (const auto &d : first.due)
            overdue += d.first == DueList::overdueText();
        QVERIFY2(overdue * 10 >= first.due.size() && overdue * 6 <= first.due.size(), qPrintable(QString::number(overdue)));
        for (const QDate &day : {QDate(2027, 2, 28), QDate(2027, 3, 1), QDate(2028, 2, 29), QDate(2027, 3, 28),
                                 QDate(2027, 10, 31), QDate(2027, 12, 31), QDate(2030, 7, 1)}) {
            const Made other = make(day);
            const QString on = day.toString(Qt::ISODate);
            const QStringList was = first.orders.split(QLatin1Char('\n')), now = other.orders.split(QLatin1Char('\n'));
            int same = 0;
            while (same < was.size() && same < now.size() && was.at(same) == now.at(same))
                ++same;
            QVERIFY2(was == now, qPrintable(on + QStringLiteral(": ") + now.value(same) + QStringLiteral(", first ")
                                            + was.value(same)));
            QCOMPARE(other.open, first.open);
            QCOMPARE(other.down, first.down);
            QCOMPARE(other.due.keys(), first.due.keys());
            for (auto it = first.due.cbegin(); it != first.due.cend(); ++it) {
                const QPair<QString, int> was = it.value(), now = other.due.value(it.key());
                QVERIFY2(now.first == was.first && std::abs(now.second - was.second) <= 3,
                         qPrintable(QStringLiteral("%1, plan %2: %3 %4, first %5 %6").arg(on).arg(it.key())
                                        .arg(now.first).arg(now.second).arg(was.first).arg(was.second)));
            }
        }
    }

    void windowsOnTheSamplePlant()
    {
        dm.reset();
        settings = TestDatabase::fresh();
        {
            Connection made;
            made.open(settings);
            SamplePlant::Options options;
            options.users = false;
            SamplePlant::generate(made, options);
            made.commit();
        }
        dm = std::make_unique<TDataModule1>();
        dm->connectTo(settings);
        LongWork::watch(dm->ZConnection());   // as the program's windows do
        TPMExecDlg exec;
        TPMDueDlg due(&exec);
        TPMPlanDlg plans(nullptr);
        TPMReadingDlg readings;
        TPMHistoryDlg history(nullptr);
        TPMCostDlg costs;
        costs.From->setDate(Clock::today().addYears(-1));
        const QList<QPair<CmmsDialog *, QString>> windows = {{&due, "scadenzario"}, {&plans, "piani"},
                                                             {&readings, "letture"}, {&history, "storico"},
                                                             {&costs, "costi"}};
        // What a glance at a list cannot read: a cell cut short, a column of figures with more
        // than one number of decimals ("27.825" beside "27.363,1").
        auto listFaults = [](CmmsDialog *dialog, const QString &name) {
            QStringList faults;
            for (RecordGrid *grid : dialog->findChildren<RecordGrid *>()) {
                if (!grid->isVisible())
                    continue;
                const QFontMetrics cells = grid->fontMetrics();
                const int margins = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
                for (int col = 0; col < grid->model()->columnCount(); ++col) {
                    if (grid->isColumnHidden(col))
                        continue;
                    const QString title = grid->model()->headerData(col, Qt::Horizontal).toString();
                    QSet<int> decimals;
                    for (int r = 0; r < qMin(grid->model()->rowCount(), 200); ++r) {
                        const QString text = grid->model()->index(r, col).data().toString();
                        if (cells.horizontalAdvance(text) > grid->columnWidth(col) - margins)
                            faults << QStringLiteral("%1: \"%2\" cut in %3").arg(name, text, title);
                        static const QRegularExpression number(QStringLiteral("^-?[0-9.]+(,([0-9]+))?( €)?$"));
                        const QRegularExpressionMatch m = number.match(QString(text).replace(QChar(0xA0), QLatin1Char(' ')));
                        if (m.hasMatch() && grid->columnRole(col) == RecordGrid::ColumnRole::Figure)
                            decimals << int(m.captured(2).size());
                    }
                    if (decimals.size() > 1)
                        faults << QStringLiteral("%1: \"%2\" mixes numbers of decimals").arg(name, title);
                }
            }
            faults.removeDuplicates();
            return faults;
        };
        QStringList faults;
        for (const auto &[dialog, name] : windows) {
            QVERIFY2(dialog->prepare(), qPrintable(name));
            if (dialog == &history)
                QVERIFY(history.showAsset(scalar(c(), QStringLiteral("select first 1 \"code\" from MACHINE order by 1")).toString()));
            if (dialog == &plans)   // the plan with the most spare parts
                QVERIFY(plans.recordSet()->locate(QStringLiteral("ID_PLAN"), scalar(c(), QStringLiteral(
                    "select first 1 ID_PLAN from PM_PLAN_PART group by ID_PLAN order by count(*) desc, 1"))));
            QVERIFY(GuiTest::showActive(dialog));
            QVERIFY2(dialog->width() <= 1366 && dialog->height() <= 740, qPrintable(name));
            for (RecordGrid *grid : dialog->findChildren<RecordGrid *>())
                if (grid->objectName() != QLatin1String("TaskGrid"))
                    QVERIFY2(grid->model()->rowCount() > 0, qPrintable(name + QLatin1Char(' ') + grid->objectName()));
            QTest::qWait(20);
            faults << listFaults(dialog, name);
            GuiTest::grabIfAsked(dialog, name);
            dialog->resize(1366, 740);
            QTest::qWait(20);
            faults << listFaults(dialog, name + QStringLiteral(" at 1366"));
            GuiTest::grabIfAsked(dialog, name + QStringLiteral("-1366"));
            dialog->hide();
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        due.dueList()->first();
        QVERIFY(exec.prepareFor(due.dueList()->asInt(QStringLiteral("ID_PLAN")), due.dueList()->asInt(QStringLiteral("occurrence")),
                                due.dueList()->asDate(QStringLiteral("due_date"))));
        QTest::mouseClick(exec.AddOperator, Qt::LeftButton);
        QVERIFY(GuiTest::showActive(&exec));
        QVERIFY(exec.width() <= 1366 && exec.height() <= 740);
        GuiTest::grabIfAsked(&exec, QStringLiteral("esecuzione"));
        exec.resize(1366, 740);
        GuiTest::grabIfAsked(&exec, QStringLiteral("esecuzione-1366"));
        QCOMPARE(messages->texts(), QStringList());
    }
};

// Supplies main() with a QApplication, which the windows need. The moc output is included below
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
