// Preventive maintenance driven through its windows as a user does: plans, readings, the due
// list and executions recorded from it, with the store and the register checked through a second
// connection; the tables added to a database made before them; the failure figures unchanged.

#include "MaintenancePlant.h"

#include "support/GuiTest.h"
#include "support/MessageRecorder.h"
#include "support/PrintedPdf.h"
#include "support/TestDatabase.h"

#include "data/DataModule.h"
#include "data/FailureTrend.h"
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
#include "app/RecordGrid.h"
#include "app/TMAINdlg.h"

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
#include <QTemporaryDir>
#include <QToolTip>
#include <memory>

using namespace MaintenancePlant;
using GuiTest::press;

namespace {

// What the failure figures show: indicators per machine, the status board and the failure trend.
QString failureFigures(TDataModule1 &dm, const QDate &from, const QDate &to)
{
    QStringList out;
    dm.SetIndicatorPeriod(from, to);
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

class TestMaintenance : public QObject {
    Q_OBJECT

    ConnectionSettings settings;
    std::unique_ptr<TDataModule1> dm;
    std::unique_ptr<Connection> other;   // the second statement's connection
    QHash<QString, int> ids;
    std::unique_ptr<MessageRecorder> messages;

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
    // A plan due (monthly) since ten days: its start was a month and ten days ago.
    int duePlan(const QList<QPair<QString, double>> &parts = {{QStringLiteral("P1"), 2.0}})
    {
        const int plan = addPlan(c(), ids, QStringLiteral("M1/A"), QStringLiteral("CAMBIO FILTRO"), 1, QStringLiteral("M"),
                                 QDate::currentDate().addMonths(-1).addDays(-10),
                                 {QStringLiteral("SCARICARE L'OLIO"), QStringLiteral("CAMBIARE IL FILTRO")}, parts);
        dm->commit();
        return plan;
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
        settings = TestDatabase::fresh();
        dm = std::make_unique<TDataModule1>();
        dm->connectTo(settings);
        LongWork::watch(dm->ZConnection());   // as the program's windows do
        ids = seed(c());
        dm->commit();
        messages = std::make_unique<MessageRecorder>();
    }
    void cleanup()
    {
        PrintSupport::setPrintDialog({});
        messages.reset();
        other.reset();
        dm.reset();
    }

    // The catalogue of the program's own tables is what their scripts create, beside the 24.
    void tablesMatchTheCatalogue()
    {
        for (const TableDef &t : OwnTables::tables()) {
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
            made.executeScript(TDataModule1::schemaScript());
            // A table of someone else's under one of the feature's names: the script cannot finish.
            if (blocked)
                made.executeScript(QStringLiteral("create table PM_EXEC_TASK (X integer)"));
            made.close();
        }
        dm = std::make_unique<TDataModule1>();
        dm->connectTo(old);
        LongWork::watch(dm->ZConnection());   // as the program's windows do
        QCOMPARE(dm->maintenanceProblem().isEmpty(), !blocked);
        QCOMPARE(OwnTables::missing(c()).isEmpty(), !blocked);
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
        if (assetDeleted)
            scalar(c(), QStringLiteral("delete from MACHINE where \"code\" = 'M2'"));
        messages->clear();
        press(dlg.navigator(), Navigator::Post);
        const bool posted = message.isEmpty() && every != QLatin1String("due");
        QCOMPARE(dlg.plans()->state() == RecordSet::Browse, posted);
        if (every == QLatin1String("due"))
            QVERIFY2(!messages->last().isEmpty() && messages->lastKind() == Messages::Warning, qPrintable(messages->last()));
        else if (!posted)
            QVERIFY2(messages->last().contains(message), qPrintable(messages->last()));
        if (posted) {
            dlg.OKBtnClick();
            dm->commit();
        } else {
            dlg.plans()->cancel();
            dm->rollback();
        }
        QCOMPARE(count(second(), QStringLiteral("PM_PLAN")), posted ? 1 : 0);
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
        QVERIFY(dlg.Part->choose(QStringLiteral("P1")));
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
        e.date = QDate::currentDate().addDays(-1);
        e.time = QTime(8, 0);
        e.operators = {{ids.value("OP1"), QStringLiteral("MARIO ROSSI"), 1.0, 0.0}};
        e.parts.clear();
        QVERIFY(ExecutionPosting::post(c(), e, false).posted);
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
                 QStringLiteral("N") + QDate::currentDate().toString(Qt::ISODate));
        QCOMPARE(count(second(), QStringLiteral("PM_EXECUTION")), 1);
    }

    // Readings go forward in time and in hours, unless the counter was replaced.
    void readings()
    {
        TPMReadingDlg dlg;
        QVERIFY(dlg.prepare());
        QVERIFY(GuiTest::showActive(&dlg));
        QVERIFY(dlg.chooseMachine(QStringLiteral("M1")));
        const QDate today = QDate::currentDate();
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

    // A plan's title longer than its column: the whole of it in the cell's tooltip (wrapped, as
    // typed); a cell that is not cut has none.
    void longTitleInTheDueList()
    {
        const QString title = QStringLiteral("SOSTITUZIONE <GUARNIZIONI> E TARATURA DELLE VALVOLE DI SICUREZZA DEL CIRCUITO "
                                             "IDRAULICO PRINCIPALE, CON PROVA DI TENUTA A PRESSIONE NOMINALE E VERBALE FINALE");
        addPlan(c(), ids, QStringLiteral("M1/A"), title, 1, QStringLiteral("M"), QDate::currentDate().addDays(-3));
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
        QCOMPARE(list->asInt(QStringLiteral("days_left")), -10);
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

        // The list moves on: the next occurrence, a month after the execution.
        QCOMPARE(list->recordCount(), 0);   // beyond the list's thirty days
        due.Until->setDate(QDate::currentDate().addMonths(2));
        QVERIFY(due.RefreshClick());
        QCOMPARE(list->asInt(QStringLiteral("occurrence")), 2);
        QCOMPARE(list->asDate(QStringLiteral("due_date")), e.date.addMonths(1));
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
            first.date = QDate::currentDate().addDays(-2);
            first.time = QTime(7, 0);
            first.operators = {{ids.value("OP2"), QStringLiteral("LUIGI BIANCHI"), 1.0, 0.0}};
            first.parts.clear();
            QVERIFY(ExecutionPosting::post(c(), first, false).posted);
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
            dlg.ExecDate->setDate(QDate::currentDate().addDays(1));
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
                                       "\"short_descr\", STATUS, MACHINE_STATUS, PRIORITY) values (?, 'M1/A', current_date, "
                                       "'08:00', 'PERDITA', 'O', 'Y', 'M')"),
                   {ids.value("OP1")});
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
        QComboBox *op = dlg.operatorBox(0);
        op->setFocus();
        QTest::keyClicks(op, QStringLiteral("OP2"));   // by its code
        QCOMPARE(op->currentText(), QStringLiteral("LUIGI BIANCHI"));
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        QTest::keyClicks(op, QStringLiteral("mar"));   // by its name
        QCOMPARE(op->currentText(), QStringLiteral("MARIO ROSSI"));
        dlg.PartChoice->setFocus();
        QTest::keyClicks(dlg.PartChoice, QStringLiteral("P2"));
        QCOMPARE(dlg.PartChoice->currentText(), QStringLiteral("CINGHIA"));
        QTest::mouseClick(dlg.AddPart, Qt::LeftButton);
        QVERIFY(dlg.partRow(QStringLiteral("P2")) >= 0);

        // Tab runs through the rows' fields where they stand, between their list and its buttons.
        dlg.ExecTime->setFocus();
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
        QTRY_VERIFY(!messages->texts().isEmpty());
        QVERIFY2(messages->last().contains(QStringLiteral("troppo lungo")), qPrintable(messages->last()));
        QCOMPARE(dlg.Notes->toPlainText().size(), 3200);
    }

    // Preventive work is not a failure: the indicators, the status board and the failure trend
    // are the same with and without executions.
    void failureFiguresUnchanged()
    {
        const QDate today = QDate::currentDate();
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
            QVERIFY(ExecutionPosting::post(c(), e, false).posted);
        }
        dm->commit();
        QCOMPARE(count(c(), QStringLiteral("PM_EXECUTION")), 3);
        QCOMPARE(failureFigures(*dm, from, to), before);
    }

    // The history of a machine holds its failures and its executions by date; the cost summary
    // adds up the executions of the period by machine and by plan.
    void historyAndCosts()
    {
        const QDate today = QDate::currentDate();
        const int plan = duePlan();
        scalar(c(), QStringLiteral("insert into WORK_ORDER (ID_OP, \"code_prefix\", \"start_date\", \"start_time\", "
                                   "\"short_descr\", SUPCOST, OPECOST, SPPCOST, STATUS, MACHINE_STATUS, PRIORITY) "
                                   "values (?, 'M1', ?, '08:00', 'ROTTURA', 0, 0, 0, 'O', 'N', 'H')"),
               {ids.value("OP1"), today.addDays(-5)});
        PreventiveExecution e = PreventiveExecution::forPlan(c(), plan, 1, QDate());
        e.date = today.addDays(-7);
        e.time = QTime(9, 0);
        e.operators = {{ids.value("OP2"), QStringLiteral("LUIGI BIANCHI"), 3.0, 0.0}};
        QVERIFY(ExecutionPosting::post(c(), e, false).posted);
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
        TPMExecDlg exec;
        QVERIFY(exec.prepareFor(plan, 1, QDate(2024, 2, 29)));
        QVERIFY(GuiTest::showActive(&exec));
        QString text = print(exec.Print, nullptr);
        for (const QString &expected :
             {TMAINdlg::plantName(), QStringLiteral("Manutenzione preventiva DA ESEGUIRE"), QStringLiteral("CAMBIO FILTRO"),
              QStringLiteral("M1/A — IDRAULICA"), QStringLiteral("M1 — PRESSA"), QStringLiteral("29/02/2024 (esecuzione n. 1)"),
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
                                   "values (?, 'M1', current_date, '08:00', 'ROTTURA', 0, 0, 0, 'O', 'N', 'H')"),
               {ids.value("OP1")});
        dm->commit();
        QVERIFY(history.showAsset(QStringLiteral("M1")));
        QVERIFY(history.history()->locate(QStringLiteral("kind"), QStringLiteral("Guasto")));
        QVERIFY(!history.Print->isEnabled());
        QCOMPARE(messages->texts().filter(QStringLiteral("Impossibile")), QStringList());
    }

    // On the sample plant every window opens with rows in its lists and fits a 1366x768 screen
    // (CMMS_GRAB=folder saves a picture of each at its opening size and at that screen's size).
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
        costs.From->setDate(QDate::currentDate().addYears(-1));
        const QList<QPair<CmmsDialog *, QString>> windows = {{&due, "scadenzario"}, {&plans, "piani"},
                                                             {&readings, "letture"}, {&history, "storico"},
                                                             {&costs, "costi"}};
        for (const auto &[dialog, name] : windows) {
            QVERIFY2(dialog->prepare(), qPrintable(name));
            if (dialog == &history)
                QVERIFY(history.showAsset(scalar(c(), QStringLiteral("select first 1 \"code\" from MACHINE order by 1")).toString()));
            QVERIFY(GuiTest::showActive(dialog));
            QVERIFY2(dialog->width() <= 1366 && dialog->height() <= 740, qPrintable(name));
            for (RecordGrid *grid : dialog->findChildren<RecordGrid *>())
                if (grid->objectName() != QLatin1String("TaskGrid") && grid->objectName() != QLatin1String("PartGrid"))
                    QVERIFY2(grid->model()->rowCount() > 0, qPrintable(name + QLatin1Char(' ') + grid->objectName()));
            GuiTest::grabIfAsked(dialog, name);
            dialog->resize(1366, 740);
            GuiTest::grabIfAsked(dialog, name + QStringLiteral("-1366"));
            dialog->hide();
        }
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

QTEST_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
