// The change log: what every kind of change made through the windows leaves in it (read through a
// second connection), every table's trigger, a change rolled back, a change without login, no
// password hash ever, the history of a record and the change log's window, the log's tables and
// triggers made at the first open of an older database, and what a desk's account may not do.

#include "LogReader.h"

#include "support/GuiTest.h"
#include "support/DeskFixture.h"
#include "support/MessageRecorder.h"
#include "support/PrintedPdf.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "workorders/WorkOrderFixture.h"

#include "app/AreaRegistration.h"
#include "app/DatePicker.h"
#include "app/EditorDialog.h"
#include "app/PrintSupport.h"
#include "app/RecordGrid.h"
#include "app/TMAINdlg.h"
#include "app/TSysUserDlg.h"
#include "app/TpasswordDlg.h"
#include "budget/TEXTRAcostDlg.h"
#include "changelog/LogValues.h"
#include "changelog/LogVocabulary.h"
#include "changelog/TChangeHistoryDlg.h"
#include "changelog/TChangeLogDlg.h"
#include "changelog/TDeletedRecordsDlg.h"
#include "data/ChangeLogSample.h"
#include "data/ChangeLogSchema.h"
#include "data/Clock.h"
#include "data/DataModule.h"
#include "data/DatabaseSchema.h"
#include "data/PasswordHash.h"
#include "data/RecordSet.h"
#include "data/Savepoint.h"
#include "data/Sql.h"
#include "data/SamplePlant.h"
#include "data/TableCatalogue.h"
#include "import/PlantImport.h"
#include "maintenance/TPMReadingDlg.h"
#include "app/CheckedEdit.h"
#include "stores/KeyLookupBox.h"
#include "stores/TADD_PICKDlg.h"
#include "stores/TSPPDlg.h"
#include "assets/TFLdlg.h"
#include "attachments/Attachments.h"
#include "workorders/TWODetailDlg.h"
#include "workorders/TWOdlg.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QRegularExpression>
#include <QTimer>
#include <QTest>
#include <functional>
#include <memory>

using GuiTest::press;
using GuiTest::retype;
using WorkOrderFixture::Plant;

namespace {

// The steps the dialog table drives.
enum class Step {
    // Each value has its case in drive(). The test table stores a step as an int and
    // dialogChangesAreLogged() casts it back, so the order of the values carries no meaning. The
    // first one is also what a default Step amounts to.
    SkillInsert, SkillEdit, SkillDelete, OperatorRate, SupplierPhone, TypeDelete, VariableInsert, MachineEdit,
    PartReorder, Receipt, Withdrawal, WorkOrderInsert, WorkOrderEdit, Booking, Closure, Reopening, ExtraCost,
    UserInsert, UserPassword, OwnPassword, Reading, Import
};

// A number as the log keeps it, less the zeros the database writes after it ("12.50000000000000").
QString plain(const QString &text)
{
    // Only digits, a point and digits match. A whole number, a day such as 2026-03-10 and a time
    // such as 23:59:00.0000 do not, so they come back untouched. That is why the expected closing
    // time in the reopening row still has its fraction.
    static const QRegularExpression decimal(QStringLiteral("^-?\\d+\\.\\d+$"));
    if (!decimal.match(text).hasMatch())
        return text;
    QString t = text;
    // The point stops this loop, so zeros of the whole part survive: "100.00" becomes "100." here
    // and "100" below, while "12.50000000000000" ends as "12.5" and has no point to drop.
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t;
}

// Gives the changes in the form the test tables are written in: LogReader's text with the numbers
// shortened. A null text and an empty one print alike, so "code=IDR>" stands for a value that was
// there before and is not after.
QStringList plainTexts(const QList<LogReader::Change> &changes)
{
    QStringList all;
    // Taken by value, because the fields are rewritten below and the caller goes on to read the
    // user and account of its own list.
    for (LogReader::Change c : changes) {
        for (auto &value : c.fields) {
            value.first = value.first.isNull() ? QString() : plain(value.first);
            value.second = value.second.isNull() ? QString() : plain(value.second);
        }
        all << c.text();
    }
    return all;
}

} // namespace

// Each test starts from what init() lays down: a desk on a database with the plant's rows, one
// open work order, a main window and ADMIN logged in. The tests then change data through drive(),
// through a window or by plain SQL on the desk's connection, and mostly read the result with
// LogReader::since(), whose separate connection sees only what was committed.
class TestChangeLog : public QObject, public DeskFixture {
    Q_OBJECT

    std::unique_ptr<TMAINdlg> window;
    // Gives the ids of the planted rows by name, as in plant.id["ROSSI"]. init() replaces it for
    // each test, since the ids belong to that test's database.
    Plant plant;
    int workOrder = 0;   // an open work order on M1/A/B

    // Runs a registered dialog from the main window as a user does, the script in it; the main
    // window commits after OK.
    bool run(const QString &name, const std::function<void(CmmsDialog &)> &script)
    {
        // Stands in for the modal run of the dialog. The script works on the shown dialog and has
        // to press its OK or cancel button itself; nothing here closes the dialog for it.
        window->setDialogRunner([&](CmmsDialog &d) {
            // Clears the result an earlier run may have left in the same dialog, so that an
            // Accepted read at the end comes from this script.
            d.setResult(0);
            if (!d.prepare() || !GuiTest::showActive(&d))
                return false;
            // A failed QVERIFY inside the script returns from the script alone. The OK press is
            // its last step, so a script that stops early normally leaves the result other than
            // Accepted and the runner answers false.
            script(d);
            d.hide();
            return d.result() == QDialog::Accepted;
        });
        return window->openDialog(name);
    }
    // Edits (or deletes) the row whose `column` holds `value` in an editor, then OK.
    void editRow(CmmsDialog &d, const QString &column, const QVariant &value, const QString &field, const QString &text)
    {
        // An unchecked cast: the dialog named in run() has to be an EditorDialog, as those passed
        // to editRow(), deleteRow() and insertRow() are taken to be. The windows with their own
        // fields are cast to their own class in drive().
        auto &e = static_cast<EditorDialog &>(d);
        QVERIFY(e.recordSet()->locate(column, value));
        QVERIFY(press(e.navigator(), Navigator::Edit));
        retype(GuiTest::field(&d, field, e.recordSet()), text);
        // The result of the press is not looked at. What counts is the record set: a refused post
        // leaves it editing, and the check below then fails with the messages the user would have
        // been shown.
        press(e.navigator(), Navigator::Post);
        QVERIFY2(!e.recordSet()->isEditing(), qPrintable(messages->texts().join(QStringLiteral(" | "))));
        QVERIFY(GuiTest::clickButton(&d, QStringLiteral("OK")));
    }
    void deleteRow(CmmsDialog &d, const QString &column, const QVariant &value)
    {
        auto &e = static_cast<EditorDialog &>(d);
        QVERIFY(e.recordSet()->locate(column, value));
        // The answer has to be queued before the press, because the question about deleting is
        // asked while the press is still running and the recorder answers it from this queue.
        messages->answers.enqueue(true);
        QVERIFY(press(e.navigator(), Navigator::Delete));
        QVERIFY(GuiTest::clickButton(&d, QStringLiteral("OK")));
    }
    // Fills a new row from pairs of field name and typed text, in the order given, then posts it
    // and presses OK. The texts are what a user would type, not what the database ends up holding.
    void insertRow(CmmsDialog &d, const QList<QPair<QString, QString>> &typed)
    {
        auto &e = static_cast<EditorDialog &>(d);
        QVERIFY(press(e.navigator(), Navigator::Insert));
        for (const auto &[field, text] : typed) {
            QWidget *w = GuiTest::field(&d, field, e.recordSet());
            QVERIFY2(w, qPrintable(field));
            // A lookup box takes one of its entries by the text shown, and a text that is not in
            // its list fails the test here. Other inputs are simply retyped.
            if (auto *box = qobject_cast<DBLookupComboBox *>(w))
                QVERIFY2(box->choose(text), qPrintable(text));
            else
                retype(w, text);
        }
        press(e.navigator(), Navigator::Post);
        QVERIFY2(!e.recordSet()->isEditing(), qPrintable(messages->texts().join(QStringLiteral(" | "))));
        QVERIFY(GuiTest::clickButton(&d, QStringLiteral("OK")));
    }
    // The details of a work order, the script in them, OK; then the register's commit.
    void details(int id, const std::function<void(TWODetailDlg &)> &script)
    {
        // Works on the window's own instance of the details dialog, opened directly and not
        // through run(). The main window therefore has no part in it and does not commit after OK.
        auto *d = window->dialogs().get<TWODetailDlg>(QStringLiteral("TWODetailDlg"));
        QVERIFY(d->prepareFor(id));
        QVERIFY(GuiTest::showActive(d));
        script(*d);
        QVERIFY(GuiTest::clickButton(d, QStringLiteral("OK")));
        d->hide();
        // Takes the place of the commit that run() gets from the main window. Without it
        // LogReader::since() would find nothing, since it reads through another connection.
        dm->commit();
    }
    // Runs `check` once `dialog` is shown (by a modal loop that the action about to run starts).
    static void whenShown(QWidget *dialog, const std::function<void()> &check)
    {
        // The timer belongs to the dialog and goes with it if the dialog is never shown. It ticks
        // inside the modal loop, which is how the check gets to run while the caller is blocked in
        // the action that opened the dialog.
        auto *poll = new QTimer(dialog);
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, dialog, [poll, dialog, check] {
            if (!dialog->isVisible())
                return;
            // Stopped before the check runs, because the check may press buttons and let events
            // through, and a timer still ticking could start it a second time. It is deleted later
            // and not at once, since this code runs inside the timer's own signal.
            poll->stop();
            poll->deleteLater();
            check();
        });
        poll->start();
    }
    // Enters one stock movement and tells whether it was posted. The kind is the index of the
    // radio button: drive() passes 1 for a receipt and 0 for a withdrawal.
    bool movement(TADD_PICKDlg &dlg, int kind, const QString &quantity, const QString &price)
    {
        if (!press(dlg.navigator(), Navigator::Insert))
            return false;
        dlg.Tipologia->choose(QStringLiteral("CUSCINETTI"));
        dlg.Modello->choose(QStringLiteral("CUSCINETTO 6204"));
        GuiTest::toggle(dlg.DBRG1->button(kind));
        retype(dlg.Quantity, quantity);
        // An empty price means the field is left as the dialog fills it. The withdrawal uses this,
        // and its expected log shows a change of quantity only.
        if (!price.isEmpty())
            retype(dlg.Price, price);
        dlg.Operator->choose(QStringLiteral("MARIO ROSSI"));
        press(dlg.navigator(), Navigator::Post);
        // Back to browsing means the post went through. A refused one leaves the record set in
        // insert state, and drive() then fails with the recorded messages.
        return dlg.recordSet()->state() == RecordSet::Browse;
    }

    // Carries out one change as a user would and leaves it committed: by the main window after OK,
    // by details(), or by the import's own commit. A failure inside returns only from this method
    // or from a script in it, so a caller that must stop has to ask QTest::currentTestFailed().
    void drive(Step step)
    {
        switch (step) {
        case Step::SkillInsert:
            QVERIFY(run(QStringLiteral("TSKILLdlg"), [&](CmmsDialog &d) {
                // Typed in small letters on purpose. The log is expected to hold capitals, as in
                // MECCANICO>MECCANICA for the next step, so the way a window turns typed text into
                // stored text is part of what is tried.
                insertRow(d, {{QStringLiteral("name"), QStringLiteral("elettricista")}, {QStringLiteral("code"), QStringLiteral("ele")}});
            }));
            break;
        case Step::SkillEdit:
            QVERIFY(run(QStringLiteral("TSKILLdlg"), [&](CmmsDialog &d) {
                editRow(d, QStringLiteral("code"), QStringLiteral("MEC"), QStringLiteral("name"), QStringLiteral("meccanica"));
            }));
            break;
        case Step::SkillDelete:
            // IDR is the skill init() adds for this. The changes of a skill use MEC instead, so
            // deleting one and editing the other can follow each other in one test.
            QVERIFY(run(QStringLiteral("TSKILLdlg"), [&](CmmsDialog &d) { deleteRow(d, QStringLiteral("code"), QStringLiteral("IDR")); }));
            break;
        case Step::OperatorRate:
            QVERIFY(run(QStringLiteral("TOPEdlg"), [&](CmmsDialog &d) {
                // Typed with a decimal comma, as the windows take it. The log keeps the number
                // with a point, and the expected row reads hourly_cost=20>22.5.
                editRow(d, QStringLiteral("code"), QStringLiteral("OP1"), QStringLiteral("hourly_cost"), QStringLiteral("22,5"));
            }));
            break;
        case Step::SupplierPhone:
            QVERIFY(run(QStringLiteral("TSUPPLIERDlg"), [&](CmmsDialog &d) {
                editRow(d, QStringLiteral("code"), QStringLiteral("S1"), QStringLiteral("phone"), QStringLiteral("0519999"));
            }));
            break;
        case Step::TypeDelete:
            QVERIFY(run(QStringLiteral("TSPP_TYPEdlg"), [&](CmmsDialog &d) { deleteRow(d, QStringLiteral("code"), QStringLiteral("VAR")); }));
            break;
        case Step::VariableInsert:
            QVERIFY(run(QStringLiteral("TP_VARIABLEDlg"), [&](CmmsDialog &d) {
                insertRow(d, {{QStringLiteral("name"), QStringLiteral("diametro")}, {QStringLiteral("symbol"), QStringLiteral("mm")}});
            }));
            break;
        case Step::MachineEdit:
            QVERIFY(run(QStringLiteral("TFLdlg"), [&](CmmsDialog &d) {
                auto &dlg = static_cast<TFLdlg &>(d);
                // Index 0 is the level whose rows are machines, as the expected MACHINE entry
                // shows. The navigator, its record set and the name field all have to be asked for
                // with the same index, or the text would go to another level than the one being
                // edited.
                RecordSet *machines = dlg.levelNavigator(0)->recordSet();
                QVERIFY(machines->locate(QStringLiteral("code"), QStringLiteral("M2")));
                QVERIFY(press(dlg.levelNavigator(0), Navigator::Edit));
                retype(dlg.nameField(0), QStringLiteral("tornio cnc"));
                press(dlg.levelNavigator(0), Navigator::Post);
                QVERIFY(!machines->isEditing());
                QVERIFY(GuiTest::clickButton(&d, QStringLiteral("OK")));
            }));
            break;
        case Step::PartReorder:
            QVERIFY(run(QStringLiteral("TSPPDlg"), [&](CmmsDialog &d) {
                auto &dlg = static_cast<TSPPDlg &>(d);
                QVERIFY(dlg.recordSet()->locate(QStringLiteral("code"), QStringLiteral("P1")));
                QVERIFY(press(dlg.navigator(), Navigator::Edit));
                retype(dlg.ReorderPoint, QStringLiteral("3"));
                press(dlg.navigator(), Navigator::Post);
                QVERIFY2(!dlg.recordSet()->isEditing(), qPrintable(messages->texts().join(QStringLiteral(" | "))));
                QVERIFY(GuiTest::clickButton(&d, QStringLiteral("OK")));
            }));
            break;
        case Step::Receipt:
        case Step::Withdrawal:
            QVERIFY(run(QStringLiteral("TADD_PICKDlg"), [&](CmmsDialog &d) {
                auto &dlg = static_cast<TADD_PICKDlg &>(d);
                // The part starts at 7 pieces and a cost of 10. The receipt of 5 at 12,5 gives 12
                // pieces and a cost of 12.5, so the new price replaces the old one; an average
                // would have given about 11.04. The withdrawal of 2 gives 5 pieces and leaves the
                // cost alone.
                QVERIFY2(step == Step::Receipt ? movement(dlg, 1, QStringLiteral("5"), QStringLiteral("12,5"))
                                               : movement(dlg, 0, QStringLiteral("2"), QString()),
                         qPrintable(messages->texts().join(QStringLiteral(" | "))));
                QVERIFY(GuiTest::clickButton(&d, QStringLiteral("OK")));
            }));
            break;
        case Step::WorkOrderInsert:
        case Step::WorkOrderEdit:
            QVERIFY(run(QStringLiteral("TWOdlg"), [&](CmmsDialog &d) {
                auto &reg = static_cast<TWOdlg &>(d);
                if (step == Step::WorkOrderInsert) {
                    QVERIFY(press(reg.DBNavigator1, Navigator::Insert));
                    GuiTest::type(reg.DBEditShortDescr, QStringLiteral("perdita olio"));
                    retype(reg.DBtime, QStringLiteral("10:30"));
                    QVERIFY(reg.DBLookupComboBoxOP->choose(QStringLiteral("MARIO ROSSI")));
                    GuiTest::toggle(reg.RadioGroupMachine->button(2));
                    GuiTest::toggle(reg.RadioGroupPriority->button(0));
                    reg.SetFailedPart(QStringLiteral("M2"));
                } else {
                    // Widens the register's period to the whole of 2026 before looking for the
                    // work order, which is dated 9 March 2026. The order has to be in the list for
                    // locate() to find it.
                    reg.DateTimePicker3->setDate(QDate(2026, 1, 1));
                    reg.DateTimePicker2->setDate(QDate(2026, 12, 31));
                    QVERIFY(dm->ZQuery_WORK_ORDER->locate(QStringLiteral("ID_WO"), workOrder));
                    QVERIFY(press(reg.DBNavigator1, Navigator::Edit));
                    retype(reg.DBEditShortDescr, QStringLiteral("perdita olio dal motore"));
                }
                press(reg.DBNavigator1, Navigator::Post);
                QVERIFY2(!dm->ZQuery_WORK_ORDER->isEditing(), qPrintable(messages->texts().join(QStringLiteral(" | "))));
                QVERIFY(GuiTest::clickButton(&d, QStringLiteral("OK")));
            }));
            break;
        case Step::Booking:
            // Books 2 pieces of a part that costs 10 each. The booking alone logs one creation;
            // the amount of 20 shows up on the work order when the closure writes it.
            details(workOrder, [&](TWODetailDlg &d) {
                QVERIFY(WorkOrderFixture::bookPart(d, QStringLiteral("CUSCINETTI"), QStringLiteral("CUSCINETTO 6204"),
                                                   QStringLiteral("2")));
            });
            break;
        case Step::Closure:
            details(workOrder, [&](TWODetailDlg &d) {
                // Closes on the fixed day, 10 March 2026, at 23:59, after the order's start on 9
                // March at 8:00. Both values come back in the log when the reopening deletes the
                // closure.
                QVERIFY(WorkOrderFixture::closeWorkOrder(d, Clock::today(), QStringLiteral("23:59"), QStringLiteral("sostituito")));
            });
            break;
        case Step::Reopening:
            details(workOrder, [&](TWODetailDlg &d) {
                // Reopening is the deletion of the closure on this page, so the step needs
                // Step::Closure done before it. The queued answer agrees to the question the
                // deletion asks.
                d.PageControl1->setCurrentIndex(3);
                messages->answers.enqueue(true);
                QVERIFY(press(d.DBNavigator4, Navigator::Delete));
            });
            break;
        case Step::ExtraCost:
            QVERIFY(run(QStringLiteral("TEXTRAcostDlg"), [&](CmmsDialog &d) {
                auto &dlg = static_cast<TEXTRAcostDlg &>(d);
                QVERIFY(press(dlg.navigator(), Navigator::Insert));
                QVERIFY(dlg.Operator->choose(QStringLiteral("MARIO ROSSI")));
                retype(dlg.Expense, QStringLiteral("150,5"));
                press(dlg.navigator(), Navigator::Post);
                QVERIFY2(!dlg.recordSet()->isEditing(), qPrintable(messages->texts().join(QStringLiteral(" | "))));
                QVERIFY(GuiTest::clickButton(&d, QStringLiteral("OK")));
            }));
            break;
        case Step::UserInsert:
        case Step::UserPassword:
            QVERIFY(run(QStringLiteral("TSysUserDlg"), [&](CmmsDialog &d) {
                auto &dlg = static_cast<TSysUserDlg &>(d);
                // The new user is given a password, yet the expected log is a bare creation. A
                // creation lists no values at all, so nothing about the password can appear there.
                if (step == Step::UserInsert) {
                    QVERIFY(press(dlg.navigator(), Navigator::Insert));
                    GuiTest::type(dlg.FirstName, QStringLiteral("anna"));
                    GuiTest::type(dlg.SecondName, QStringLiteral("verdi"));
                    GuiTest::type(dlg.UserName, QStringLiteral("anna"));
                    GuiTest::type(dlg.Password, QStringLiteral("segreta"));
                    GuiTest::toggle(dlg.Permission->button(1));
                } else {
                    QVERIFY(dlg.recordSet()->locate(QStringLiteral("USERNAME"), QStringLiteral("ADMIN")));
                    QVERIFY(press(dlg.navigator(), Navigator::Edit));
                    retype(dlg.Password, QStringLiteral("nuova"));
                }
                press(dlg.navigator(), Navigator::Post);
                QVERIFY2(!dlg.recordSet()->isEditing(), qPrintable(messages->texts().join(QStringLiteral(" | "))));
                QVERIFY(GuiTest::clickButton(&d, QStringLiteral("OK")));
            }));
            break;
        case Step::OwnPassword:
            QVERIFY(run(QStringLiteral("TpasswordDlg"), [&](CmmsDialog &d) {
                auto &dlg = static_cast<TpasswordDlg &>(d);
                // The old password has to be the one init() hashed for ADMIN, who is the user
                // logged in. This dialog is confirmed by its own button member and not looked up
                // by its caption.
                GuiTest::type(dlg.oldpassword, QStringLiteral("pw"));
                GuiTest::type(dlg.newpassword, QStringLiteral("nuova1"));
                GuiTest::type(dlg.newpassword1, QStringLiteral("nuova1"));
                QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
            }));
            break;
        case Step::Reading:
            QVERIFY(run(QStringLiteral("TPMReadingDlg"), [&](CmmsDialog &d) {
                auto &dlg = static_cast<TPMReadingDlg &>(d);
                // The machine is chosen first, because the reading is inserted for the machine the
                // dialog is on.
                QVERIFY(dlg.chooseMachine(QStringLiteral("M1")));
                QVERIFY(press(dlg.navigator(), Navigator::Insert));
                dlg.ReadingDate->setDate(Clock::today());
                GuiTest::type(dlg.Hours, QStringLiteral("1200"));
                press(dlg.navigator(), Navigator::Post);
                QVERIFY2(!dlg.recordSet()->isEditing(), qPrintable(messages->texts().join(QStringLiteral(" | "))));
                QVERIFY(GuiTest::clickButton(&d, QStringLiteral("OK")));
            }));
            break;
        case Step::Import: {
            // The one step that goes through no window: a small supplier file is parsed, compared
            // with the database and written on the desk's connection, where ADMIN is still the
            // user in the session.
            const CsvFile file = CsvFile::parse(QByteArrayLiteral("Codice;Ragione sociale\nS9;GAMMA SRL\n"));
            const PlantImport::Plan plan = PlantImport::analyse(own(), ImportFormat::Kind::Suppliers, file);
            // Makes sure the file counts as one new supplier before it is written. The expected
            // log with a single SUPPLIER creation depends on it.
            QCOMPARE(plan.added.size(), 1);
            QVERIFY(PlantImport::write(own(), plan, file, {}));
            dm->commit();
            break;
        }
        }
    }

private slots:
    // The clock stands at 10 March 2026, 9:00, for the whole run. Expected texts rely on it, such
    // as the closing day 2026-03-10 and the log window's first day of 10 February. The days in
    // CHANGE_LOG do not follow it, which is why several tests rewrite CHANGE_DATE themselves.
    void initTestCase()
    {
        TestDatabase::setUpEnvironment();
        Clock::set(QDate(2026, 3, 10), QTime(9, 0));
    }
    void cleanupTestCase() { Clock::reset(); }
    void init()
    {
        openDesk(Desk::Unwatched);
        // Starts from an empty Plant so that no id of the test before, which had another database,
        // is left in it.
        plant = Plant();
        plant.create(own());
        SeedRows::skill(own(), QStringLiteral("IDR"), QStringLiteral("IDRAULICO"));
        exec(QStringLiteral("insert into SPP_TYPE (\"code\", \"name\") values ('VAR', 'VARIE')"));
        exec(QStringLiteral("insert into SYSUSERS (FIRST_NAME, SECOND_NAME, USERNAME, PASSWORD, PERMISSION) "
                            "values ('ANNA', 'ROSSI', 'ADMIN', ?, 'A')"),
             {PasswordHash::hash(QStringLiteral("pw"))});
        // An open order of the day before the fixed one. Being written here, before the login
        // below, its creation carries no user, and historyOfARecord() expects exactly that in its
        // summary.
        workOrder = WorkOrderFixture::addWorkOrder(own(), QStringLiteral("M1/A/B"), QDate(2026, 3, 9), QTime(8, 0),
                                                   QStringLiteral("O"), plant.id["ROSSI"], QStringLiteral("PERDITA OLIO"));
        // Everything planted is committed before anyone logs in. Moving the login above this line
        // would put ADMIN's name on the setup rows and change the counts in the tests that filter
        // the log by user.
        dm->commit();
        window = std::make_unique<TMAINdlg>();
        registerAllDialogs(*window);
        QVERIFY(window->logIn(QStringLiteral("ADMIN"), QStringLiteral("pw")));
    }
    void cleanup()
    {
        // The window goes first, while the desk's data module it works with still exists. The list
        // actions are held statically by RecordGrid and do not end with the window, so they are
        // cleared apart; otherwise the next test would start with the old ones.
        window.reset();
        RecordGrid::clearListActions();
        closeDesk();
    }

    // What each change made through the windows leaves in the log, in its order, by the user who
    // is logged in: creations without values (the row holds them), changes with the fields that
    // changed, deletions with what the row held; a password never.
    void dialogChangesAreLogged_data()
    {
        // The step travels as a plain int because a test data column needs a type known to Qt's
        // meta-type system, which the local enum is not declared to be.
        QTest::addColumn<int>("step");
        QTest::addColumn<QStringList>("before");   // steps done first, their changes not compared
        QTest::addColumn<QStringList>("logged");
        // The steps done first come last in the parameters, so that the rows without them can
        // leave them out.
        auto row = [](const char *name, Step step, QStringList logged, QStringList before = {}) {
            QTest::newRow(name) << int(step) << before << logged;
        };
        row("skill created", Step::SkillInsert, {"SKILL|I"});
        row("skill changed", Step::SkillEdit, {"SKILL|U|name=MECCANICO>MECCANICA"});
        // A deletion writes what the row held on the left of ">" and nothing on the right. The key
        // ID is not among the fields.
        row("skill deleted", Step::SkillDelete, {"SKILL|D|code=IDR>|name=IDRAULICO>"});
        row("operator's rate", Step::OperatorRate, {"OPERATOR|U|hourly_cost=20>22.5"});
        row("supplier's telephone", Step::SupplierPhone, {"SUPPLIER|U|phone=0511234>0519999"});
        row("part type deleted", Step::TypeDelete, {"SPP_TYPE|D|code=VAR>|name=VARIE>"});
        row("variable created", Step::VariableInsert, {"P_VARIABLE|I"});
        row("machine renamed", Step::MachineEdit, {"MACHINE|U|name=TORNIO>TORNIO CNC"});
        // Nothing stands before ">" because the part had no reorder level yet.
        row("reorder level", Step::PartReorder, {"SPARE_PART|U|reorder_point=>3"});
        row("receipt", Step::Receipt, {"SPARE_PART|U|quantity=7>12|unit_cost=10>12.5", "ADD_PICK|I"});
        row("withdrawal", Step::Withdrawal, {"SPARE_PART|U|quantity=7>5", "ADD_PICK|I"});
        row("work order opened", Step::WorkOrderInsert, {"WORK_ORDER|I"});
        row("work order changed", Step::WorkOrderEdit, {"WORK_ORDER|U|short_descr=PERDITA OLIO>PERDITA OLIO DAL MOTORE"});
        // Holding the work order's row writes nothing of its own.
        row("booking", Step::Booking, {"SPARE_PART_COST|I"});
        // The order of the entries is compared too: the status, then the cost of the 2 booked
        // pieces at 10 each, then the rows the closure creates. The booking is done first and its
        // own entry is left out of the comparison.
        row("closure", Step::Closure,
            {"WORK_ORDER|U|STATUS=O>C", "WORK_ORDER|U|SPPCOST=0>20", "SPP_LV2|I", "WO_CLOSURE|I"}, {"Booking"});
        // Here the work order's cost and status go back in one update, so they share one entry
        // with the fields in name order, whereas the closure wrote them in two.
        row("reopening", Step::Reopening,
            {"WORK_ORDER|U|SPPCOST=20>0|STATUS=C>O",
             "WO_CLOSURE|D|end_date=2026-03-10>|end_time=23:59:00.0000>|result=SOSTITUITO>"},
            {"Booking", "Closure"});
        row("extra cost", Step::ExtraCost, {"EXTRA_COST|I"});
        row("user created, no password", Step::UserInsert, {"SYSUSERS|I"});
        // The log tells that the password changed by a fixed text in place of the new value, and
        // leaves the old side empty.
        row("user's password", Step::UserPassword, {"SYSUSERS|U|PASSWORD=>password cambiata"});
        row("own password", Step::OwnPassword, {"SYSUSERS|U|PASSWORD=>password cambiata"});
        row("running-hours reading", Step::Reading, {"PM_READING|I"});
        // The import's own mark (a specialisation no window can make) comes and goes around its rows.
        row("import", Step::Import,
            {"SKILL|I", "SUPPLIER|I", "SKILL|D|code=/IMPORTAZIONE IN CORSO/>|name=IMPORTAZIONE IN CORSO>"});
    }
    void dialogChangesAreLogged()
    {
        QFETCH(int, step);
        QFETCH(QStringList, before);
        QFETCH(QStringList, logged);
        // Names for the steps that may stand in the "before" column. A name used there has to be
        // added here as well, since value() on an unknown name gives the default Step, which is
        // SkillInsert.
        static const QHash<QString, Step> named = {{QStringLiteral("Booking"), Step::Booking},
                                                   {QStringLiteral("Closure"), Step::Closure}};
        for (const QString &b : before) {
            drive(named.value(b));
            // A QVERIFY that fails inside drive() does not end this test by itself. Without this
            // question the later steps would run on a state that was never reached and report
            // misleading differences.
            if (QTest::currentTestFailed())
                return;
        }
        // Marks the end of the log after the setup and the steps done first, so that only the step
        // under test is compared.
        const int after = LogReader::lastId(own());
        // Ends the transaction the query above ran in, so that the step starts in one of its own.
        dm->rollback();
        drive(Step(step));
        if (QTest::currentTestFailed())
            return;
        const QList<LogReader::Change> changes = LogReader::since(settings, after);
        QCOMPARE(plainTexts(changes), logged);
        for (const LogReader::Change &c : changes) {
            // The two names are separate: the person logged in to the program, and the database
            // account the connection uses, which the log keeps in capitals.
            QCOMPARE(c.user, QStringLiteral("ADMIN"));
            QCOMPARE(c.account, settings.user.toUpper());
        }
        // The hash of a password reaches no table of the log.
        Connection check;
        // Looks for the mark at the start of an Argon2 hash on both sides of the logged fields,
        // over the whole log and not just this step's changes. The rows made by init(), ADMIN's
        // hashed password among them, are covered as well.
        check.open(settings);
        QCOMPARE(Query(check, QStringLiteral("select count(*) from CHANGE_LOG_FIELD where OLD_VALUE containing '$argon' "
                                             "or NEW_VALUE containing '$argon'"))
                     .scalar()
                     .toInt(),
                 0);
    }

    // Every table of the plant and of the program has its trigger: a change of a value is logged
    // with the row's key and the values before and after as the log keeps them, an update that
    // changes nothing is not, and a deletion keeps what the row held.
    void everyTableLogsItsChanges()
    {
        const ConnectionSettings s = TestDatabase::fresh(QStringLiteral("tables"));
        Connection c;
        c.open(s);
        // Hides the fixture's own() for the rest of this method, so that the code below works on
        // this test's separate database and not on the desk's.
        auto own = [&c]() -> Connection & { return c; };
        SamplePlant::generate(c, SamplePlant::Small, 3);
        // A table the sample plant leaves empty gets a row of its own.
        QTemporaryDir files;
        const QString manual = files.filePath(QStringLiteral("manuale.txt"));
        {
            // The inner block closes the file, which writes its bytes to disk before
            // Attachments::add() reads it.
            QFile f(manual);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("istruzioni");
        }
        QString refusal;
        const int firstMachine = Query(c, QStringLiteral("select min(ID_MCHN) from MACHINE")).scalar().toInt();
        QVERIFY2(Attachments::add(c, {AttachmentOwner::Machine, firstMachine, QString()}, manual,
                                  Attachments::user(c, 1, true), &refusal), qPrintable(refusal));
        c.commit();
        QCOMPARE(DatabaseSchema::staleLogTriggers(c), QStringList());
        // Differences are collected and reported together at the end, so that one run names all
        // the tables at fault and not only the first.
        QStringList faults;
        int tables = 0;
        for (const TableDef &t : ChangeLogSchema::loggedTables()) {
            // The first row, and a column to change: a text, a number, a day or a time of its own.
            const QStringList keys = ChangeLogSchema::rowKeyColumns(t);
            // Names are quoted because the schema mixes capitals and small letters, as in ID_OP
            // and "code", and Firebird keeps small letters only in quoted names.
            QStringList selected;
            for (const QString &k : keys)
                selected << quotedIdentifier(k);
            // Takes the first column that can be changed freely. Keys and columns that refer to
            // another table are passed over, since a made-up value there would break the links
            // between rows; so are secrets, whole numbers and texts shorter than 4 characters.
            const ColumnDef *target = nullptr;
            for (const ColumnDef &c : t.columns)
                if (!t.keys.contains(c.name) && !ChangeLogSchema::isSecret(t.name, c.name)
                    && LogValues::referencedTable(t.name, c.name).isEmpty() && c.type != FieldType::Integer
                    && !(c.type == FieldType::String && c.size < 4) && !target)
                    target = &c;
            // For a table where no column qualifies, the password is changed instead. The
            // comparison further down then expects the fixed text for a changed secret and not the
            // value written.
            if (!target)
                target = t.column(QStringLiteral("PASSWORD"));
            QVERIFY2(target, qPrintable(t.name));
            // Reads the key columns first and the column to change last, so its value stands at
            // index keys.size(). With two key columns that is index 2.
            Query first(own(), QStringLiteral("select first 1 %1, %2 from %3 order by 1")
                                   .arg(selected.join(QStringLiteral(", ")), quotedIdentifier(target->name), t.name));
            first.exec();
            if (!first.next()) {
                // An empty table cannot be tried, and that is itself a fault. When a table is
                // added that the sample plant leaves empty, it needs a row planted above, as the
                // attachment has.
                faults << t.name + QStringLiteral(": no row in the sample plant");
                continue;
            }
            ++tables;
            QStringList keyValues, where;
            QVariantList params;
            for (int i = 0; i < keys.size(); ++i) {
                // The key values go two ways: as text, to build the row key the log should show,
                // and as they are, to find the row again in the update.
                keyValues << RecordSet::keyText(first.value(i));
                where << QStringLiteral("%1 = ?").arg(quotedIdentifier(keys.at(i)));
                params << first.value(i);
            }
            const QVariant was = first.value(keys.size());
            QVariant now;
            // Each value differs from the one before, also when that one was null: a number
            // becomes 1.5, a day 1 January 2026. A text gets "ZZ" in front and is cut to the
            // column's size, so "ABCD" in a column of 4 becomes "ZZAB".
            switch (target->type) {
            case FieldType::String: now = QStringLiteral("ZZ%1").arg(was.toString()).left(target->size); break;
            case FieldType::Double: now = was.toDouble() + 1.5; break;
            case FieldType::Date: now = was.isNull() ? QDate(2026, 1, 1) : was.toDate().addDays(1); break;
            case FieldType::Time: now = QTime(3, 4); break;
            default: break;
            }
            Savepoint check(own());   // undone before the next table
            // Read on the same connection as the updates, which are never committed. A second
            // connection would see neither them nor their log entries.
            const int before = LogReader::lastId(own());
            auto update = [&](const QVariant &value) {
                Query q(own(), QStringLiteral("update %1 set %2 = ? where %3")
                                   .arg(t.name, quotedIdentifier(target->name), where.join(QStringLiteral(" and "))));
                // The new value is parameter 0 and the keys follow from 1, matching the order of
                // the question marks in the statement.
                q.bind(0, value);
                for (int i = 0; i < params.size(); ++i)
                    q.bind(i + 1, params.at(i));
                q.exec();
            };
            // If this update left a logged field, it would show up as a second entry in the list
            // below, and the comparison with a single expected entry would fail.
            update(was);   // the same value: nothing to log
            update(now);
            Query logged(own(), QStringLiteral("select c.TABLE_NAME, c.ROW_KEY, c.OPERATION, f.FIELD, f.OLD_VALUE, f.NEW_VALUE, "
                                               "c.USER_NAME from CHANGE_LOG c join CHANGE_LOG_FIELD f on f.ID_CHANGE = c.ID_CHANGE "
                                               "where c.ID_CHANGE > ?"));
            logged.bind(0, before).exec();
            QStringList rows;
            while (logged.next())
                rows << QStringLiteral("%1 %2 %3 %4").arg(logged.value(0).toString(), logged.value(1).toString(),
                                                          logged.value(2).toString(), logged.value(3).toString());
            // One entry and no other: the table, the row's key as the log writes it, U for an
            // update, and the name of the one column changed.
            const QString expected = QStringLiteral("%1 %2 U %3").arg(t.name, ChangeLogSchema::rowKey(keyValues), target->name);
            if (rows != QStringList{expected})
                faults << QStringLiteral("%1: %2 instead of %3").arg(t.name, rows.join(QStringLiteral("; ")), expected);
            // The values, read back as the windows read them.
            logged.exec();
            // Running the statement again goes back to its first row with the same parameter. The
            // text of a time is not compared, but its entry was already checked above by table,
            // key, operation and field.
            if (logged.next() && target->type != FieldType::Time) {
                const QString before = logged.value(4).toString(), after = logged.value(5).toString();
                // Values are compared by their kind. A number is compared as a number, since the
                // log may hold "12.50000000000000" for 12.5; a day by its new value in ISO form; a
                // secret by the fixed text; the rest letter by letter.
                const bool same = target->type == FieldType::Double
                                      ? before.toDouble() == was.toDouble() && after.toDouble() == now.toDouble()
                                  : target->type == FieldType::Date
                                      ? QDate::fromString(after, Qt::ISODate) == now.toDate()
                                      : ChangeLogSchema::isSecret(t.name, target->name)
                                          ? after == ChangeLogSchema::secretChangedText()
                                          : before == was.toString() && after == now.toString();
                if (!same)
                    faults << QStringLiteral("%1.%2: %3 > %4").arg(t.name, target->name, before, after);
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        // Confirms that the loop tried as many tables as the schema says are logged.
        QCOMPARE(tables, ChangeLogSchema::loggedTables().size());
        c.rollback();
    }

    // A text longer than the field row holds is kept whole beside it; a deletion lists every value
    // the row held, none of its key.
    void longTextsAndDeletionsKeepEverything()
    {
        // 304 characters, more than the 255 that a field's row in the log can take. The last word
        // sits at the very end, so a text cut short would not compare equal.
        const QString long1 = QString(300, QLatin1Char('A')) + QStringLiteral("FINE");
        const int after = LogReader::lastId(own());
        exec(QStringLiteral("update WORK_ORDER set \"description\" = ? where ID_WO = ?"), {long1, workOrder});
        exec(QStringLiteral("delete from WORK_ORDER where ID_WO = ?"), {workOrder});
        dm->commit();
        const QList<LogReader::Change> changes = LogReader::since(settings, after);
        QCOMPARE(changes.size(), 2);
        // LogReader prefers the text kept beside the field to the shortened one in the field's
        // row, so the full 304 characters are expected here. The query at the end of the test
        // reads the shortened one directly.
        QCOMPARE(changes.at(0).fields.value(QStringLiteral("description")).second, long1);
        QCOMPARE(changes.at(1).operation, QStringLiteral("D"));
        QCOMPARE(changes.at(1).key, QString::number(workOrder));
        QCOMPARE(changes.at(1).fields.value(QStringLiteral("description")).first, long1);
        // The map sorts by character code, which puts names in capitals before those in small
        // letters. ID_WO is missing because it is the key and is held by the entry itself.
        QCOMPARE(QStringList(changes.at(1).fields.keys()),
                 QStringList({"ID_OP", "MACHINE_STATUS", "OPECOST", "PRIORITY", "SPPCOST", "STATUS", "SUPCOST", "code_prefix",
                              "description", "short_descr", "start_date", "start_time"}));
        Connection check;
        check.open(settings);
        QCOMPARE(Query(check, QStringLiteral("select char_length(NEW_VALUE) from CHANGE_LOG_FIELD where FIELD = 'description' "
                                             "and ID_CHANGE = ?")).bind(0, changes.at(0).id).scalar().toInt(),
                 255);
    }

    // A file's bytes never go into the log: an attachment deleted leaves its name, size and
    // digest there.
    void deletedAttachmentKeepsItsNameNotItsBytes()
    {
        QTemporaryDir files;
        const QString photo = files.filePath(QStringLiteral("perdita.bin"));
        {
            QFile f(photo);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The size is checked later as the text "70000", the number of bytes written here.
            f.write(QByteArray(70000, '\x01'));
        }
        QString refusal;
        const Attachments::User admin = Attachments::user(own(), 1, true);
        const int id = Attachments::add(own(), {AttachmentOwner::WorkOrder, workOrder, QString()}, photo, admin, &refusal);
        QVERIFY2(id, qPrintable(refusal));
        dm->commit();
        // Taken after the attachment was added and committed, so that its creation does not count
        // and the removal is the only change expected.
        const int after = LogReader::lastId(own());
        QVERIFY2(Attachments::remove(own(), id, admin, &refusal), qPrintable(refusal));
        dm->commit();
        const QList<LogReader::Change> changes = LogReader::since(settings, after);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).operation, QStringLiteral("D"));
        QCOMPARE(changes.at(0).fields.value(QStringLiteral("name")).first, QStringLiteral("perdita.bin"));
        QCOMPARE(changes.at(0).fields.value(QStringLiteral("size")).first, QStringLiteral("70000"));
        QVERIFY(!changes.at(0).fields.contains(QStringLiteral("content")));
        QVERIFY(!changes.at(0).fields.contains(QStringLiteral("thumbnail")));
    }

    // Work cancelled in a window leaves nothing in the log; the same work confirmed is there.
    void rolledBackChangeLeavesNothing_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("Cancella") << false;
        QTest::newRow("OK") << true;
    }
    void rolledBackChangeLeavesNothing()
    {
        QFETCH(bool, ok);
        const int after = LogReader::lastId(own());
        dm->rollback();
        // The result of run() is not checked, because it is rightly false for the row that
        // cancels. The log decides, read after the dialog is closed.
        run(QStringLiteral("TSKILLdlg"), [&](CmmsDialog &d) {
            auto &e = static_cast<EditorDialog &>(d);
            QVERIFY(e.recordSet()->locate(QStringLiteral("code"), QStringLiteral("MEC")));
            QVERIFY(press(e.navigator(), Navigator::Edit));
            retype(GuiTest::field(&d, QStringLiteral("name"), e.recordSet()), QStringLiteral("meccanica"));
            press(e.navigator(), Navigator::Post);
            // Posted, not confirmed: this desk sees it, no other does.
            QCOMPARE(LogReader::lastId(own()), after + 1);
            QCOMPARE(LogReader::since(settings, after).size(), 0);
            QVERIFY(GuiTest::clickButton(&d, ok ? QStringLiteral("OK") : QStringLiteral("Cancella")));
        });
        QCOMPARE(LogReader::since(settings, after).size(), ok ? 1 : 0);
        dm->rollback();
        // Works for the cancelled case because lastId() takes the highest number present in the
        // table. The entry went away with the rollback, so the highest number is the old one
        // again, whatever the generator has given out.
        QCOMPARE(LogReader::lastId(own()), ok ? after + 1 : after);
    }

    // Without login, and after logout, a change is the database account's alone; another program
    // (another attachment, no context) likewise. The first administrator is made before anyone is
    // logged in.
    void changeWithoutLoginIsLoggedAsSuch()
    {
        const int after = LogReader::lastId(own());
        dm->rollback();
        window->Logout1Click();
        // The triggers find the user in a variable of the database session. After a logout it has
        // no value at all, which is how a change is told apart as made without login.
        QCOMPARE(dm->sessionContext(QLatin1String(ChangeLogSchema::UserNameVariable)), QVariant());
        exec(QStringLiteral("update SKILL set \"name\" = 'MECCANICA' where \"code\" = 'MEC'"));
        dm->commit();
        // A plain connection on which the variable is never set, standing for another program. It
        // commits for itself and logs only its database account.
        Connection other;
        other.open(settings);
        Query(other, QStringLiteral("update SKILL set \"name\" = 'IDRAULICA' where \"code\" = 'IDR'")).exec();
        other.commit();
        // The login sets the variable again on the connection that was logged out, so the third
        // change bears ADMIN's name although it comes from the same attachment as the first.
        QVERIFY(window->logIn(QStringLiteral("ADMIN"), QStringLiteral("pw")));
        exec(QStringLiteral("update SKILL set \"name\" = 'MECCANICO' where \"code\" = 'MEC'"));
        dm->commit();
        const QList<LogReader::Change> changes = LogReader::since(settings, after);
        QCOMPARE(changes.size(), 3);
        QCOMPARE(changes.at(0).user, QString());
        QCOMPARE(changes.at(0).account, settings.user.toUpper());
        QCOMPARE(changes.at(1).user, QString());
        QCOMPARE(changes.at(2).user, QStringLiteral("ADMIN"));
        QCOMPARE(LogVocabulary::userText(changes.at(0).user, changes.at(0).account),
                 settings.user.toUpper() + QStringLiteral(" (senza login)"));
    }

    // The history of a record: its creation and by whom, every change with the fields' titles and
    // values as the windows show them (days, decimal comma, money, the names of other records),
    // the rows that belong to it, a deletion with what it held, and what is not confirmed yet.
    void historyOfARecord()
    {
        // Builds up the life of the work order: the part booked, the order closed, reopened and
        // its description changed. The expected list below follows these steps in the same order,
        // oldest first.
        drive(Step::Booking);
        drive(Step::Closure);
        drive(Step::Reopening);
        drive(Step::WorkOrderEdit);
        // The steps above left their questions in the recorder. Clearing them lets the check at
        // the end tell whether opening the history itself gave a message.
        messages->clear();
        auto *history = window->dialogs().get<TChangeHistoryDlg>(QStringLiteral("TChangeHistoryDlg"));
        // The register's list: "Storia del record…" in its menu and Ctrl+H on the current row.
        QVERIFY(run(QStringLiteral("TWOdlg"), [&](CmmsDialog &d) {
            auto &reg = static_cast<TWOdlg &>(d);
            reg.DateTimePicker3->setDate(QDate(2026, 1, 1));
            reg.DateTimePicker2->setDate(QDate(2026, 12, 31));
            QVERIFY(dm->ZQuery_WORK_ORDER->locate(QStringLiteral("ID_WO"), workOrder));
            // The menu is made without a parent, so it has no owner but this pointer, which also
            // deletes it when a check returns early.
            std::unique_ptr<QMenu> menu(reg.grid()->createContextMenu(nullptr));
            QAction *entry = menu->findChild<QAction *>(QStringLiteral("RecordHistory"));
            QVERIFY(entry);
            QCOMPARE(entry->text(), QStringLiteral("Storia del record…"));
            QCOMPARE(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
            // Tells that the check really ran. Without it, a shortcut that opens nothing would
            // show up only as a puzzling difference in the rows.
            bool shown = false;
            QStringList rows;
            QString title, summary;
            // Only collects texts and presses the closing button; the comparisons wait until the
            // dialog is gone. A failed QVERIFY in here would return before the press and leave the
            // modal loop waiting.
            whenShown(history, [&] {
                shown = true;
                const RecordSet *h = history->history();
                for (int r = 0; r < h->recordCount(); ++r)
                    rows << QStringLiteral("%1|%2|%3|%4|%5|%6")
                                .arg(h->displayText(r, h->fieldIndex(QStringLiteral("OPERATION_TEXT"))),
                                     h->displayText(r, h->fieldIndex(QStringLiteral("KIND"))),
                                     h->displayText(r, h->fieldIndex(QStringLiteral("RECORD"))),
                                     h->displayText(r, h->fieldIndex(QStringLiteral("FIELD_TITLE"))),
                                     h->displayText(r, h->fieldIndex(QStringLiteral("OLD_TEXT"))),
                                     h->displayText(r, h->fieldIndex(QStringLiteral("NEW_TEXT"))));
                title = history->Title->text();
                summary = history->Summary->text();
                GuiTest::grabIfAsked(history, QStringLiteral("history-work-order"));
                GuiTest::clickButton(history, QStringLiteral("Chiudi"));
            });
            // The shortcut belongs to the list, so the list needs the focus for the keys to reach
            // it.
            reg.grid()->setFocus();
            QTest::keyClick(reg.grid(), Qt::Key_H, Qt::ControlModifier);
            QVERIFY(shown);
            // Amounts are formatted with the test's own locale, as the window does, so the
            // expected rows hold wherever the test runs. 20 is the 2 booked pieces at 10 each.
            const QString money = QLocale().toCurrencyString(20.0), none = QLocale().toCurrencyString(0.0);
            // The log's raw names and codes appear as the windows' words: STATUS O>C as Stato,
            // APERTO and CHIUSO. The closure also logs an SPP_LV2 row, which the history of the
            // order does not list. The deleted closure gives one row per field it held.
            QCOMPARE(rows, QStringList({
                "Creazione|Modulo Guasto||||",
                "Creazione|Ricambio usato|P1 CUSCINETTO 6204|||",
                "Modifica|Modulo Guasto||Stato|APERTO|CHIUSO",
                "Modifica|Modulo Guasto||Costo ricambi|" + none + "|" + money,
                "Creazione|Chiusura del Modulo Guasto||||",
                "Modifica|Modulo Guasto||Costo ricambi|" + money + "|" + none,
                "Modifica|Modulo Guasto||Stato|CHIUSO|APERTO",
                "Eliminazione|Chiusura del Modulo Guasto||Data di chiusura|10/03/2026|",
                "Eliminazione|Chiusura del Modulo Guasto||Ora di chiusura|23:59|",
                "Eliminazione|Chiusura del Modulo Guasto||Risultato|SOSTITUITO|",
                "Modifica|Modulo Guasto||Breve descrizione|PERDITA OLIO|PERDITA OLIO DAL MOTORE"}));
            // The title uses the description as it is now, after the last change, and not the one
            // the order was created with.
            QCOMPARE(title, QStringLiteral("Modulo Guasto n. %1 M1/A/B PERDITA OLIO DAL MOTORE").arg(workOrder));
            // The fixture wrote it before anyone logged in.
            QVERIFY2(summary.startsWith(QStringLiteral("Creato il ")), qPrintable(summary));
            QVERIFY2(summary.endsWith(QStringLiteral(" da SYSDBA (senza login).")), qPrintable(summary));
            QVERIFY(GuiTest::clickButton(&d, QStringLiteral("OK")));
        }));
        QVERIFY2(messages->log.isEmpty(), qPrintable(messages->texts().join(QStringLiteral(" | "))));
    }

    // A deleted record is reached from the history of its kind ("Record eliminati…"): who
    // deleted it and every value it held, the names of the records it named included.
    void historyOfADeletedRecord()
    {
        drive(Step::Withdrawal);
        const int movement = scalar(QStringLiteral("select max(ID_ADDPCK) from ADD_PICK")).toInt();
        // The day and time the window gave it, as the windows show them.
        const QString day = scalar(QStringLiteral("select \"A_date\" from ADD_PICK where ID_ADDPCK = ?"), {movement})
                                .toDate().toString(QStringLiteral("dd/MM/yyyy"));
        const QString time = scalar(QStringLiteral("select \"time\" from ADD_PICK where ID_ADDPCK = ?"), {movement})
                                 .toTime().toString(QStringLiteral("hh:mm"));
        // Deleted by plain SQL on the desk's connection. ADMIN is still logged in there, so the
        // trigger logs the deletion under that name, as the summary below expects.
        exec(QStringLiteral("delete from ADD_PICK where ID_ADDPCK = ?"), {movement});
        dm->commit();
        auto *history = window->dialogs().get<TChangeHistoryDlg>(QStringLiteral("TChangeHistoryDlg"));
        // The history opens on a movement that still exists. The deleted one is then reached
        // through the button, as a user who cannot find it in a list would do.
        const int kept = scalar(QStringLiteral("select min(ID_ADDPCK) from ADD_PICK")).toInt();
        history->setRecord(QStringLiteral("ADD_PICK"), QString::number(kept));
        QVERIFY2(history->prepare(), qPrintable(messages->texts().join(QStringLiteral(" | "))));
        QVERIFY(GuiTest::showActive(history));
        QVERIFY(history->DeletedBtn->isEnabled());
        // Replaces the modal run of the list of deleted records. The key it returns is the record
        // the history moves to, and here that is the only deletion there is.
        history->setDeletedRunner([&](TDeletedRecordsDlg &d, const QString &table) {
            d.showTable(table);
            // The checks sit in a function of their own because QVERIFY and QCOMPARE leave with a
            // bare return, which does not compile in a function that has to return a key.
            [&] {
                QVERIFY(d.prepare());
                QCOMPARE(d.deletions()->recordCount(), 1);
                QCOMPARE(d.Title->text(), QStringLiteral("Eliminati: Movimento di magazzino"));
                QCOMPARE(d.deletions()->displayText(0, d.deletions()->fieldIndex(QStringLiteral("RECORD"))),
                         QStringLiteral("n. %1 del %2 P1 CUSCINETTO 6204 (eliminato)").arg(movement).arg(day));
            }();
            return d.currentKey();
        });
        QTest::mouseClick(history->DeletedBtn, Qt::LeftButton);
        QCOMPARE(history->rowKey(), QString::number(movement));
        const RecordSet *h = history->history();
        QStringList held;
        // Keeps the rows of the deletion only, since the creation of the same movement is in the
        // list too. Operator and part were stored as ids, and the list shows the names they stand
        // for.
        for (int r = 0; r < h->recordCount(); ++r)
            if (h->value(r, QStringLiteral("OPERATION")).toString() == QLatin1String("D"))
                held << h->displayText(r, h->fieldIndex(QStringLiteral("FIELD_TITLE"))) + QLatin1Char('=')
                            + h->displayText(r, h->fieldIndex(QStringLiteral("OLD_TEXT")));
        QCOMPARE(held, QStringList({"Operazione=Prelievo", "Data=" + day, "Operatore=OP1 MARIO ROSSI",
                                    "Ricambio=P1 CUSCINETTO 6204", "Quantità=2", "Ora=" + time}));
        QVERIFY2(history->Summary->text().contains(QStringLiteral("Eliminato il ")) &&
                     history->Summary->text().contains(QStringLiteral(" da ADMIN.")),
                 qPrintable(history->Summary->text()));
        history->hide();
    }

    // The change log's window: newest first, filtered by user, kind, record and text as typed in
    // the windows, printed and exported.
    void changeLogFilters_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rows");   // kind, field, after: newest first
        // Newest first: the supplier changed after the logout, the skill deleted, the operator's
        // rate and the skill renamed. A deletion appears as "Specializzazione||", because the test
        // folds its rows into one.
        QTest::newRow("everything") << "" << "" << "" << ""
                                    << QStringList({"Fornitore|Telefono|0519999", "Specializzazione||",
                                                    "Operatore|Tariffa oraria|" + QLocale().toCurrencyString(22.5),
                                                    "Specializzazione|Nome|MECCANICA"});
        QTest::newRow("without login") << TChangeLogDlg::withoutLoginText() << "" << "" << ""
                                       << QStringList({"Fornitore|Telefono|0519999"});
        QTest::newRow("user typed") << "admin" << "" << "" << ""
                                    << QStringList({"Specializzazione||", "Operatore|Tariffa oraria|" +
                                                    QLocale().toCurrencyString(22.5), "Specializzazione|Nome|MECCANICA"});
        // ADMIN's changes were made through the same database account, yet only the one without
        // login is expected. The account therefore counts as a change's user only when no one was
        // logged in.
        QTest::newRow("database account typed") << "sysdba" << "" << "" << ""
                                                << QStringList({"Fornitore|Telefono|0519999"});
        QTest::newRow("kind") << "" << "Specializzazioni" << "" << ""
                              << QStringList({"Specializzazione||", "Specializzazione|Nome|MECCANICA"});
        QTest::newRow("record by code") << "" << "Specializzazioni" << "mec" << ""
                                        << QStringList({"Specializzazione|Nome|MECCANICA"});
        // The skill is in no table any more when the filter is applied, so its code has to be
        // found in what the log kept of it.
        QTest::newRow("deleted record by code") << "" << "Specializzazioni" << "IDR" << ""
                                                << QStringList({"Specializzazione||"});
        QTest::newRow("record unknown") << "" << "Operatori" << "OP9" << "" << QStringList();
        QTest::newRow("number as typed") << "" << "" << "" << "22,5"
                                         << QStringList({"Operatore|Tariffa oraria|" + QLocale().toCurrencyString(22.5)});
        QTest::newRow("text, case aside") << "" << "" << "" << "meccanica"
                                          << QStringList({"Specializzazione|Nome|MECCANICA"});
        // In SQL these characters would match other texts or end the string. Taken as typed, they
        // are in no value, so the list is empty and no error is shown.
        QTest::newRow("quotes and wildcards are text") << "" << "" << "" << "%'_" << QStringList();
    }
    void changeLogFilters()
    {
        QFETCH(QString, user);
        QFETCH(QString, kind);
        QFETCH(QString, record);
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        // Four changes of the day, the plant's own rows made the day before.
        exec(QStringLiteral("update CHANGE_LOG set CHANGE_DATE = '2026-03-09'"));
        drive(Step::SkillEdit);
        drive(Step::OperatorRate);
        drive(Step::SkillDelete);
        // From here on changes have no user. The supplier's telephone is changed next, which gives
        // the filters one entry made without login.
        window->Logout1Click();
        messages->clear();
        exec(QStringLiteral("update SUPPLIER set \"phone\" = '0519999' where \"code\" = 'S1'"));
        dm->commit();
        // The setup's entries were put on 9 March before the steps ran, so whatever has another
        // day now belongs to the steps and goes to 10 March. The first day set below then leaves
        // the setup out.
        exec(QStringLiteral("update CHANGE_LOG set CHANGE_DATE = '2026-03-10' where CHANGE_DATE <> '2026-03-09'"));
        dm->commit();
        auto *dlg = window->dialogs().get<TChangeLogDlg>(QStringLiteral("TChangeLogDlg"));
        QVERIFY(dlg->prepare());
        // The window starts one month back from the fixed day: 10 March gives 10 February.
        QCOMPARE(dlg->FromDate->date(), QDate(2026, 2, 10));
        dlg->FromDate->setDate(QDate(2026, 3, 10));
        if (!user.isEmpty())
            dlg->UserBox->setCurrentText(user);
        if (!kind.isEmpty())
            dlg->KindBox->setCurrentIndex(dlg->KindBox->findText(kind));
        dlg->RecordEdit->setText(record);
        dlg->TextEdit->setText(text);
        QVERIFY(dlg->applyFilters());
        RecordSet *log = dlg->log();
        QStringList shown;
        for (int r = 0; r < log->recordCount(); ++r)
            shown << QStringLiteral("%1|%2|%3").arg(log->displayText(r, log->fieldIndex(QStringLiteral("KIND"))),
                                                    log->displayText(r, log->fieldIndex(QStringLiteral("FIELD_TITLE"))),
                                                    log->displayText(r, log->fieldIndex(QStringLiteral("NEW_TEXT"))));
        // A deletion's rows hold what it took away: one per field, in the field's order.
        shown.replaceInStrings(QRegularExpression(QStringLiteral("^Specializzazione\\|(Codice|Nome)\\|$")),
                               QStringLiteral("Specializzazione||"));
        // The deleted skill gives one row for its code and one for its name. The replacement above
        // makes them alike and this keeps one, so the expected lists need a single entry per
        // deletion.
        shown.removeDuplicates();
        QCOMPARE(shown, rows);
        // Only a code that no record ever had brings up the notice. isHidden() is asked because
        // the dialog is prepared but not shown, and isVisible() would then be false for all its
        // parts.
        QCOMPARE(!dlg->Notice->isHidden(), QTest::currentDataTag() == QByteArray("record unknown"));
        QVERIFY2(messages->log.isEmpty(), qPrintable(messages->texts().join(QStringLiteral(" | "))));
    }

    // A user, a kind of record seldom or often seen: the same rows, newest first, whichever way the
    // list reads them (one user's changes walked in order, or the few found sorted).
    void manyAndFewChangesListAlike_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("rows");
        QTest::newRow("a user of many changes") << "ANNA" << "" << 400;
        QTest::newRow("a user of few") << "LUCA" << "" << 7;
        QTest::newRow("a kind of many changes") << "" << "Specializzazioni" << 400;
        QTest::newRow("a kind of few") << "" << "Tipologie di ricambio" << 7;
        QTest::newRow("many of a user, few of a kind") << "ANNA" << "Tipologie di ricambio" << 0;
        QTest::newRow("few of a user, many of a kind") << "LUCA" << "Specializzazioni" << 0;
    }
    void manyAndFewChangesListAlike()
    {
        QFETCH(QString, user);
        QFETCH(QString, kind);
        QFETCH(int, rows);
        // Empties the log first, so that the numbers given below are free and the counts are
        // exactly the rows planted here.
        exec(QStringLiteral("delete from CHANGE_LOG"));
        // 400 changes of a skill by ANNA and 7 of a part type by LUCA, on one day, minute by minute.
        Query add(own(), QStringLiteral("insert into CHANGE_LOG (ID_CHANGE, CHANGE_DATE, CHANGE_TIME, USER_NAME, DB_USER, "
                                        "TABLE_NAME, ROW_KEY, OPERATION, TRANSACTION_ID) values (?, '2026-03-10', ?, ?, "
                                        "'SYSDBA', ?, '1', 'U', 0)"));
        // Changes 1 to 400 are ANNA's on skills and 401 to 407 LUCA's on part types. One minute
        // apart from 8:00, the last falls at 14:46, so they all stay within one day and the order
        // by number is the order by time.
        for (int i = 0; i < 407; ++i) {
            add.bind(0, i + 1).bind(1, QTime(8, 0).addSecs(60 * i)).bind(2, i < 400 ? QStringLiteral("ANNA") : QStringLiteral("LUCA"));
            add.bind(3, i < 400 ? QStringLiteral("SKILL") : QStringLiteral("SPP_TYPE")).exec();
        }
        dm->commit();
        auto *dlg = window->dialogs().get<TChangeLogDlg>(QStringLiteral("TChangeLogDlg"));
        QVERIFY(dlg->prepare());
        // The first entries of both boxes mean no filter. They are set expressly, so a row that
        // filters by one box alone does not depend on what the dialog starts with.
        dlg->UserBox->setCurrentText(user.isEmpty() ? QStringLiteral("(tutti)") : user);
        dlg->KindBox->setCurrentIndex(kind.isEmpty() ? 0 : dlg->KindBox->findText(kind));
        QVERIFY(dlg->applyFilters());
        RecordSet *log = dlg->log();
        // Reads the list to its end before counting, so that the 400 rows are all there to be
        // compared.
        log->fetchAll();
        QCOMPARE(log->recordCount(), rows);
        // Numbers falling strictly from row to row show the newest-first order, and also that no
        // change is listed twice.
        for (int r = 1; r < log->recordCount(); ++r)
            QVERIFY(log->value(r - 1, QStringLiteral("ID_CHANGE")).toInt() > log->value(r, QStringLiteral("ID_CHANGE")).toInt());
        for (int r = 0; r < log->recordCount(); ++r)
            if (!user.isEmpty())
                QCOMPARE(log->value(r, QStringLiteral("USER_NAME")).toString(), user);
    }

    // From a row of the change log to its record's history (Ctrl+H there too): a deleted record's.
    void fromTheLogToTheHistory()
    {
        drive(Step::SkillDelete);
        exec(QStringLiteral("update CHANGE_LOG set CHANGE_DATE = '2026-03-10'"));
        dm->commit();
        messages->clear();
        auto *dlg = window->dialogs().get<TChangeLogDlg>(QStringLiteral("TChangeLogDlg"));
        auto *history = window->dialogs().get<TChangeHistoryDlg>(QStringLiteral("TChangeHistoryDlg"));
        QVERIFY(dlg->prepare());
        QVERIFY(GuiTest::showActive(dlg));
        QVERIFY(dlg->log()->locate(QStringLiteral("OPERATION"), QStringLiteral("D")));
        QString title, summary;
        // Set up before the keys are pressed, because the key press does not return until the
        // history is closed again.
        whenShown(history, [&] {
            title = history->Title->text();
            summary = history->Summary->text();
            GuiTest::clickButton(history, QStringLiteral("Chiudi"));
        });
        dlg->Grid->setFocus();
        QTest::keyClick(dlg->Grid, Qt::Key_H, Qt::ControlModifier);
        // The skill is gone from its table, so its code and name in the title can only come from
        // what the log kept of it.
        QCOMPARE(title, QStringLiteral("Specializzazione IDR IDRAULICO (eliminato)"));
        QVERIFY2(summary.contains(QStringLiteral("Eliminato il ")) && summary.endsWith(QStringLiteral(" da ADMIN.")),
                 qPrintable(summary));
        dlg->hide();
        QVERIFY2(messages->log.isEmpty(), qPrintable(messages->texts().join(QStringLiteral(" | "))));
    }

    // The list's own filter line and sorting run in the database, on the texts the list shows:
    // kinds, records, fields and values as the windows show them.
    void changeLogFindsAndSortsAsShown_data()
    {
        // Four rows are in the list: one for the skill renamed, one for the rate, two for the
        // skill deleted. "specializzazione" finds 1 + 2 = 3, "idraulico" both rows of the deleted
        // skill since the record's name stands on each, and "admin" all four.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("rows");
        QTest::newRow("a field's title") << "tariffa oraria" << 1;
        QTest::newRow("money as shown") << "22,50" << 1;
        QTest::newRow("a kind") << "specializzazione" << 3;
        QTest::newRow("a record's name") << "idraulico" << 2;
        QTest::newRow("a user") << "admin" << 4;
        QTest::newRow("nothing") << "nessuno" << 0;
    }
    void changeLogFindsAndSortsAsShown()
    {
        QFETCH(QString, typed);
        QFETCH(int, rows);
        drive(Step::SkillEdit);
        drive(Step::OperatorRate);
        drive(Step::SkillDelete);
        exec(QStringLiteral("update CHANGE_LOG set CHANGE_DATE = '2026-03-10' where USER_NAME = 'ADMIN'"));
        // Puts the setup's entries, which have no user, on a day before the window's first one, 10
        // February. Only ADMIN's four rows remain, as the count below confirms.
        exec(QStringLiteral("update CHANGE_LOG set CHANGE_DATE = '2026-01-01' where USER_NAME is null"));
        dm->commit();
        messages->clear();
        auto *dlg = window->dialogs().get<TChangeLogDlg>(QStringLiteral("TChangeLogDlg"));
        QVERIFY(dlg->prepare());
        RecordSet *log = dlg->log();
        QCOMPARE(log->recordCount(), 4);
        dlg->Grid->setFilterText(typed);
        // The list must not have fetched its rows to filter them itself. The same is asked again
        // after sorting, so both are shown to be done by the database.
        QVERIFY(!log->viewInMemory());
        QCOMPARE(log->recordCount(), rows);
        dlg->Grid->sortBy(dlg->Grid->recordModel()->columnOf(QStringLiteral("FIELD_TITLE")), Qt::AscendingOrder);
        QVERIFY(!log->viewInMemory());
        QCOMPARE(log->recordCount(), rows);
        // Compared in small letters, because the order asked of the database takes no account of
        // case.
        for (int r = 1; r < log->recordCount(); ++r)
            QVERIFY(log->displayText(r - 1, log->fieldIndex(QStringLiteral("FIELD_TITLE"))).toLower()
                    <= log->displayText(r, log->fieldIndex(QStringLiteral("FIELD_TITLE"))).toLower());
        dlg->Grid->clearFind();
        QVERIFY2(messages->log.isEmpty(), qPrintable(messages->texts().join(QStringLiteral(" | "))));
    }

    // The list prints (a PDF through the print dialog) and exports what it shows.
    void changeLogPrintsAndExports()
    {
        drive(Step::SkillEdit);
        exec(QStringLiteral("update CHANGE_LOG set CHANGE_DATE = '2026-03-10'"));
        dm->commit();
        auto *dlg = window->dialogs().get<TChangeLogDlg>(QStringLiteral("TChangeLogDlg"));
        QVERIFY(dlg->prepare());
        QVERIFY(dlg->Grid->isPrintable());
        const QString pdf = TestDatabase::scratchFolder() + QStringLiteral("/log.pdf");
        // Answers the print dialog by sending the output to a file. The function holds the local
        // path by reference, and it is taken away again right after printing, before that path
        // goes out of scope.
        PrintSupport::setPrintDialog([&](QPrinter &printer, QWidget *) {
            printer.setOutputFileName(pdf);
            return true;
        });
        QVERIFY(dlg->Grid->print());
        PrintSupport::setPrintDialog({});
        // Reading the PDF needs an external tool. Where it is not there, the test still checks
        // that printing succeeds and goes on to the export.
        if (PrintedPdf::available()) {
            // pdftotext writes "fi" as one letter.
            const QString printed = PrintedPdf::pages(pdf).join(QLatin1Char('\n')).replace(QChar(0xFB01), QStringLiteral("fi"));
            QVERIFY2(printed.contains(QStringLiteral("Registro modifiche")), qPrintable(printed));
            QVERIFY(printed.contains(QStringLiteral("MECCANICA")));
            QVERIFY(printed.contains(QStringLiteral("Dal 10/02/2026 al 10/03/2026")));
        }
        const QString csv = TestDatabase::scratchFolder() + QStringLiteral("/log.csv");
        QVERIFY(dlg->Grid->exportCsv(csv));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // The exported columns are separated by semicolons and headed with the titles of the list,
        // in the list's order.
        QVERIFY(text.contains(QStringLiteral("Data;Ora;Utente;Tipo di record;Record;Operazione;Campo;Valore precedente;Nuovo valore")));
        QVERIFY(text.contains(QStringLiteral(";ADMIN;Specializzazione;MEC MECCANICA;Modifica;Nome;MECCANICO;MECCANICA")));
    }

    // A database made before the log gets its tables and every table's trigger at its first open,
    // all in one; a trigger missing or switched off is made again at the next open, and one
    // that the account cannot make leaves the database as it was, with the reason said.
    void olderDatabaseGetsTheLog()
    {
        const ConnectionSettings s = TestDatabase::fresh(QStringLiteral("older"));
        {
            Connection c;
            c.open(s);
            // The triggers go before the tables, because they write to them and Firebird refuses
            // to drop what something else depends on. The commit below makes their removal final
            // before the tables follow.
            for (const TableDef &t : ChangeLogSchema::loggedTables())
                Query(c, QStringLiteral("drop trigger %1").arg(ChangeLogSchema::triggerName(t.name))).exec();
            c.commit();
            // The tables that refer to a change by its number go before CHANGE_LOG itself.
            for (const char *t : {"CHANGE_LOG_TEXT", "CHANGE_LOG_FIELD", "CHANGE_LOG"})
                Query(c, QStringLiteral("drop table %1").arg(QLatin1String(t))).exec();
            Query(c, QStringLiteral("drop generator GEN_CHANGE_LOG")).exec();
            c.commit();
            QCOMPARE(DatabaseSchema::missingOwnTables(c), QStringList({"CHANGE_LOG", "CHANGE_LOG_FIELD", "CHANGE_LOG_TEXT"}));
        }
        // The first opening creates the whole log. At its end two triggers are spoilt, and the
        // second opening has to put just these right and keep the entries already there.
        for (int open = 0; open < 2; ++open) {
            TDataModule1 other;
            other.connectTo(s);
            QVERIFY2(other.ownTablesProblem().isEmpty(), qPrintable(other.ownTablesProblem()));
            QCOMPARE(DatabaseSchema::staleLogTriggers(other.ZConnection()), QStringList());
            Query(other.ZConnection(), QStringLiteral("insert into SKILL (\"code\", \"name\") values ('S%1', 'X')").arg(open)).exec();
            other.commit();
            // Counts from the start of the log: one entry after the first opening, two after the
            // second. A log made anew at the second opening would hold only one.
            QCOMPARE(LogReader::since(s, 0).size(), open + 1);
            if (open == 0) {
                // Switched off by hand, and one gone: both back at the next open.
                Query(other.ZConnection(), QStringLiteral("alter trigger SKILL_LOG inactive")).exec();
                other.commit();
                Query(other.ZConnection(), QStringLiteral("drop trigger ADD_PICK_LOG")).exec();
                other.commit();
                // One trigger is switched off and one is missing, and both are reported, by the
                // name of their table.
                QCOMPARE(DatabaseSchema::staleLogTriggers(other.ZConnection()), QStringList({"ADD_PICK", "SKILL"}));
            }
        }
        // An account that may not change triggers: the database stays as it was, and says why.
        {
            Connection c;
            c.open(s);
            Query(c, QStringLiteral("drop trigger SKILL_LOG")).exec();
            c.commit();
            // The account gets full rights on the logged tables and may read the log. What it
            // lacks is the right to change triggers, so the problem reported can be put down to
            // that.
            for (const TableDef &t : ChangeLogSchema::loggedTables())
                Query(c, QStringLiteral("grant all on %1 to CMMS_DESK").arg(t.name)).exec();
            Query(c, QStringLiteral("grant select on CHANGE_LOG to CMMS_DESK")).exec();
            c.commit();
        }
        ConnectionSettings desk = s;
        desk.user = QStringLiteral("CMMS_DESK");
        TDataModule1 other;
        other.connectTo(desk);
        QVERIFY2(other.ownTablesProblem().startsWith(QStringLiteral("Il registro delle modifiche di questo database non è "
                                                                  "aggiornato per le tabelle SKILL")),
                 qPrintable(other.ownTablesProblem()));
        QVERIFY(other.ownTablesProblem().contains(QStringLiteral("CMMS_DESK non ha il diritto di modificare i trigger")));
        // The trigger is still missing after the failed attempt, and no other has been touched.
        QCOMPARE(DatabaseSchema::staleLogTriggers(other.ZConnection()), QStringList({"SKILL"}));
    }

    // On a server the desks' account writes the plant and reads the log, and never writes the log
    // itself: the triggers write it for it. The README's rights, tried on a file with another
    // account (the engine checks them there too).
    void deskAccountCannotWriteTheLog()
    {
        QFile rights(QStringLiteral(":/data/desk_rights.sql"));
        QVERIFY(rights.open(QIODevice::ReadOnly));
        {
            Connection owner;
            // The rights are granted over a connection of the owner, which is closed at the end of
            // this block before the desk's account connects.
            owner.open(settings);
            // As isql runs it, but for the commit that ends it (the connection commits each statement).
            owner.executeScript(QString::fromUtf8(rights.readAll()).remove(QStringLiteral("COMMIT;")));
        }
        ConnectionSettings desk = settings;
        desk.user = QStringLiteral("CMMS_DESK");
        TDataModule1 other;
        other.connectTo(desk);
        QVERIFY2(other.ownTablesProblem().isEmpty(), qPrintable(other.ownTablesProblem()));
        // Done by the login in the program. This data module has no window, so the name is set by
        // hand to see it reach the log under the restricted account.
        other.setSessionContext(QLatin1String(ChangeLogSchema::UserNameVariable), QStringLiteral("ANNA"));
        const int after = LogReader::lastId(own());
        dm->rollback();
        // Its work is logged, even with the owner's pause asked for.
        ChangeLogSchema::pauseForOwner(other.ZConnection());
        // Two writes of ordinary work, both of which have to reach the log although this account
        // has no right to write there itself.
        Query(other.ZConnection(), QStringLiteral("insert into SKILL (\"code\", \"name\") values ('ELE', 'ELETTRICO')")).exec();
        Query(other.ZConnection(), QStringLiteral("insert into ADD_PICK (ID_SPP, ID_OP, \"A_date\", QUANTITY, ADDPICK) "
                                                  "values (?, ?, '2026-03-10', 1, 'P')"))
            .bind(0, plant.id["CUSCINETTO 6204"])
            .bind(1, plant.id["ROSSI"])
            .exec();
        other.commit();
        const QList<LogReader::Change> changes = LogReader::since(settings, after);
        QCOMPARE(LogReader::texts(changes), QStringList({"SKILL|I", "ADD_PICK|I"}));
        QCOMPARE(changes.at(0).account, QStringLiteral("CMMS_DESK"));
        QCOMPARE(changes.at(0).user, QStringLiteral("ANNA"));
        // The log itself it may only read.
        QVERIFY(LogReader::lastId(other.ZConnection()) > after);
        // Covers adding, changing and deleting entries, switching a trigger off, and drawing a
        // number from the generator. Each is tried alone and has to be refused.
        const char *refused[] = {"insert into CHANGE_LOG (ID_CHANGE, CHANGE_DATE, CHANGE_TIME, DB_USER, TABLE_NAME, ROW_KEY, "
                                 "OPERATION, TRANSACTION_ID) values (-1, current_date, current_time, 'X', 'SKILL', '1', 'I', 0)",
                                 "update CHANGE_LOG set USER_NAME = 'NESSUNO'", "delete from CHANGE_LOG",
                                 "delete from CHANGE_LOG_FIELD", "update CHANGE_LOG_TEXT set NEW_TEXT = ''",
                                 "alter trigger SKILL_LOG inactive", "select gen_id(GEN_CHANGE_LOG, 1) from rdb$database"};
        for (const char *sql : refused) {
            // The commit is inside the block as well, since a statement that changes the schema
            // may be refused only there. Reaching QFAIL means the statement went through.
            try {
                Query(other.ZConnection(), QLatin1String(sql)).exec();
                other.commit();
                QFAIL(sql);
            } catch (const DbError &e) {
                // The reason matters: a wrong statement would also throw, and without this check
                // it would pass for a refusal.
                QVERIFY2(e.text().contains(QStringLiteral("no permission"), Qt::CaseInsensitive)
                             || e.text().contains(QStringLiteral("permission"), Qt::CaseInsensitive),
                         qPrintable(QLatin1String(sql) + QStringLiteral(": ") + e.text()));
                // Ends the failed transaction, so that the next statement starts afresh.
                other.rollback();
            }
        }
        // Still the two entries of the ordinary work, so none of the refused statements left a
        // trace.
        QCOMPARE(LogReader::since(settings, after).size(), 2);
    }

    // A sample plant's log: its users, a few months of changes in the order of their moments,
    // each ending at what the plant holds (every part's stock and price, every closed work
    // order's totals), and a deleted work order and user that no table holds any more.
    void samplePlantLog()
    {
        Connection c;
        const ConnectionSettings s = TestDatabase::fresh(QStringLiteral("sample"));
        c.open(s);
        SamplePlant::Options options;
        options.endDay = QDate(2026, 3, 10);
        SamplePlant::generate(c, options);
        c.commit();
        auto value = [&](const QString &sql) { return Query(c, sql).scalar(); };
        QVERIFY(value(QStringLiteral("select count(*) from CHANGE_LOG")).toInt() > 1000);
        QCOMPARE(value(QStringLiteral("select max(CHANGE_DATE) from CHANGE_LOG")).toDate(), QDate(2026, 3, 9));
        // Both ends count. A log of N days that ends on 9 March begins N - 1 days before it, hence
        // the 1 less SampleDays.
        QCOMPARE(value(QStringLiteral("select min(CHANGE_DATE) from CHANGE_LOG")).toDate(),
                 QDate(2026, 3, 9).addDays(1 - ChangeLogSample::SampleDays));
        // A count of distinct names leaves nulls out, so the three are people logged in. The
        // single change without a user is counted apart in the next check.
        QCOMPARE(value(QStringLiteral("select count(distinct USER_NAME) from CHANGE_LOG")).toInt(), 3);
        QCOMPARE(value(QStringLiteral("select count(*) from CHANGE_LOG where USER_NAME is null")).toInt(), 1);
        // Numbered in the order of their moments.
        QCOMPARE(value(QStringLiteral("select count(*) from CHANGE_LOG a join CHANGE_LOG b on b.ID_CHANGE = a.ID_CHANGE + 1 "
                                      "where b.CHANGE_DATE < a.CHANGE_DATE or (b.CHANGE_DATE = a.CHANGE_DATE and "
                                      "b.CHANGE_TIME < a.CHANGE_TIME)")).toInt(),
                 0);
        // The last logged stock of every part moved is the stock the part has.
        QCOMPARE(value(QStringLiteral(
                     "select count(*) from SPARE_PART p join CHANGE_LOG c on c.TABLE_NAME = 'SPARE_PART' and c.ROW_KEY = p.ID_SPP "
                     "join CHANGE_LOG_FIELD f on f.ID_CHANGE = c.ID_CHANGE and f.FIELD = 'quantity' where c.ID_CHANGE = "
                     "(select max(c2.ID_CHANGE) from CHANGE_LOG c2 join CHANGE_LOG_FIELD f2 on f2.ID_CHANGE = c2.ID_CHANGE "
                     "and f2.FIELD = 'quantity' where c2.TABLE_NAME = 'SPARE_PART' and c2.ROW_KEY = c.ROW_KEY) "
                     "and cast(f.NEW_VALUE as double precision) <> p.\"quantity\"")).toInt(),
                 0);
        // The comparison of stocks above counts differences and would also give 0 if no part had
        // been logged. This makes sure there was something to compare.
        QVERIFY(value(QStringLiteral("select count(*) from CHANGE_LOG where TABLE_NAME = 'SPARE_PART'")).toInt() > 100);
        // Every closure logged with the totals the work order holds.
        QCOMPARE(value(QStringLiteral(
                     "select count(*) from CHANGE_LOG c join CHANGE_LOG_FIELD f on f.ID_CHANGE = c.ID_CHANGE and f.FIELD = "
                     "'OPECOST' join WORK_ORDER w on w.ID_WO = cast(c.ROW_KEY as integer) where c.TABLE_NAME = 'WORK_ORDER' "
                     "and abs(cast(f.NEW_VALUE as double precision) - w.OPECOST) > 0.001")).toInt(),
                 0);
        // The work order and the account deleted are in no table.
        for (const char *table : {"WORK_ORDER", "SYSUSERS"}) {
            // Takes a deletion from the log for each of the two tables and uses its key to look
            // for the row. The row's absence shows that the log is the only place that still knows
            // it.
            Query gone(c, QStringLiteral("select c.ROW_KEY from CHANGE_LOG c where c.TABLE_NAME = ? and c.OPERATION = 'D'"));
            gone.bind(0, QLatin1String(table)).exec();
            QVERIFY2(gone.next(), table);
            const QString key = TableCatalogue::table(QLatin1String(table))->keys.first();
            QCOMPARE(Query(c, QStringLiteral("select count(*) from %1 where %2 = ?").arg(QLatin1String(table), key))
                         .bind(0, gone.value(0))
                         .scalar()
                         .toInt(),
                     0);
        }
        // A password change is there, no hash.
        QCOMPARE(value(QStringLiteral("select count(*) from CHANGE_LOG_FIELD where FIELD = 'PASSWORD' and NEW_VALUE = "
                                      "'password cambiata'")).toInt(),
                 1);
        QCOMPARE(value(QStringLiteral("select count(*) from CHANGE_LOG_FIELD where NEW_VALUE containing '$argon'")).toInt(), 0);
    }

    // Both windows on the sample plant, as they open and on a laptop's screen.
    void bothWindowsOnTheSamplePlant()
    {
        // Taken down in the same order as in cleanup(), since the window works on the data module
        // that is about to be replaced. The new module is connected before the new window is made.
        window.reset();
        RecordGrid::clearListActions();
        dm = std::make_unique<TDataModule1>();
        dm->connectTo(TestDatabase::fresh(QStringLiteral("samplewindows")));
        window = std::make_unique<TMAINdlg>();
        registerAllDialogs(*window);
        SamplePlant::Options options;
        options.endDay = QDate(2026, 3, 10);
        options.users = false;
        SamplePlant::generate(own(), options);
        dm->commit();
        auto *log = window->dialogs().get<TChangeLogDlg>(QStringLiteral("TChangeLogDlg"));
        QVERIFY(log->prepare());
        QVERIFY(GuiTest::showActive(log));
        QVERIFY(log->log()->recordCount() > 100);
        // Asked before the window is resized, so it checks the size at which it opens by itself.
        QVERIFY(log->width() <= CmmsDialog::laptopArea().width() && log->height() <= CmmsDialog::laptopArea().height());
        GuiTest::grabIfAsked(log, QStringLiteral("change-log"));
        log->resize(CmmsDialog::laptopArea());
        // Lets the resize and the layout it causes be worked off, so that the picture shows the
        // window as it settles.
        QTest::qWait(20);
        GuiTest::grabIfAsked(log, QStringLiteral("change-log-laptop"));
        log->hide();
        auto *history = window->dialogs().get<TChangeHistoryDlg>(QStringLiteral("TChangeHistoryDlg"));
        // Picks the part with the most entries in the log, which makes sure the history has enough
        // rows to fill the window.
        const QString part = scalar(QStringLiteral("select first 1 c.ROW_KEY from CHANGE_LOG c where c.TABLE_NAME = 'SPARE_PART' "
                                                   "group by c.ROW_KEY order by count(*) desc")).toString();
        history->setRecord(QStringLiteral("SPARE_PART"), part);
        QVERIFY(history->prepare());
        QVERIFY(GuiTest::showActive(history));
        QVERIFY(history->history()->recordCount() > 3);
        GuiTest::grabIfAsked(history, QStringLiteral("history"));
        history->resize(CmmsDialog::laptopArea());
        QTest::qWait(20);
        GuiTest::grabIfAsked(history, QStringLiteral("history-laptop"));
        // The work order changed most recently. It is shown by showRecord() in the window already
        // open, which tries moving from one record to another without preparing the dialog again.
        const QString work = scalar(QStringLiteral("select first 1 c.ROW_KEY from CHANGE_LOG c where c.TABLE_NAME = 'WORK_ORDER' "
                                                   "and c.OPERATION = 'U' order by c.ID_CHANGE desc")).toString();
        QVERIFY(history->showRecord(QStringLiteral("WORK_ORDER"), work));
        GuiTest::grabIfAsked(history, QStringLiteral("history-work-order-sample"));
        history->hide();
        QVERIFY(messages->log.isEmpty());
    }
};

QTEST_MAIN(TestChangeLog)
#include "tst_changelog.moc"
