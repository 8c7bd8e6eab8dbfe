// The work order register and its details driven as a user drives them over a small plant: the
// road of a failure from the tile to the closure and back, the checks of the register, of the
// bookings and of the closure in their order, the navigators of a closed work order, and the
// invariants of a generated plant after work orders were closed and reopened through the dialogs.

#include "WorkOrderFixture.h"

#include "support/GuiTest.h"

#include "app/LongWork.h"
#include "app/SearchLine.h"
#include "support/DeskFixture.h"
#include "support/MessageRecorder.h"
#include "support/TestDatabase.h"

#include "app/Navigator.h"
#include "app/RecordCounter.h"
#include "app/RecordGrid.h"
#include "app/TMAINdlg.h"
#include "app/TileWidget.h"
#include "app/AreaRegistration.h"
#include "assets/AssetSearch.h"
#include "assets/TFLselectDlg.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/PasswordHash.h"
#include "data/SamplePlant.h"
#include "app/CheckedEdit.h"
#include "workorders/TWODetailDlg.h"
#include "workorders/TWOdlg.h"
#include "data/Clock.h"

#include <QComboBox>
#include <QClipboard>
#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QElapsedTimer>
#include <functional>
#include <memory>

using namespace WorkOrderFixture;
using GuiTest::press;
using GuiTest::retype;
using GuiTest::type;

namespace {

// What the OK guards of both windows say while something is still being inserted or edited. The
// tests compare the whole text, and expect it as an Information message, whereas a refusal at Post
// comes as a Warning.
const QString NotPosted = QStringLiteral("I dati non sono stati inviati correttamente!");
// Shown by the register at Post when another open work order stands on the same failed part. A
// work order's own open record does not count, which oneOpenWorkOrderPerPart() checks.
const QString AlreadyOpen = QStringLiteral("Esiste già un Modulo di Guasto aperto per questa parte guastata!");

// The values are the page indexes of PageControl1 and also the subscripts of the small arrays
// below that hold one navigator, grid, edit or record set per page. If the order of the pages
// changes, this enum and those arrays must change together.
enum Tab { SpareParts = 0, Labour = 1, Suppliers = 2, Closure = 3 };


// A road walked by keys alone, from the event loop: each step waits until what it needs holds
// (a window open, the focus somewhere) and then presses keys on the widget that has the focus.
// A step may open a modal window; the steps after it run inside that window's loop. A step that
// waits too long ends the road: every modal window is closed and the step is named.
class KeyRoad {
public:
    // The condition in `ready` is asked again about every 20 ms until it holds, so it must only
    // look and change nothing. The action in `act` runs once, and it may not return for a long
    // time when it opens a modal window.
    struct Step {
        QString what;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    // Steps are only stored here and run later inside walk(). Whatever their functions capture by
    // reference must therefore still exist when the road is walked.
    void add(const QString &what, std::function<bool()> ready, std::function<void()> act)
    {
        m_steps.append({what, std::move(ready), std::move(act)});
    }
    // Keys on the focused widget once `ready` holds.
    void keys(const QString &what, std::function<bool()> ready, const QList<QPair<int, Qt::KeyboardModifiers>> &keys,
              const QString &text = QString())
    {
        // The key list and the text are captured by value because the caller's temporaries are
        // gone when the step runs. The focused widget is asked for again before each key, since a
        // key such as Tab can move the focus in the middle of the list.
        add(what, std::move(ready), [keys, text] {
            for (const auto &k : keys)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key(k.first), k.second);
            // The text follows the keys and goes to the widget that has the focus by then. Ctrl+A
            // followed by "08:00" replaces what a field holds, while Tab followed by a name types
            // it into the next field.
            if (!text.isEmpty())
                QTest::keyClicks(QApplication::focusWidget(), text);
        });
    }
    // Tab until the focus is on `target` (at most forty presses).
    void tabTo(const QString &what, std::function<QWidget *()> target)
    {
        // The target is a function, not a pointer, so it is evaluated when the step runs and again
        // after each Tab. The step waits until some widget has the focus, because the first Tab
        // needs one to start from.
        add(what, [] { return QApplication::focusWidget() != nullptr; }, [target, this] {
            for (int i = 0; i < 40 && QApplication::focusWidget() != target(); ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // An action has no result to return, so the failure is parked in m_stalled. The tick
            // that was scheduled before this action ran finds it there and stops the road, naming
            // this step.
            if (QApplication::focusWidget() != target())
                m_stalled = QStringLiteral("Tab never reached it: ");
        });
    }
    // Walks the road; true when every step ran, else `failure()` tells where it stopped.
    bool walk(int stepTimeout = 5000)
    {
        // Sets the walk back to the first step, starts the timers and spins the event loop until
        // tick() or stop() sets m_done. The timeout in milliseconds applies to the waiting of a
        // single step; the whole walk has its own limit of two minutes.
        m_timeout = stepTimeout;
        m_next = 0;
        m_done = false;
        m_failure.clear();
        m_clock.start();
        // The first step is started from the event loop and not called directly, so that it runs
        // under the same conditions as the steps after it.
        QTimer::singleShot(0, [this] { tick(); });
        QElapsedTimer whole;
        whole.start();
        // While a step sits in a modal window, this qWait() does not return, because the nested
        // loop runs inside it. The two-minute limit is therefore looked at only when the windows
        // have closed; a road stuck inside a window is ended by the step timeout in tick().
        while (!m_done && whole.elapsed() < 120000)
            QTest::qWait(20);
        if (!m_done)
            m_failure = QStringLiteral("the road never ended");
        return m_failure.isEmpty();
    }
    QString failure() const { return m_failure; }

private:
    // Runs at most one step per call and books the next call itself. The order of the checks
    // matters: an ended road first, then a Tab that missed its target, then the end of the list,
    // and only then the readiness of the next step.
    void tick()
    {
        // A timer booked before the road ended can still fire afterwards, and it must not run
        // another step.
        if (m_done)
            return;
        // By now m_next already points past the step that set m_stalled, so the step to name is
        // the one before it.
        if (!m_stalled.isEmpty())
            return stop(m_stalled + m_steps.at(m_next - 1).what);
        if (m_next >= m_steps.size()) {
            m_done = true;
            return;
        }
        const Step &step = m_steps.at(m_next);
        if (!step.ready()) {
            // The clock was restarted when the previous step began, so the time allowed covers
            // that step's own work as well as the waiting for this condition.
            if (m_clock.elapsed() > m_timeout)
                return stop(step.what);
            QTimer::singleShot(20, [this] { tick(); });
            return;
        }
        // The index moves on before the action runs, because an action that opens a modal window
        // returns only when the window closes. The ticks that run inside that window must already
        // see the following step, otherwise they would run this one again.
        ++m_next;
        m_clock.restart();
        QTimer::singleShot(20, [this] { tick(); });   // on, even while this step waits in a window it opened
        // The reference taken above stays valid through this call only as long as nobody adds
        // steps while the road is being walked.
        step.act();
    }
    // Ends the road from inside the innermost event loop. Closing the windows is what lets the
    // blocked actions below return, and with them the qWait() in walk().
    void stop(const QString &what)
    {
        // The focus is read before any window is closed, since closing one moves the focus and the
        // message would then name the wrong widget.
        QWidget *focus = QApplication::focusWidget();
        m_failure = QStringLiteral("stopped at \"%1\", the focus on %2 (%3)")
                        .arg(what, focus ? focus->objectName() : QStringLiteral("nothing"),
                             focus ? QString::fromLatin1(focus->metaObject()->className()) : QString());
        m_done = true;
        // Modal windows are closed from the top down. Rejecting a dialog hides it and ends its
        // loop, so the next turn finds the window beneath it, until none is left.
        while (QWidget *modal = QApplication::activeModalWidget())
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
    }

    QList<Step> m_steps;
    // The index of the next step to run. While an action is running it already stands one past
    // that action.
    int m_next = 0;
    int m_timeout = 5000;
    bool m_done = false;
    // An empty m_failure after the walk means success. m_stalled carries a missed Tab target from
    // the action that noticed it to the next tick.
    QString m_failure, m_stalled;
    QElapsedTimer m_clock;
};
} // namespace

// Each test starts in init() with a fresh database, a committed small plant and newly built
// dialogs. The register is shown without a modal loop, and the runners set in setUp() do the same
// for the selector and the details, so a mouse click on "DETTAGLI" returns only when the test's
// script has finished. Results are compared on two connections: mine() also sees what is not yet
// committed, peek() only what is.
class TestWorkOrders : public QObject, public DeskFixture {
    Q_OBJECT

    // The dialogs as the program creates them: children of the main window, registered.
    std::unique_ptr<TMAINdlg> window;
    // The main window owns the three dialogs, so these pointers are good only between setUp() and
    // cleanup(). They are assigned anew for the next test.
    TFLselectDlg *selector = nullptr;
    TWODetailDlg *details = nullptr;
    TWOdlg *reg = nullptr;
    // Opened by the first peek() and not before, so a test that wants to use it directly must call
    // peek() first. It also plays the second desk in detailsReadTheCurrentWorkOrderAlone().
    std::unique_ptr<Connection> other;
    Plant plant;
    // What the details do while they are open; returns nothing, ends with OK or Cancella.
    std::function<void(TWODetailDlg &)> detailsScript;
    // Counted by the details runner on each call. openDetails() compares it before and after the
    // click, which proves that the click led to the details exactly once.
    int detailsRuns = 0;

    // A second attachment: what is committed.
    QVariant peek(const QString &sql, const QVariantList &params = {})
    {
        if (!other) {
            other = std::make_unique<Connection>();
            other->open(settings);
        }
        other->commit();   // a fresh look
        return scalar(*other, sql, params);
    }
    // Reads through the desk's own connection and so sees rows that are posted but not committed.
    // The same question put to mine() before "Cancella" and to peek() after it shows that a
    // rollback took place.
    QVariant mine(const QString &sql, const QVariantList &params = {}) { return scalar(own(), sql, params); }
    QString shown() const { return messages->texts().join(QStringLiteral(" | ")); }
    QVariant currentId() { return dm->ZQuery_WORK_ORDER->value(QStringLiteral("ID_WO")); }

    // Takes the two steps of opening without Execute(), so no modal loop starts and the test
    // carries on. A failed QVERIFY in a helper like this returns from the helper only; the calling
    // test goes on, although it is already marked as failed.
    void openRegister()
    {
        QVERIFY(reg->prepare());
        QVERIFY(GuiTest::showActive(reg));
    }
    // Insert, then the fields as given (an empty text or a negative index leaves a field alone).
    void typeWorkOrder(const QString &descr, const QString &time, const QString &operatorName, int machineState,
                       int priority, const QString &code)
    {
        // Insert comes first, because the fields are filled for the new record. The calls with
        // empty texts or -1 are how registerChecksInOrder() builds its incomplete work orders.
        QVERIFY(press(reg->DBNavigator1, Navigator::Insert));
        if (!descr.isEmpty())
            type(reg->DBEditShortDescr, descr);
        if (!time.isEmpty())
            retype(reg->DBtime, time);
        if (!operatorName.isEmpty())
            QVERIFY(reg->DBLookupComboBoxOP->choose(operatorName));
        // The numbers are positions in the radio group, not stored values. Button 0 of the
        // priorities ends up as 'H' in the table and button 0 of the machine states as 'Y', as
        // roadOfAFailureByKeys() reads them back.
        if (machineState >= 0)
            GuiTest::toggle(reg->RadioGroupMachine->button(machineState));
        if (priority >= 0)
            GuiTest::toggle(reg->RadioGroupPriority->button(priority));
        // Sets the failed part directly and goes round the selector. Tests that want the selector
        // pass an empty code and click Button4 themselves.
        if (!code.isEmpty())
            reg->SetFailedPart(code);
    }
    // The outcome is read from the record set and not from the click: an accepted post returns it
    // to Browse, while a refusal leaves it in Insert or Edit. Nothing is asserted here, so that
    // tests can expect either outcome.
    bool postWorkOrder()
    {
        press(reg->DBNavigator1, Navigator::Post);
        return dm->ZQuery_WORK_ORDER->state() == RecordSet::Browse;
    }
    // Opens the details of the current work order through "DETTAGLI", runs the script in them.
    void openDetails(std::function<void(TWODetailDlg &)> script)
    {
        detailsScript = std::move(script);
        const int before = detailsRuns;
        QVERIFY(reg->DetailBtn->isEnabled());
        QTest::mouseClick(reg->DetailBtn, Qt::LeftButton);
        QCOMPARE(detailsRuns, before + 1);
    }
    // Takes a Tab value. The three cost pages come first, and index 3 gives the navigator of the
    // closure.
    Navigator *costNavigator(TWODetailDlg &d, int tab)
    {
        Navigator *n[] = {d.DBNavigator1, d.DBNavigator2, d.DBNavigator3, d.DBNavigator4};
        return n[tab];
    }
    // Returns the totals in the order parts, labour, suppliers. An unknown work order gives an
    // empty list, which no comparison with three numbers can match. It does not begin a new
    // transaction on the connection, so a caller that wants a current view of the second
    // attachment calls peek() just before.
    QList<double> totalsOf(Connection &c, int wo)
    {
        Query q(c, QStringLiteral("select SPPCOST, OPECOST, SUPCOST from WORK_ORDER where ID_WO = ?"));
        q.bind(0, wo).exec();
        if (!q.next())
            return {};
        return {q.value(0).toDouble(), q.value(1).toDouble(), q.value(2).toDouble()};
    }

    // The data module on the database, the small plant, the dialogs as the program registers
    // them, and runners that drive the selector and the details without a modal loop.
    void setUp(const ConnectionSettings &on, bool withPlant)
    {
        openDesk(on);
        plant = Plant();
        if (withPlant)
            plant.create(own());
        // Committed, so that the second connection can see the plant and a rollback by "Cancella"
        // cannot take it away again.
        dm->commit();
        window = std::make_unique<TMAINdlg>();
        selector = window->dialogs().add(QStringLiteral("TFLselectDlg"), new TFLselectDlg(window.get()));
        registerWorkOrderDialogs(*window);
        reg = window->dialogs().get<TWOdlg>(QStringLiteral("TWOdlg"));
        details = window->dialogs().get<TWODetailDlg>(QStringLiteral("TWODetailDlg"));
        QVERIFY(reg && details);
        // Both checks make sure that the register works with the very dialogs this class holds,
        // since the tests drive them through its own pointers.
        QCOMPARE(reg->selector(), selector);
        QCOMPARE(reg->details(), details);
        // The selector always hands back M1/A/B in these tests, because the first entry of each
        // list is the one current after prepare(). Tests that click Button4 or the filter's
        // selector button count on this code.
        reg->setSelectorRunner([](TFLselectDlg &s) {
            // The level-2 part of the first machine, by a double click on its list.
            QVERIFY(s.prepare());
            QVERIFY(GuiTest::showActive(&s));
            s.DBGrid3DblClick();
            QVERIFY(!s.isVisible());
        });
        detailsRuns = 0;
        // Stands in for the modal call and gives the register the same kind of answer: true for
        // OK, false for anything else. The run is counted even when the details cannot be
        // prepared, so openDetails() tells a click that did nothing from a dialog that did not
        // open.
        reg->setDetailsRunner([this](TWODetailDlg &d, int id) {
            ++detailsRuns;
            // The dialog object is used again for each visit and keeps its last result. Without
            // this reset, a script that presses neither button could return the OK of an earlier
            // visit.
            d.setResult(0);
            if (!d.prepareFor(id) || !GuiTest::showActive(&d))
                return false;
            // Shown, the window may take a moment to be the one the keys go to.
            for (int i = 0; i < 100 && QApplication::activeWindow() != &d; ++i)
                QTest::qWait(10);
            if (detailsScript)
                detailsScript(d);
            // Closes the window for scripts that end without pressing a button, which then counts
            // as not accepted. A check that fails inside the script returns from the script only,
            // so this line is still reached.
            d.hide();
            return d.result() == QDialog::Accepted;
        });
    }

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    void init() { setUp(TestDatabase::fresh(), true); }
    // The window goes first because its dialogs show the record sets of the desk, and the desk is
    // closed last. samplePlantStaysConsistent() also calls this by hand before it builds a second
    // desk, so it must leave everything ready for another setUp().
    void cleanup()
    {
        window.reset();
        other.reset();
        closeDesk();
    }


    // The road of a failure, from the tile: a new work order on a level-2 part picked in the
    // selector, one booking of each kind, the closure, commit; then the closure deleted, commit.
    void roadOfAFailure()
    {
        // The password is stored as its hash because the login below goes through the program's
        // own logIn() with the plain text.
        exec(own(), "insert into SYSUSERS (FIRST_NAME, SECOND_NAME, USERNAME, PASSWORD, PERMISSION) "
                    "values ('ANNA', 'VERDI', 'ANNA', ?, 'U')", {PasswordHash::hash(QStringLiteral("pw"))});
        dm->commit();
        // The quantity in store before anything is booked, kept for the comparison near the end of
        // the test.
        const double stock = peek("select sum(\"quantity\") from SPARE_PART").toDouble();
        TMAINdlg &w = *window;
        // The tile is looked up by the name of its dialog, so the test does not depend on where
        // the tile stands on the main window. Tiles are counted from 1, which leaves 0 to mean
        // that none was found.
        int tile = 0;
        for (int t = 1; t <= TMAINdlg::TileCount; ++t)
            if (TMAINdlg::dialogOfTile(t) == QLatin1String("TWOdlg"))
                tile = t;
        QVERIFY(tile > 0);
        w.show();
        QVERIFY(w.logIn(QStringLiteral("ANNA"), QStringLiteral("pw")));   // a plain user opens it too

        int workOrder = 0;
        // Kept in a variable because the runner further down calls whatever it holds at the moment
        // of the click. The second visit replaces the script and leaves the runner as it is.
        std::function<void()> registerScript = [&] {
            // The button for the failed part works only while a work order is being typed, and
            // "DETTAGLI" only while none is. The checks before and after the insert show both
            // buttons changing over.
            QVERIFY(!reg->Button4->isEnabled());
            typeWorkOrder(QStringLiteral("perdita olio"), QStringLiteral("10:30"), QStringLiteral("MARIO ROSSI"), 2, 0,
                          QString());
            QVERIFY(!reg->DetailBtn->isEnabled());
            QVERIFY(reg->Button4->isEnabled());
            QTest::mouseClick(reg->Button4, Qt::LeftButton);   // the selector hands back M1/A/B
            QCOMPARE(reg->DBcodeprefix->text(), QStringLiteral("M1/A/B"));
            QVERIFY2(postWorkOrder(), qPrintable(shown()));
            QCOMPARE(reg->Status->text(), QStringLiteral("APERTO"));
            QCOMPARE(reg->Records->text(), QStringLiteral("Record n° 1 di 1"));
            workOrder = currentId().toInt();
            QVERIFY(workOrder > 0);
            GuiTest::grabIfAsked(reg, QStringLiteral("register"));

            openDetails([&](TWODetailDlg &d) {
                QCOMPARE(d.PageControl1->currentIndex(), int(Suppliers));   // the first showing
                QVERIFY(d.LabelCode->text().endsWith(QStringLiteral("M1/A/B")));
                QVERIFY(d.LabelStart->text().contains(QStringLiteral("10:30:00")));
                QVERIFY2(bookPart(d, QStringLiteral("CUSCINETTI"), QStringLiteral("CUSCINETTO 6204"), QStringLiteral("2,5")),
                         qPrintable(shown()));
                // The price of the part in the small plant is 10, so a quantity of 2,5 costs 2.5 x
                // 10 = 25.
                QCOMPARE(dm->ZQuerySPP_C->asDouble(QStringLiteral("COST")), 25.0);
                GuiTest::grabIfAsked(&d, QStringLiteral("details-spare-parts"));
                QVERIFY2(bookLabour(d, QStringLiteral("MARIO ROSSI"), QStringLiteral("8"), QStringLiteral("2")),
                         qPrintable(shown()));
                // Ordinary and overtime hours have different rates: 8 x 20 + 2 x 30 = 160 + 60 =
                // 220.
                QCOMPARE(dm->ZQueryOPE_C->asDouble(QStringLiteral("COST")), 220.0);
                GuiTest::grabIfAsked(&d, QStringLiteral("details-labour"));
                QVERIFY2(bookSupplier(d, QStringLiteral("ALFA SRL"), QStringLiteral("150,75")), qPrintable(shown()));
                GuiTest::grabIfAsked(&d, QStringLiteral("details-suppliers"));
                // A minute before midnight is later than the 10:30 typed for the opening, so a
                // closure on the same day passes the check of the time.
                QVERIFY2(closeWorkOrder(d, Clock::today(), QStringLiteral("23:59"), QStringLiteral("sostituito")),
                         qPrintable(shown()));
                GuiTest::grabIfAsked(&d, QStringLiteral("details-closure"));
                // Posting the closure takes effect on the cost pages at once, without reopening
                // the details: their navigators can then only move through the rows.
                for (int tab : {SpareParts, Labour, Suppliers})
                    QCOMPARE(costNavigator(d, tab)->visibleButtons(), TWODetailDlg::movingButtons());
                QVERIFY(GuiTest::clickButton(&d, QStringLiteral("OK")));
            });
            // Committed by the register; the list shows the closure at once.
            QCOMPARE(peek("select STATUS from WORK_ORDER where ID_WO = ?", {workOrder}).toString(), QStringLiteral("C"));
            QCOMPARE(reg->Status->text(), QStringLiteral("CHIUSO"));
            // The calculated total adds up the three stored totals, 25 + 220 + 150.75 = 395.75.
            // They are filled by the closure, so this also shows that the list was read again
            // after the details.
            QCOMPARE(dm->ZQuery_WORK_ORDER->asDouble(QStringLiteral("calcTOTAL")), 25.0 + 220.0 + 150.75);
            QCOMPARE(dm->ZQuery_WORK_ORDER->asDate(QStringLiteral("LookupDATEEND")), Clock::today());
            GuiTest::grabIfAsked(reg, QStringLiteral("register-closed"));
            QVERIFY(GuiTest::clickButton(reg, QStringLiteral("OK")));
        };
        // Plays the part of the modal call for the dialog behind the tile. Since nothing runs in a
        // nested loop, the click on the tile returns when the script has ended and the main window
        // has its answer.
        w.setDialogRunner([&](CmmsDialog &d) {
            d.setResult(0);
            if (!d.prepare() || !GuiTest::showActive(&d))
                return false;
            registerScript();
            d.hide();
            return d.result() == QDialog::Accepted;
        });
        QTest::mouseClick(w.tile(tile), Qt::LeftButton);
        QVERIFY2(messages->log.isEmpty(), qPrintable(shown()));

        // A connection opened only now sees nothing but committed data, so the checks below hold
        // for what the two OK buttons left in the database.
        Connection check;
        check.open(settings);
        QCOMPARE(totalsOf(check, workOrder), QList<double>({25.0, 220.0, 150.75}));
        // The closure registers the booked part as installed on the failed node. M1/A/B is a
        // level-2 part, so the row appears in SPP_LV2 with the booked quantity of 2.5.
        QCOMPARE(scalar(check, "select \"quantity\" from SPP_LV2 where ID_LV2 = ? and ID_SPP = ?",
                        {plant.id["B"], plant.id["CUSCINETTO 6204"]}).toDouble(), 2.5);
        QCOMPARE(scalar(check, "select \"end_time\" from WO_CLOSURE where ID_WO = ?", {workOrder}).toTime(), QTime(23, 59));
        QCOMPARE(scalar(check, "select sum(\"quantity\") from SPARE_PART").toDouble(), stock);   // the store is not moved
        check.close();

        // Reopening: the closure deleted in the details, confirmed.
        registerScript = [&] {
            // The register was opened again from the tile, so the current record need not be the
            // one wanted. The id kept from the first visit finds it.
            QVERIFY(dm->ZQuery_WORK_ORDER->locate(QStringLiteral("ID_WO"), workOrder));
            openDetails([&](TWODetailDlg &d) {
                for (int tab : {SpareParts, Labour, Suppliers})
                    QCOMPARE(costNavigator(d, tab)->visibleButtons(), TWODetailDlg::movingButtons());
                // With a closure present, Insert is missing, as a work order takes one closure at
                // a time. After the deletion the set is reversed: Insert is offered, while Delete
                // and Edit are gone.
                QCOMPARE(d.DBNavigator4->visibleButtons(),
                         Navigator::Buttons({Navigator::Delete, Navigator::Edit, Navigator::Post, Navigator::Cancel,
                                             Navigator::Refresh}));
                QCOMPARE(d.PageControl1->currentIndex(), int(Closure));   // the tab shown last
                // The answer is queued before the button is pressed, because the question is asked
                // and answered within the press itself.
                messages->answers.enqueue(true);
                QVERIFY(press(d.DBNavigator4, Navigator::Delete));
                for (int tab : {SpareParts, Labour, Suppliers})
                    QCOMPARE(costNavigator(d, tab)->visibleButtons(), Navigator::allButtons());
                QCOMPARE(d.DBNavigator4->visibleButtons(),
                         Navigator::Buttons({Navigator::Insert, Navigator::Post, Navigator::Cancel, Navigator::Refresh}));
                QVERIFY(GuiTest::clickButton(&d, QStringLiteral("OK")));
            });
            QCOMPARE(reg->Status->text(), QStringLiteral("APERTO"));
            QVERIFY(GuiTest::clickButton(reg, QStringLiteral("Cancel")));   // nothing pending any more
        };
        QTest::mouseClick(w.tile(tile), Qt::LeftButton);
        // The log was never cleared in this test, so this one question is the only message of both
        // visits.
        QCOMPARE(messages->texts(), QStringList{QStringLiteral("Delete record?")});
        QCOMPARE(peek("select STATUS from WORK_ORDER where ID_WO = ?", {workOrder}).toString(), QStringLiteral("O"));
        Connection again;
        again.open(settings);
        // Reopening sets the three totals back to zero, but the booked row stays. The quantity
        // installed on the node stays as well: deleting the closure does not take the 2.5 back.
        QCOMPARE(totalsOf(again, workOrder), QList<double>({0.0, 0.0, 0.0}));
        QCOMPARE(scalar(again, "select count(*) from WO_CLOSURE").toInt(), 0);
        QCOMPARE(scalar(again, "select count(*) from SPARE_PART_COST where ID_WO = ?", {workOrder}).toInt(), 1);
        QCOMPARE(scalar(again, "select \"quantity\" from SPP_LV2 where ID_LV2 = ?", {plant.id["B"]}).toDouble(), 2.5);
    }

    // The road of a failure by keys alone, in the real windows (each opened modally, as the
    // program opens it): a new work order in the register, its failed part found in the
    // selector, posted; the details, a spare part and an hour of labour booked, the closure
    // posted, confirmed. Every key goes to whatever has the focus.
    void roadOfAFailureByKeys()
    {
        reg->setSelectorRunner({});
        reg->setDetailsRunner({});
        using K = QList<QPair<int, Qt::KeyboardModifiers>>;
        const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier;
        // Builds a condition for a step. The widget is fixed when the road is laid out, but the
        // focus is compared each time the condition is asked.
        auto focusIn = [](QWidget *w) { return [w] { return QApplication::focusWidget() == w; }; };
        // Being the modal window is not enough: a window just shown may not be active yet, and
        // keys sent too early would miss it. Both must hold before a step presses anything.
        auto modal = [](QWidget *w) { return [w] { return QApplication::activeModalWidget() == w && w->isActiveWindow(); }; };
        RecordSet *wo = dm->ZQuery_WORK_ORDER;
        bool registerClosed = false, registerOk = false;
        KeyRoad road;
        // This action blocks in Execute() until the register closes, so the steps after it run
        // inside that call. The two flags are set only on the way out, and the last step of the
        // road waits for registerClosed.
        road.add("the register opens", [] { return true; }, [&] {
            registerOk = reg->Execute();
            registerClosed = true;
        });
        road.keys("Ins: a new work order", modal(reg), K{{Qt::Key_Insert, none}});
        road.keys("its short description", focusIn(reg->DBEditShortDescr), K{}, QStringLiteral("perdita olio"));
        road.tabTo("on to the opening time", [&] { return reg->DBtime; });
        road.keys("eight o'clock", [] { return true; }, K{{Qt::Key_A, ctrl}}, QStringLiteral("08:00"));
        road.tabTo("on to who reported it", [&] { return reg->DBLookupComboBoxOP; });
        // The beginning of a name is enough for these boxes to choose an entry. Had it chosen
        // nothing, the post further on would be refused for the missing operator.
        road.keys("the operator", [] { return true; }, K{}, QStringLiteral("MARIO"));
        road.tabTo("on to the failed part's button", [&] { return reg->Button4; });
        road.keys("the selector opens", [] { return true; }, K{{Qt::Key_Space, none}});
        road.keys("the part is looked for", modal(selector), K{{Qt::Key_C, Qt::AltModifier}}, QStringLiteral("M1/A/B"));
        // The matches may take a moment to appear after the text is typed, so Return waits until
        // there is at least one. The same key then has two uses: first it opens the match, and
        // once a grid has the focus it chooses the part.
        road.keys("and opened", [&] { return selector->Search->matches()->count() > 0; }, K{{Qt::Key_Return, none}});
        road.keys("and chosen", [&] { return qobject_cast<RecordGrid *>(QApplication::focusWidget()) != nullptr; },
                  K{{Qt::Key_Return, none}});
        road.tabTo("on to the severity", [&] { return reg->RadioGroupPriority->button(0); });
        road.keys("high", [] { return true; }, K{{Qt::Key_Space, none}});
        road.tabTo("on to the machine's state", [&] { return reg->RadioGroupMachine->button(0); });
        road.keys("working, then Ctrl+Invio posts", [] { return true; }, K{{Qt::Key_Space, none}, {Qt::Key_Return, ctrl}});
        road.tabTo("on to DETTAGLI", [&] { return reg->DetailBtn; });
        // Waiting for Browse makes sure that the post by Ctrl+Invio was accepted. If it was
        // refused, the road stops here and walk() reports this step together with the logged
        // messages.
        road.keys("the details open", [&] { return wo->state() == RecordSet::Browse; }, K{{Qt::Key_Space, none}});
        // The details open on the suppliers' page, the focus in its list; two pages back to the
        // spare parts.
        road.keys("Ctrl+PgSu twice: the spare parts", [&] { return modal(details)() && focusIn(details->DBGrid3)(); },
                  K{{Qt::Key_PageUp, ctrl}, {Qt::Key_PageUp, ctrl}});
        road.keys("Ins: a spare part", focusIn(details->DBGrid1), K{{Qt::Key_Insert, none}});
        road.keys("its type", focusIn(details->DBLC_type), K{}, QStringLiteral("CUSC"));
        // Both bearings of the plant begin with "CUSCINETTO 6", so the box has to settle on the
        // first of them, the 6204. The check on SPP_LV2 at the end would find no such row if it
        // took the 6305.
        road.keys("the part", [] { return true; }, K{{Qt::Key_Tab, none}}, QStringLiteral("CUSCINETTO 6"));
        road.keys("the quantity, posted", [] { return true; }, K{{Qt::Key_Tab, none}});
        // The nameless steps belong to the named step before them. They are separate so that the
        // text waits until the Tab has really arrived in the quantity field.
        road.keys("", focusIn(details->DBEdit2), K{}, QStringLiteral("2,5"));
        road.keys("", [] { return true; }, K{{Qt::Key_Return, ctrl}});
        road.keys("Ctrl+Tab: the labour", [&] { return dm->ZQuerySPP_C->state() == RecordSet::Browse; }, K{{Qt::Key_Tab, ctrl}});
        road.keys("Ins: an operator's hours", focusIn(details->DBGrid2), K{{Qt::Key_Insert, none}});
        road.keys("the operator", focusIn(details->DBLC_OPE), K{}, QStringLiteral("MARIO"));
        road.keys("an hour", [] { return true; }, K{{Qt::Key_Tab, none}}, QStringLiteral("1"));
        road.keys("no overtime, posted", [] { return true; }, K{{Qt::Key_Tab, none}});
        road.keys("", focusIn(details->DBEdit5), K{}, QStringLiteral("0"));
        road.keys("", [] { return true; }, K{{Qt::Key_Return, ctrl}});
        // Labour is the second page, so two steps forward pass the suppliers and land on the
        // closure. The condition first waits until the labour row is posted.
        road.keys("Ctrl+PgGiù twice: the closure", [&] { return dm->ZQueryOPE_C->state() == RecordSet::Browse; },
                  K{{Qt::Key_PageDown, ctrl}, {Qt::Key_PageDown, ctrl}});
        // Index 3 is the closure page, the same number as Closure in the Tab enum.
        road.keys("Ins: the closure", [&] { return details->PageControl1->currentIndex() == 3; }, K{{Qt::Key_Insert, none}});
        road.keys("its result", focusIn(details->DBresult), K{}, QStringLiteral("sostituito"));
        road.tabTo("on to the closing time", [&] { return details->DBtime; });
        road.keys("late in the day, posted", [] { return true; }, K{{Qt::Key_A, ctrl}}, QStringLiteral("23:59"));
        road.keys("", [] { return true; }, K{{Qt::Key_Return, ctrl}});
        road.tabTo("on to OK", [&] { return details->okButton(); });
        road.keys("confirmed", [&] { return dm->ZQueryWO_CL->state() == RecordSet::Browse; }, K{{Qt::Key_Space, none}});
        road.tabTo("in the register, on to OK", [&] { return reg->okButton(); });
        // The details must be gone and the register active again before Space confirms, otherwise
        // the key could reach the wrong window.
        road.keys("confirmed", [&] { return modal(reg)(); }, K{{Qt::Key_Space, none}});
        road.add("the register closes", [&] { return registerClosed; }, [] {});
        QVERIFY2(road.walk(), qPrintable(road.failure() + QStringLiteral(" | ") + shown()));
        QVERIFY(registerOk);
        QVERIFY2(messages->log.isEmpty(), qPrintable(shown()));

        const QVariant id = peek("select max(ID_WO) from WORK_ORDER");
        // The four columns are joined into one text for a single comparison: M1/A/B, then C for
        // closed, H for the first priority button and Y for the first machine state.
        QCOMPARE(peek("select \"code_prefix\" || STATUS || PRIORITY || MACHINE_STATUS from WORK_ORDER where ID_WO = ?", {id})
                     .toString(),
                 QStringLiteral("M1/A/BCHY"));
        // The peek() above has just opened and refreshed this connection. The parts come to 2.5 x
        // 10 = 25, one ordinary hour to 20, and no supplier was booked.
        QCOMPARE(totalsOf(*other, id.toInt()), QList<double>({25.0, 20.0, 0.0}));
        QCOMPARE(peek("select \"end_time\" from WO_CLOSURE where ID_WO = ?", {id}).toTime(), QTime(23, 59));
        QCOMPARE(peek("select \"quantity\" from SPP_LV2 where ID_LV2 = ? and ID_SPP = ?", {plant.id["B"], plant.id["CUSCINETTO 6204"]})
                     .toDouble(),
                 2.5);
    }

    // The details' pages by the usual keys, wherever the focus stands: the page shown has the
    // focus on its list (on the closure, its navigator); ← and → on the page bar move along it.
    void pageKeys_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("focus");   // "ok", "list", "field" or "bar" (the page bar)
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("to");
        const int ctrl = Qt::ControlModifier, none = Qt::NoModifier;
        QTest::newRow("Ctrl+Tab on OK") << int(SpareParts) << "ok" << int(Qt::Key_Tab) << ctrl << int(Labour);
        // Tab with Shift reaches a widget as Key_Backtab, so the row names that key and keeps the
        // Shift modifier beside Ctrl. Going back from the first page leads round to the last.
        QTest::newRow("Ctrl+Maiusc+Tab round to the last") << int(SpareParts) << "list" << int(Qt::Key_Backtab)
                                                           << (ctrl | int(Qt::ShiftModifier)) << int(Closure);
        QTest::newRow("Ctrl+PgGiù in a list") << int(Labour) << "list" << int(Qt::Key_PageDown) << ctrl << int(Suppliers);
        QTest::newRow("Ctrl+PgGiù round to the first") << int(Closure) << "list" << int(Qt::Key_PageDown) << ctrl
                                                       << int(SpareParts);
        QTest::newRow("Ctrl+PgSu in a memo") << int(Suppliers) << "field" << int(Qt::Key_PageUp) << ctrl << int(Labour);
        QTest::newRow("→ on the page bar") << int(Labour) << "bar" << int(Qt::Key_Right) << none << int(Suppliers);
        QTest::newRow("← on the page bar") << int(Labour) << "bar" << int(Qt::Key_Left) << none << int(SpareParts);
    }
    void pageKeys()
    {
        QFETCH(int, from);
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, to);
        // One open work order is enough here; the keys only move between pages, and nothing is
        // booked.
        addWorkOrder(own(), "M1", Clock::today(), QTime(8, 0), "O", plant.id["ROSSI"]);
        dm->commit();
        openRegister();
        openDetails([&](TWODetailDlg &d) {
            // Both arrays follow the Tab enum. The closure page has no list, so the button of its
            // navigator that takes the focus stands in for one.
            QWidget *lists[] = {d.DBGrid1, d.DBGrid2, d.DBGrid3, d.DBNavigator4->tabStop()};
            QWidget *fields[] = {d.DBEdit2, d.DBEdit4, d.DBMemoSupNotes, d.DBMemoNotes};
            d.PageControl1->setCurrentIndex(from);
            QWidget *start = focus == QLatin1String("ok") ? d.okButton()
                           : focus == QLatin1String("list") ? lists[from]
                           : focus == QLatin1String("field") ? fields[from]
                                                             : d.PageControl1->tabBar();
            start->setFocus();
            // Makes sure the focus really went where the row wants it; otherwise the key would be
            // tried from another widget and the row would prove nothing.
            QCOMPARE(QApplication::focusWidget(), start);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            QCOMPARE(d.PageControl1->currentIndex(), to);
            // A change of page by arrow leaves the focus on the page bar, so that the next arrow
            // works too. The other keys put it in the list of the new page.
            QCOMPARE(QApplication::focusWidget(), focus == QLatin1String("bar") ? start : lists[to]);
            QVERIFY(GuiTest::clickButton(&d, QStringLiteral("Cancella")));
        });
        QVERIFY2(messages->log.isEmpty(), qPrintable(shown()));
    }

    // The details open on the suppliers' page the first time, afterwards on the page shown last,
    // always with the focus in the page's list.
    void detailsOpenOnAList()
    {
        addWorkOrder(own(), "M1", Clock::today(), QTime(8, 0), "O", plant.id["ROSSI"]);
        dm->commit();
        openRegister();
        // The three visits build on each other, as each one leaves the details on another page for
        // the next to find: the closure after the first, the spare parts after the second.
        openDetails([&](TWODetailDlg &d) {
            QCOMPARE(d.PageControl1->currentIndex(), int(Suppliers));
            QCOMPARE(QApplication::focusWidget(), d.DBGrid3);
            // The page bar stands just before the page's list.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget(), d.PageControl1->tabBar());
            d.okButton()->setFocus();
            // Pressed on the OK button, the key still turns the page from the suppliers to the
            // closure. The page is remembered although this visit ends with "Cancella", so the
            // memory does not depend on how the window is closed.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
            QVERIFY(GuiTest::clickButton(&d, QStringLiteral("Cancella")));
        });
        openDetails([&](TWODetailDlg &d) {
            QCOMPARE(d.PageControl1->currentIndex(), int(Closure));
            QCOMPARE(QApplication::focusWidget(), d.DBNavigator4->tabStop());
            // Without a closure, Insert is the button of this navigator that takes the focus.
            QCOMPARE(d.DBNavigator4->tabStop(), d.DBNavigator4->button(Navigator::Insert));
            // From the last page Ctrl+Tab goes round to the first, which the third visit then
            // expects.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
            QVERIFY(GuiTest::clickButton(&d, QStringLiteral("OK")));
        });
        openDetails([&](TWODetailDlg &d) {
            QCOMPARE(d.PageControl1->currentIndex(), int(SpareParts));
            QCOMPARE(QApplication::focusWidget(), d.DBGrid1);
            QVERIFY(GuiTest::clickButton(&d, QStringLiteral("Cancella")));
        });
    }

    // The register's checks at Post, in their order; each refusal leaves the work order in insert
    // with what was typed, and writes nothing.
    void registerChecksInOrder_data()
    {
        QTest::addColumn<QString>("descr");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("machine");
        QTest::addColumn<int>("priority");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        const QString op = QStringLiteral("MARIO ROSSI");
        QTest::newRow("no time") << "GUASTO" << "" << op << 0 << 0 << "M2"
                                 << "Inserire l'ora di chiusura nel formato HH.MM!" << "DBtime";
        // Two things are missing here and in the next row, and the expected message shows which is
        // asked for first: the operator comes before the machine's state, and the machine's state
        // before the priority.
        QTest::newRow("no operator, no machine state") << "GUASTO" << "10:30" << "" << -1 << 0 << "M2"
                                                       << "Inserire l'operatore che ha segnalato il guasto!"
                                                       << "DBLookupComboBoxOP";
        QTest::newRow("no machine state") << "GUASTO" << "10:30" << op << -1 << -1 << "M2"
                                          << "Inserire lo stato della macchina a guasto avvenuto!" << "RadioGroupMachine";
        QTest::newRow("no priority") << "GUASTO" << "10:30" << op << 1 << -1 << "M2" << "Inserire la priorità!"
                                     << "RadioGroupPriority";
        QTest::newRow("25:70") << "GUASTO" << "25:70" << op << 1 << 1 << "M2"
                               << "Formato non corretto,inserisci l'ora di chiusura nel formato HH.MM!!" << "DBtime";
        // A minute with one digit is refused, while an hour with one digit is accepted:
        // overlongShortDescriptionPasted() types "9.30" and gets 09:30.
        QTest::newRow("9:5") << "GUASTO" << "9:5" << op << 1 << 1 << "M2"
                             << "Formato non corretto,inserisci l'ora di chiusura nel formato HH.MM!!" << "DBtime";
        QTest::newRow("no short description") << "" << "10:30" << op << 1 << 1 << "M2"
                                              << "Inserire una breve descrizione del guasto!" << "DBEditShortDescr";
        QTest::newRow("no failed part") << "GUASTO" << "10:30" << op << 1 << 1 << ""
                                        << "Scegliere la parte guastata con il pulsante \"SCEGLI LA PARTE GUASTATA\"!"
                                        << "Button4";
        // The test itself has put an open work order on M1/A before typing. The part can be set
        // without complaint, and the collision is found only at Post.
        QTest::newRow("part already open") << "GUASTO" << "10:30" << op << 1 << 1 << "M1/A" << AlreadyOpen << "Button4";
        QTest::newRow("all fine") << "GUASTO" << "10:30" << op << 1 << 1 << "M2" << "" << "";
    }
    void registerChecksInOrder()
    {
        QFETCH(QString, descr);
        QFETCH(QString, time);
        QFETCH(QString, op);
        QFETCH(int, machine);
        QFETCH(int, priority);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // This is the single row that a refused post must leave in the table, and it is also what
        // makes the part M1/A taken.
        addWorkOrder(own(), "M1/A", Clock::today(), QTime(8, 0), "O", plant.id["ROSSI"]);
        dm->commit();
        openRegister();
        typeWorkOrder(descr, time, op, machine, priority, code);
        const bool posted = postWorkOrder();
        if (message.isEmpty()) {
            QVERIFY2(posted && messages->log.isEmpty(), qPrintable(shown()));
            // The text O000 stands for an open work order with its three totals at zero. In SQL,
            // joining a null gives null, so the comparison also proves that no total was left
            // empty.
            QCOMPARE(mine("select STATUS || cast(SPPCOST as integer) || cast(OPECOST as integer) || cast(SUPCOST as integer) from WORK_ORDER where \"code_prefix\" = 'M2'")
                         .toString(), QStringLiteral("O000"));
            QCOMPARE(mine("select \"start_time\" from WORK_ORDER where \"code_prefix\" = 'M2'").toTime(), QTime(10, 30));
            return;
        }
        QVERIFY(!posted);
        QCOMPARE(messages->log.size(), 1);
        QCOMPARE(messages->lastKind(), Messages::Warning);
        QCOMPARE(messages->last(), message);
        QWidget *focused = GuiTest::focused(reg);
        // The focus may sit on a child of the named widget, such as a radio button inside its
        // group, so an ancestor counts as a match.
        QWidget *expected = reg->findChild<QWidget *>(focus);
        QVERIFY2(focused && (focused == expected || expected->isAncestorOf(focused)),
                 qPrintable(focused ? focused->objectName() : QStringLiteral("nothing")));
        QCOMPARE(dm->ZQuery_WORK_ORDER->state(), RecordSet::Insert);
        // The field turns what is typed into capitals, so the comparison does the same.
        QCOMPARE(reg->DBEditShortDescr->text(), descr.toUpper());
        // An hour typed with one digit is shown with two ("9:5" stands as "09:5").
        QCOMPARE(reg->DBtime->entryText(), time.indexOf(QLatin1Char(':')) == 1 ? QLatin1Char('0') + time : time);
        QCOMPARE(mine("select count(*) from WORK_ORDER").toInt(), 1);
    }

    // One open work order per failed part, on every post, whatever the status of the edited one.
    void oneOpenWorkOrderPerPart()
    {
        const QDate today = Clock::today();
        // The totals 5, 6 and 7 cannot come from bookings, since there are none. Finding them
        // unchanged at the end shows that a post in the register does not compute the totals of a
        // closed work order again.
        const int closed = addWorkOrder(own(), "M1/A", today.addDays(-3), QTime(8, 0), "C", plant.id["ROSSI"]);
        exec(own(), "update WORK_ORDER set SPPCOST = 5, OPECOST = 6, SUPCOST = 7 where ID_WO = ?", {closed});
        addClosure(own(), closed, today.addDays(-2), QTime(9, 0));
        dm->commit();
        openRegister();
        // Only a closed one on the part: accepted.
        typeWorkOrder("nuovo", "11:00", "LUCA BIANCHI", 0, 2, "M1/A");
        QVERIFY2(postWorkOrder(), qPrintable(shown()));
        const int open = currentId().toInt();
        // The open one edited without changing its part: it does not collide with itself.
        QVERIFY(press(reg->DBNavigator1, Navigator::Edit));
        QCOMPARE(GuiTest::focused(reg), reg->DBEditShortDescr);
        retype(reg->DBEditShortDescr, "cambiato");
        QVERIFY2(postWorkOrder(), qPrintable(shown()));
        // The closed one edited: refused now that its part has an open work order.
        QVERIFY(dm->ZQuery_WORK_ORDER->locate(QStringLiteral("ID_WO"), closed));
        QCOMPARE(reg->Status->text(), QStringLiteral("CHIUSO"));
        QVERIFY(press(reg->DBNavigator1, Navigator::Edit));
        // The check at Post looks for an open work order on the part even when the edited one is
        // closed, so changing a closed record is refused just like a new one.
        QVERIFY(!postWorkOrder());
        QCOMPARE(messages->last(), AlreadyOpen);
        QVERIFY(press(reg->DBNavigator1, Navigator::Cancel));
        // Once the open one moves to another part, the closed one may be edited: it keeps its
        // status and its totals.
        QVERIFY(dm->ZQuery_WORK_ORDER->locate(QStringLiteral("ID_WO"), open));
        QVERIFY(press(reg->DBNavigator1, Navigator::Edit));
        QTest::mouseClick(reg->Button4, Qt::LeftButton);   // the selector: M1/A/B
        QVERIFY2(postWorkOrder(), qPrintable(shown()));
        QVERIFY(dm->ZQuery_WORK_ORDER->locate(QStringLiteral("ID_WO"), closed));
        QVERIFY(press(reg->DBNavigator1, Navigator::Edit));
        retype(reg->DBEditShortDescr, "rivisto");
        QVERIFY2(postWorkOrder(), qPrintable(shown()));
        QCOMPARE(mine("select STATUS from WORK_ORDER where ID_WO = ?", {closed}).toString(), QStringLiteral("C"));
        QCOMPARE(totalsOf(own(), closed), QList<double>({5.0, 6.0, 7.0}));
        // The refusal in the middle is the only message; the four accepted posts passed without
        // any.
        QCOMPARE(messages->log.size(), 1);
    }

    // The period: one month back from today, both days included, by date; a reversed period is
    // empty and leaves "DETTAGLI" disabled.
    void periodList()
    {
        const QDate today = Clock::today();
        const int op = plant.id["ROSSI"];
        // The dates are set around both ends of the period: exactly one month ago and today belong
        // to it, one day earlier and tomorrow do not. The rows are inserted out of order, so the
        // expected list also proves the sorting by start date.
        addWorkOrder(own(), "M1", today, QTime(9, 0), "O", op, "OGGI");
        addWorkOrder(own(), "M2", today.addMonths(-1), QTime(9, 0), "C", op, "UN MESE FA");
        addWorkOrder(own(), "M1/A", today.addMonths(-1).addDays(-1), QTime(9, 0), "C", op, "TROPPO VECCHIO");
        addWorkOrder(own(), "M1/A/B", today.addDays(1), QTime(9, 0), "O", op, "DOMANI");
        addWorkOrder(own(), "M1/A/B/C", today.addDays(-10), QTime(9, 0), "O", op, "DIECI GIORNI FA");
        dm->commit();
        openRegister();
        QCOMPARE(reg->DateTimePicker2->date(), today);
        QCOMPARE(reg->DateTimePicker3->date(), today.addMonths(-1));
        RecordSet *set = dm->ZQuery_WORK_ORDER;
        QStringList listed;
        for (int r = 0; r < set->recordCount(); ++r)
            listed << set->value(r, QStringLiteral("short_descr")).toString();
        QCOMPARE(listed, QStringList({"UN MESE FA", "DIECI GIORNI FA", "OGGI"}));
        QCOMPARE(reg->Records->text(), QStringLiteral("Record n° 1 di 3"));
        QCOMPARE(reg->Status->text(), QStringLiteral("CHIUSO"));
        // This picker shows the start day of the current work order. It is locked while browsing
        // and becomes free for a new record, which begins with today.
        QCOMPARE(reg->DateTimePicker1->date(), today.addMonths(-1));
        QVERIFY(!reg->DateTimePicker1->isEnabled());
        QVERIFY(reg->DetailBtn->isEnabled());
        // The first day is now tomorrow while the last is still today, so the period is reversed.
        // Moving the last day to tomorrow as well leaves a period of a single day, which lists the
        // one work order of that day.
        reg->DateTimePicker3->setDate(today.addDays(1));
        QCOMPARE(set->recordCount(), 0);
        QCOMPARE(reg->Records->text(), QStringLiteral("Record n° 0 di 0"));
        QVERIFY(!reg->DetailBtn->isEnabled());
        reg->DateTimePicker2->setDate(today.addDays(1));
        QCOMPARE(set->recordCount(), 1);
        // While a work order is typed the period cannot change under it.
        QVERIFY(press(reg->DBNavigator1, Navigator::Insert));
        QVERIFY(!reg->DateTimePicker2->isEnabled() && !reg->DateTimePicker3->isEnabled());
        QVERIFY(reg->DateTimePicker1->isEnabled());
        QCOMPARE(reg->DateTimePicker1->date(), today);
        // The OK guard.
        QVERIFY(GuiTest::clickButton(reg, QStringLiteral("OK")));
        QCOMPARE(messages->last(), NotPosted);
        QCOMPARE(messages->lastKind(), Messages::Information);
        QVERIFY(reg->isVisible());
        QVERIFY(press(reg->DBNavigator1, Navigator::Cancel));
        // With the insert cancelled nothing is pending, so the same button that was refused above
        // now closes the window.
        QVERIFY(GuiTest::clickButton(reg, QStringLiteral("OK")));
        QVERIFY(!reg->isVisible());
    }

    // "DETTAGLI" reads the current work order again by its key, as the database holds it now
    // (another desk changed it), and does not run the list's statement again before the details
    // open (on a long filtered list that is what the user would wait for); after the details the
    // list is read again.
    void detailsReadTheCurrentWorkOrderAlone()
    {
        const QDate today = Clock::today();
        const int op = plant.id["ROSSI"];
        const int first = addWorkOrder(own(), "M1", today.addDays(-2), QTime(9, 0), "O", op, "PERDITA OLIO");
        addWorkOrder(own(), "M2", today.addDays(-1), QTime(9, 0), "O", op, "PERDITA ARIA");
        dm->commit();
        openRegister();
        // A filter text is set so that the list is filtered in the grid when the details open,
        // which is the case the rule is about.
        reg->grid()->setFilterText(QStringLiteral("perdita"));
        RecordSet *set = dm->ZQuery_WORK_ORDER;
        QCOMPARE(set->recordCount(), 2);
        QCOMPARE(currentId().toInt(), first);
        // The answer is not used. The call opens the second connection, which exists only after
        // the first peek(), so that the updates below can run on it.
        peek("select 1 from rdb$database");
        exec(*other, "update WORK_ORDER set \"short_descr\" = 'PERDITA OLIO MOTORE' where ID_WO = ?", {first});
        exec(*other, "update WORK_ORDER set \"short_descr\" = 'PERDITA ARIA VALVOLA' where ID_WO <> ?", {first});
        other->commit();
        // A counter of how often the list was read. Taken before the click and again inside the
        // details, equal values prove that the statement did not run in between.
        const quint64 readings = set->reading();
        QString seen, next;
        quint64 readingsSeen = 0;
        // The values are picked up inside the script, because the list is read again as soon as
        // the details close. No button is pressed, so the runner reports the visit as not
        // accepted.
        openDetails([&](TWODetailDlg &) {
            readingsSeen = set->reading();
            seen = set->asString(QStringLiteral("short_descr"));
            next = set->value(1, QStringLiteral("short_descr")).toString();
        });
        QCOMPARE(readingsSeen, readings);
        QCOMPARE(seen, QStringLiteral("PERDITA OLIO MOTORE"));
        QCOMPARE(next, QStringLiteral("PERDITA ARIA"));   // the rest of the list as it was read
        QCOMPARE(set->value(1, QStringLiteral("short_descr")).toString(), QStringLiteral("PERDITA ARIA VALVOLA"));
        QCOMPARE(messages->texts(), QStringList());
    }

    // The filters beside the period: open or closed only, one priority, a machine or part with
    // everything below it (M1 never shows M10's or M1-X's work orders), the machine picked with
    // the selector; the grid's own filter line on top of them. All forgotten when the window
    // closes.
    void registerFilters_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("priority");
        QTest::addColumn<QString>("asset");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("none") << "Tutti" << "Tutte" << "" << "" << QStringList{"M1", "M1/A", "M1/A/B", "M10", "M1-X", "M2"};
        QTest::newRow("open") << "Aperti" << "Tutte" << "" << "" << QStringList{"M1", "M1/A/B", "M10", "M2"};
        QTest::newRow("closed") << "Chiusi" << "Tutte" << "" << "" << QStringList{"M1/A", "M1-X"};
        QTest::newRow("priority") << "Tutti" << "Media" << "" << "" << QStringList{"M1/A/B", "M1-X", "M2"};
        // The code is typed in small letters and must still be found. M10 and M1-X begin with the
        // same two characters but are not below M1, so a plain comparison of the beginning would
        // list too much.
        QTest::newRow("machine and below") << "Tutti" << "Tutte" << "m1" << "" << QStringList{"M1", "M1/A", "M1/A/B"};
        QTest::newRow("part, open") << "Aperti" << "Tutte" << "M1/A" << "" << QStringList{"M1/A/B"};
        // The asterisk is a mark for the test, not a filter: it says that the machine is picked
        // through the selector, which hands back M1/A/B.
        QTest::newRow("picked with the selector") << "Tutti" << "Tutte" << "*" << "" << QStringList{"M1/A/B"};
        // The filter line looks for "aperto", which the test writes into the description of the
        // open work orders only. Of the three work orders at or below M1, the closed M1/A drops
        // out.
        QTest::newRow("machine and the filter line") << "Tutti" << "Tutte" << "M1" << "aperto" << QStringList{"M1", "M1/A/B"};
        QTest::newRow("nothing") << "Chiusi" << "Alta" << "M2" << "" << QStringList{};
    }
    void registerFilters()
    {
        QFETCH(QString, state);
        QFETCH(QString, priority);
        QFETCH(QString, asset);
        QFETCH(QString, typed);
        QFETCH(QStringList, listed);
        const QDate today = Clock::today();
        const int op = plant.id["ROSSI"];
        // The states, priorities and codes are mixed so that each filter leaves a different
        // selection. The expected lists in the data rows are read off this table.
        const struct { const char *code; const char *status; const char *priority; } orders[] = {
            {"M1", "O", "H"}, {"M1/A", "C", "H"}, {"M1/A/B", "O", "M"}, {"M10", "O", "L"}, {"M1-X", "C", "M"}, {"M2", "O", "M"}};
        int day = 0;
        for (const auto &o : orders) {
            // Each work order starts one day after the one before, from ten to five days ago. All
            // six lie within the default period, and their order in the list is that of the table.
            const int id = addWorkOrder(own(), QLatin1String(o.code), today.addDays(-10 + day++), QTime(9, 0),
                                        QLatin1String(o.status), op,
                                        QStringLiteral("GUASTO %1").arg(QLatin1String(o.status) == QLatin1String("O") ? "APERTO" : "RIPARATO"));
            exec(own(), "update WORK_ORDER set PRIORITY = ? where ID_WO = ?", {QLatin1String(o.priority), id});
        }
        dm->commit();
        openRegister();
        QVERIFY(choose(reg->StateFilter, state));
        QVERIFY(choose(reg->PriorityFilter, priority));
        if (asset == QLatin1String("*")) {
            QTest::mouseClick(reg->AssetFilterBtn, Qt::LeftButton);   // the runner picks M1/A/B
            QCOMPARE(reg->AssetFilter->text(), QStringLiteral("M1/A/B"));
        } else if (!asset.isEmpty()) {
            type(reg->AssetFilter, asset);
            QTest::keyClick(reg->AssetFilter, Qt::Key_Return);
            QVERIFY(reg->isVisible());   // Invio filters, it does not close the window
        }
        if (!typed.isEmpty())
            reg->grid()->setFilterText(typed);
        RecordSet *set = dm->ZQuery_WORK_ORDER;
        QStringList shown;
        for (int r = 0; r < set->recordCount(); ++r)
            shown << set->value(r, QStringLiteral("code_prefix")).toString();
        QCOMPARE(shown, listed);
        GuiTest::grabIfAsked(reg, QStringLiteral("register-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))));
        QCOMPARE(reg->Records->text(), QStringLiteral("Record n° %1 di %2").arg(listed.isEmpty() ? 0 : 1).arg(listed.size()));
        QCOMPARE(reg->DetailBtn->isEnabled(), !listed.isEmpty());

        // Closing and opening again must start from nothing: both filter fields back, no view from
        // the grid's filter line, and all six work orders listed. The combo text alone would not
        // show whether the rows were still filtered.
        QVERIFY(GuiTest::clickButton(reg, QStringLiteral("Cancel")));
        openRegister();
        QCOMPARE(reg->StateFilter->currentText(), QStringLiteral("Tutti"));
        QVERIFY(reg->AssetFilter->text().isEmpty());
        QVERIFY(!set->hasView());
        QCOMPARE(set->recordCount(), 6);
        QVERIFY(messages->log.isEmpty());
    }

    // Bad input in the cost tabs: the tab's message and focus, the row still in insert with what
    // was typed, nothing written.
    void bookingBadInput_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("item");     // the part, operator or supplier chosen ("" none)
        QTest::addColumn<QString>("first");    // quantity, ordinary hours or cost
        QTest::addColumn<QString>("second");   // overtime hours
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        const QString part = QStringLiteral("CUSCINETTO 6204"), op = QStringLiteral("MARIO ROSSI"),
                      sup = QStringLiteral("ALFA SRL");
        const QString badNumber = QStringLiteral("Formato non corretto! es: 2,53 per Due virgola cinquantatre");
        QTest::newRow("quantity empty") << int(SpareParts) << part << "" << "" << "Inserire la quantità usata!" << "DBEdit2";
        QTest::newRow("quantity letters") << int(SpareParts) << part << "due" << "" << badNumber << "DBEdit2";
        // The decimal sign of these fields is the comma, so a point is refused and not read as a
        // decimal or thousands sign.
        QTest::newRow("quantity 1.5") << int(SpareParts) << part << "1.5" << "" << badNumber << "DBEdit2";
        // What no number field takes: an exponent, twenty digits, "nan", a thousands point, a
        // quantity of a million (each dialog with its own message).
        for (const char *bad : {"1e3", "99999999999999999999", "1e308", "nan", "1.000,5", "1000000"})
            QTest::addRow("quantity %s", bad) << int(SpareParts) << part << bad << "" << badNumber << "DBEdit2";
        QTest::newRow("hours 10000") << int(Labour) << op << "10000" << "0"
                                     << "Formato 'ore ordinarie' non corretto! es:1,5=Un'ora e mezzo" << "DBEdit4";
        QTest::newRow("overtime 1e3") << int(Labour) << op << "8" << "1e3"
                                      << "Formato 'ore straordinarie' non corretto! es:es:1,5=Un'ora e mezzo" << "DBEdit5";
        QTest::newRow("cost of ten million") << int(Suppliers) << sup << "10000000" << "" << badNumber << "DBcost";
        QTest::newRow("quantity negative") << int(SpareParts) << part << "-2" << ""
                                           << "La quantità usata non può essere negativa!" << "DBEdit2";
        QTest::newRow("no part") << int(SpareParts) << "" << "2" << ""
                                 << "Scegliere la parte di ricambio da utilizzare!" << "DBLC_SPP";
        QTest::newRow("hours empty") << int(Labour) << op << "" << "" << "Inserire le ore usate!" << "DBEdit4";
        QTest::newRow("overtime empty") << int(Labour) << op << "8" << "" << "Inserire le ore straordinarie usate!"
                                        << "DBEdit5";
        // Both hour fields are checked for being empty before either is checked for its format.
        // The letters in the first field are therefore not mentioned while the second is still
        // empty.
        QTest::newRow("hours letters, overtime empty") << int(Labour) << op << "otto" << ""
                                                       << "Inserire le ore straordinarie usate!" << "DBEdit5";
        QTest::newRow("hours 1.5") << int(Labour) << op << "1.5" << "0"
                                   << "Formato 'ore ordinarie' non corretto! es:1,5=Un'ora e mezzo" << "DBEdit4";
        QTest::newRow("overtime 1.5") << int(Labour) << op << "8" << "1.5"
                                      << "Formato 'ore straordinarie' non corretto! es:es:1,5=Un'ora e mezzo" << "DBEdit5";
        QTest::newRow("no operator") << int(Labour) << "" << "8" << "0"
                                     << "Scegliere l'operatore che ha eseguito il lavoro!" << "DBLC_OPE";
        QTest::newRow("cost empty") << int(Suppliers) << sup << "" << "" << "Inserire il costo del fornitore!" << "DBcost";
        QTest::newRow("cost letters") << int(Suppliers) << sup << "cento" << "" << badNumber << "DBcost";
        QTest::newRow("no supplier") << int(Suppliers) << "" << "100" << ""
                                     << "Scegliere il fornitore che ha eseguito il lavoro!" << "DBLC_SUP";
    }
    void bookingBadInput()
    {
        QFETCH(int, tab);
        QFETCH(QString, item);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        const int wo = addWorkOrder(own(), "M1", Clock::today(), QTime(8, 0), "O", plant.id["ROSSI"]);
        dm->commit();
        openRegister();
        openDetails([&](TWODetailDlg &d) {
            bool posted = true;
            // Without a part the type is left out too, so that the type box does not suggest a
            // choice.
            if (tab == SpareParts)
                posted = bookPart(d, item.isEmpty() ? QString() : QStringLiteral("CUSCINETTI"), item, first);
            else if (tab == Labour)
                posted = bookLabour(d, item, first, second);
            else
                posted = bookSupplier(d, item, first);
            QVERIFY(!posted);
            QCOMPARE(messages->texts(), QStringList{message});
            QCOMPARE(messages->lastKind(), Messages::Warning);
            QCOMPARE(GuiTest::focused(&d), d.findChild<QWidget *>(focus));
            // This array and the one of edits below are indexed by the page, in the order of the
            // Tab enum.
            RecordSet *sets[] = {dm->ZQuerySPP_C, dm->ZQueryOPE_C, dm->ZQuery_SUP_C};
            QCOMPARE(sets[tab]->state(), RecordSet::Insert);
            CheckedEdit *firstBox[] = {d.DBEdit2, d.DBEdit4, d.DBcost};
            QCOMPARE(firstBox[tab]->text(), first.toUpper());
            QVERIFY(GuiTest::clickButton(&d, QStringLiteral("Cancella")));
        });
        // The three counts are added into one number, which must be zero after "Cancella". The
        // work order itself was committed before and has to survive the rollback.
        QCOMPARE(peek("select (select count(*) from SPARE_PART_COST) + (select count(*) from OPERATOR_COST) + "
                      "(select count(*) from SUPPLIER_COST) from RDB$DATABASE").toInt(), 0);
        QCOMPARE(peek("select count(*) from WORK_ORDER where ID_WO = ?", {wo}).toInt(), 1);
    }

    // The worked figures; a cost is fixed when the row is posted and computed again when it is
    // posted again; a part, an operator or a supplier once per work order.
    void bookingCosts()
    {
        const QDate today = Clock::today();
        const int wo = addWorkOrder(own(), "M1", today, QTime(8, 0), "O", plant.id["ROSSI"]);
        // A second work order shows later that a part counts as used only within one work order
        // and not throughout the plant.
        const int second = addWorkOrder(own(), "M2", today, QTime(8, 0), "O", plant.id["ROSSI"]);
        dm->commit();
        openRegister();
        QVERIFY(dm->ZQuery_WORK_ORDER->locate(QStringLiteral("ID_WO"), wo));
        openDetails([&](TWODetailDlg &d) {
            QVERIFY(bookPart(d, "CUSCINETTI", "CUSCINETTO 6204", "2,5"));
            QCOMPARE(dm->ZQuerySPP_C->asDouble(QStringLiteral("COST")), 25.0);
            QCOMPARE(d.DBEditModel->text(), QStringLiteral("SKF"));
            QVERIFY(bookLabour(d, "MARIO ROSSI", "8", "2"));
            QCOMPARE(dm->ZQueryOPE_C->asDouble(QStringLiteral("COST")), 220.0);
            QVERIFY(bookLabour(d, "LUCA BIANCHI", "3", "0"));
            // Three ordinary hours at the rate of 15 for this operator give 45.
            QCOMPARE(dm->ZQueryOPE_C->asDouble(QStringLiteral("COST")), 45.0);
            QVERIFY(bookSupplier(d, "ALFA SRL", "1000"));
            QCOMPARE(d.DBEditPhone->text(), QStringLiteral("0511234"));
            QVERIFY(messages->log.isEmpty());

            // Once per work order.
            QVERIFY(!bookPart(d, "CUSCINETTI", "CUSCINETTO 6204", "1"));
            QCOMPARE(messages->last(), QStringLiteral("La parte di ricambio scelta è gia stata usata!"));
            QCOMPARE(GuiTest::focused(&d), d.DBLC_SPP);
            // A refused row stays in insert, so it is cancelled before the next attempt; otherwise
            // the OK at the end would be stopped by the guard.
            QVERIFY(press(d.DBNavigator1, Navigator::Cancel));
            QVERIFY(!bookLabour(d, "MARIO ROSSI", "1", "0"));
            QCOMPARE(messages->last(), QStringLiteral("L'operatore scelto è gia presente!"));
            QVERIFY(press(d.DBNavigator2, Navigator::Cancel));
            QVERIFY(!bookSupplier(d, "ALFA SRL", "5"));
            QCOMPARE(messages->last(), QStringLiteral("L'operatore scelto è gia presente!"));
            QCOMPARE(GuiTest::focused(&d), d.DBLC_SUP);
            QVERIFY(press(d.DBNavigator3, Navigator::Cancel));

            // The price changes; the posted row keeps its cost until it is posted again.
            exec(own(), "update SPARE_PART set \"unit_cost\" = 12 where ID_SPP = ?", {plant.id["CUSCINETTO 6204"]});
            // The details take the price from this record set, so it has to be read again before
            // the new price can count.
            dm->ZQuery_SPARE_PART->refresh();
            d.PageControl1->setCurrentIndex(SpareParts);
            QCOMPARE(mine("select COST from SPARE_PART_COST where ID_WO = ?", {wo}).toDouble(), 25.0);
            QVERIFY(press(d.DBNavigator1, Navigator::Edit));
            QCOMPARE(GuiTest::focused(&d), d.DBEdit2);
            QCOMPARE(d.DBEdit2->text(), QStringLiteral("2,5"));
            press(d.DBNavigator1, Navigator::Post);
            // Posting the row again without changing the quantity computes it at the new price,
            // 2.5 x 12 = 30. Until then the stored 25 had not moved.
            QCOMPARE(mine("select COST from SPARE_PART_COST where ID_WO = ?", {wo}).toDouble(), 30.0);
            // Edited cost typed as shown, with thousands.
            d.PageControl1->setCurrentIndex(Suppliers);
            QVERIFY(press(d.DBNavigator3, Navigator::Edit));
            QCOMPARE(GuiTest::focused(&d), d.DBcost);
            press(d.DBNavigator3, Navigator::Post);
            QVERIFY2(dm->ZQuery_SUP_C->state() == RecordSet::Browse, qPrintable(shown()));
            QCOMPARE(mine("select COST from SUPPLIER_COST where ID_WO = ?", {wo}).toDouble(), 1000.0);
            QVERIFY(GuiTest::clickButton(&d, QStringLiteral("OK")));
        });
        // The same part on another work order is accepted.
        QVERIFY(dm->ZQuery_WORK_ORDER->locate(QStringLiteral("ID_WO"), second));
        openDetails([&](TWODetailDlg &d) {
            QCOMPARE(dm->ZQuerySPP_C->recordCount(), 0);
            QVERIFY2(bookPart(d, "CUSCINETTI", "CUSCINETTO 6204", "1"), qPrintable(shown()));
            QCOMPARE(dm->ZQuerySPP_C->asDouble(QStringLiteral("COST")), 12.0);
            QVERIFY(GuiTest::clickButton(&d, QStringLiteral("OK")));
        });
        QCOMPARE(peek("select count(*) from SPARE_PART_COST").toInt(), 2);
        // The labour rows of both operators, 220 + 45 = 265, were committed by OK, while the
        // refused second booking left nothing behind.
        QCOMPARE(peek("select sum(COST) from OPERATOR_COST").toDouble(), 265.0);
    }

    // A short description pasted longer than its 255 characters keeps what fits and says how
    // much was left out; the work order then posts with it (the text is never lost whole).
    void overlongShortDescriptionPasted()
    {
        openRegister();
        // The description is left empty here to be pasted below. The time is typed with a point
        // and one digit for the hour, and the field shows it as 09:30.
        typeWorkOrder(QString(), "9.30", "MARIO ROSSI", 2, 0, "M1/A/B");
        QCOMPARE(reg->DBtime->text(), QStringLiteral("09:30"));
        // The opening words are 17 characters long, so with 283 letters the text has 300. The
        // field takes 255 of them and the message reports the remaining 45.
        const QString text = QStringLiteral("GUASTO AL MOTORE ") + QString(283, QLatin1Char('X'));
        QGuiApplication::clipboard()->setText(text);
        reg->DBEditShortDescr->setFocus();
        QTest::keyClick(reg->DBEditShortDescr, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(reg->DBEditShortDescr->text(), text.left(255));
        // The message may come a little after the key, so the comparison is repeated for a while
        // and not made just once.
        QTRY_COMPARE(messages->texts(), QStringList{QStringLiteral(
            "Il testo è troppo lungo: il campo \"Breve descrizione\" contiene al massimo 255 caratteri. "
            "Gli ultimi 45 caratteri non sono stati inseriti.")});
        messages->clear();
        QVERIFY2(postWorkOrder(), qPrintable(shown()));
        QCOMPARE(mine("select \"short_descr\" from WORK_ORDER").toString(), text.left(255));
        QCOMPARE(mine("select \"start_time\" from WORK_ORDER").toTime(), QTime(9, 30));
    }

    // The first opening of the details in a run shows every look-up of the booked rows: the
    // supplier's contacts, the part's cost and model, and uncut names in the lists.
    void firstOpeningShowsLookups()
    {
        const int wo = addWorkOrder(own(), "M1", Clock::today(), QTime(8, 0), "O", plant.id["ROSSI"]);
        // The bookings are written directly, so that the details find them ready and no action in
        // the dialog has loaded the look-ups beforehand.
        exec(own(), "insert into SUPPLIER_COST (ID_SUP, ID_WO, COST) values (?, ?, 100)", {plant.id["ALFA SRL"], wo});
        exec(own(), "insert into SPARE_PART_COST (ID_SPP, ID_WO, QUANTITY, COST) values (?, ?, 2, 20)",
             {plant.id["CUSCINETTO 6204"], wo});
        dm->commit();
        // Closing the sources brings back the state of a first opening. If the details did not
        // open them again, the look-up fields would stay empty.
        for (RecordSet *source : {dm->ZQuery_SUPPLIER, dm->ZQuery_SPARE_PART, dm->ZQuerySPP_TYPE})
            source->close();
        openRegister();
        QVERIFY(dm->ZQuery_WORK_ORDER->locate(QStringLiteral("ID_WO"), wo));
        openDetails([&](TWODetailDlg &d) {
            d.PageControl1->setCurrentIndex(Suppliers);
            QCOMPARE(d.DBEditPhone->text(), QStringLiteral("0511234"));
            QCOMPARE(d.DBGrid3->model()->index(0, 0).data().toString(), QStringLiteral("ALFA SRL"));
            d.PageControl1->setCurrentIndex(SpareParts);
            QCOMPARE(d.DBEditModel->text(), QStringLiteral("SKF"));
            QVERIFY(!d.DBEditUnitCost->text().isEmpty());
            const QString type = d.DBGrid1->model()->index(0, 0).data().toString();
            QCOMPARE(type, QStringLiteral("CUSCINETTI"));
            // The first column must be at least as wide as the text it shows, which is what keeps
            // the name from being cut.
            QVERIFY(d.DBGrid1->columnWidth(0) >= d.DBGrid1->fontMetrics().horizontalAdvance(type));
            QVERIFY(GuiTest::clickButton(&d, QStringLiteral("OK")));
        });
        QVERIFY2(messages->log.isEmpty(), qPrintable(shown()));
    }

    // A store that already holds a huge quantity and price (typed before numbers had limits)
    // still opens the details: bookings and deletions go through, and a cost that no number can
    // hold is refused in words.
    void hugeStoredValuesKeepTheDetailsWorking()
    {
        const int wo = addWorkOrder(own(), "M1", Clock::today(), QTime(8, 0), "O", plant.id["ROSSI"]);
        // 1e308 is close to the largest number a double can hold, about 1.8e308. It can be stored,
        // but doubling it already goes beyond the range.
        exec(own(), "insert into ADD_PICK (ID_SPP, ID_OP, \"A_date\", QUANTITY, ADDPICK, PRICE) "
                    "values (?, ?, ?, 1e308, 'A', 2)", {plant.id["CUSCINETTO 6305"], plant.id["ROSSI"], Clock::today()});
        exec(own(), "update SPARE_PART set \"quantity\" = 1e308, \"unit_cost\" = 1e308 where ID_SPP = ?",
             {plant.id["CUSCINETTO 6305"]});
        dm->commit();
        openRegister();
        QVERIFY(dm->ZQuery_WORK_ORDER->locate(QStringLiteral("ID_WO"), wo));
        openDetails([&](TWODetailDlg &d) {
            // Booking and deleting other parts must work while the huge one stands in the same
            // list of parts.
            QVERIFY2(bookPart(d, "CUSCINETTI", "CUSCINETTO 6204", "2"), qPrintable(shown()));
            QVERIFY(bookPart(d, "GUARNIZIONI", "GUARNIZIONE OR", "1"));
            messages->answers.enqueue(true);
            QVERIFY(press(d.DBNavigator1, Navigator::Delete));
            // The cost would be 2 x 1e308, which no double can hold, so the post is refused with a
            // message that names the field.
            QVERIFY(!bookPart(d, "CUSCINETTI", "CUSCINETTO 6305", "2"));
            QCOMPARE(messages->last(), QStringLiteral("Il valore del campo COST è troppo grande per essere registrato."));
            QVERIFY(press(d.DBNavigator1, Navigator::Cancel));
            QVERIFY(GuiTest::clickButton(&d, QStringLiteral("OK")));
        });
        // The 6204 is what remains: the gasket was deleted again and the huge part never got past
        // its post.
        QCOMPARE(peek("select count(*) from SPARE_PART_COST").toInt(), 1);
    }

    // The type box follows the current row while browsing, and narrows the part box when a type
    // is picked for a row being typed.
    void typeBoxNarrowsThePartBox()
    {
        const int wo = addWorkOrder(own(), "M1", Clock::today(), QTime(8, 0), "O", plant.id["ROSSI"]);
        exec(own(), "insert into SPARE_PART_COST (ID_SPP, ID_WO, QUANTITY, COST) values (?, ?, 1, 2)",
             {plant.id["GUARNIZIONE OR"], wo});
        exec(own(), "insert into SPARE_PART_COST (ID_SPP, ID_WO, QUANTITY, COST) values (?, ?, 1, 10)",
             {plant.id["CUSCINETTO 6204"], wo});
        dm->commit();
        openRegister();
        openDetails([&](TWODetailDlg &d) {
            d.PageControl1->setCurrentIndex(SpareParts);
            RecordSet *spp = dm->ZQuerySPP_C;
            // Moving to another row sets both boxes: the type of the booked part, and a part list
            // holding only that type. The gaskets have one part, the bearings two.
            QVERIFY(spp->locate(QStringLiteral("ID_SPP"), plant.id["GUARNIZIONE OR"]));
            QCOMPARE(d.DBLC_type->currentText(), QStringLiteral("GUARNIZIONI"));
            QCOMPARE(d.DBLC_SPP->currentText(), QStringLiteral("GUARNIZIONE OR"));
            QCOMPARE(d.DBLC_SPP->count(), 1);
            QVERIFY(spp->locate(QStringLiteral("ID_SPP"), plant.id["CUSCINETTO 6204"]));
            QCOMPARE(d.DBLC_type->currentText(), QStringLiteral("CUSCINETTI"));
            QCOMPARE(d.DBLC_SPP->count(), 2);
            QCOMPARE(spp->value(QStringLiteral("LookupNAME_type")).toString(), QStringLiteral("CUSCINETTI"));
            QVERIFY(press(d.DBNavigator1, Navigator::Insert));
            QCOMPARE(GuiTest::focused(&d), d.DBLC_type);
            QVERIFY(choose(d.DBLC_type, "GUARNIZIONI"));
            QCOMPARE(d.DBLC_SPP->count(), 1);
            // The bearing exists, but it is not in the list of the chosen type, so it cannot be
            // picked.
            QVERIFY(!d.DBLC_SPP->choose("CUSCINETTO 6305"));
            QVERIFY(press(d.DBNavigator1, Navigator::Cancel));
            // Cancelling the insert must put the type box back on the type of the row that is
            // current again and not leave it at GUARNIZIONI.
            QCOMPARE(d.DBLC_type->currentText(), spp->value(QStringLiteral("LookupNAME_type")).toString());
            QVERIFY(GuiTest::clickButton(&d, QStringLiteral("Cancella")));
        });
    }

    // The closure's checks in their order against a work order opened yesterday at 10:30.
    void closureChecksInOrder_data()
    {
        QTest::addColumn<int>("dayOffset");   // from the start day
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("message");   // "" when the closure is posted
        QTest::addColumn<QString>("focus");
        // The same day is computed again in the test itself. The two must agree, because the
        // message about a date that is too early quotes the start day.
        const QDate start = Clock::today().addDays(-1);
        // Both entries are missing, and the time is asked for first.
        QTest::newRow("no time, no result") << 0 << "" << "" << "Inserire l'ora di chiusura nel formato HH.MM!" << "DBtime";
        QTest::newRow("no result") << 0 << "12:00" << "" << "Inserire l'esito dei lavori!" << "DBresult";
        QTest::newRow("time 25:70") << 0 << "25:70" << "FATTO"
                                    << "Formato non corretto! es: 11.30 per le Undici e mezzo" << "DBtime";
        QTest::newRow("day before the start") << -1 << "12:00" << "FATTO"
                                               << "Inserire una data di chiusura che sia maggiore del: "
                                                      + start.toString(QStringLiteral("dd/MM/yyyy"))
                                               << "DateTimePicker1";
        // One minute before the start is refused and the same minute is accepted in the next row,
        // so only an earlier time fails. The times are compared on the start day alone; a day
        // later 08:00 is fine although the work began at 10:30.
        QTest::newRow("same day, earlier") << 0 << "10:29" << "FATTO"
                                           << "Inserire un'ora di chiusura che sia maggiore di: 10:30:00" << "DBtime";
        QTest::newRow("same day, same time") << 0 << "10:30" << "FATTO" << "" << "";
        QTest::newRow("next day, earlier time") << 1 << "08:00" << "FATTO" << "" << "";
    }
    void closureChecksInOrder()
    {
        QFETCH(int, dayOffset);
        QFETCH(QString, time);
        QFETCH(QString, result);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        const QDate start = Clock::today().addDays(-1);
        const int wo = addWorkOrder(own(), "M1/A/B", start, QTime(10, 30), "O", plant.id["ROSSI"]);
        // A booked cost of 20 gives the closure something to add up. When the closure is refused,
        // the stored total must still be 0, although the booking is there.
        exec(own(), "insert into SPARE_PART_COST (ID_SPP, ID_WO, QUANTITY, COST) values (?, ?, 2, 20)",
             {plant.id["CUSCINETTO 6204"], wo});
        dm->commit();
        openRegister();
        openDetails([&](TWODetailDlg &d) {
            const bool closed = closeWorkOrder(d, start.addDays(dayOffset), time, result);
            if (message.isEmpty()) {
                QVERIFY2(closed && messages->log.isEmpty(), qPrintable(shown()));
                QCOMPARE(mine("select STATUS from WORK_ORDER where ID_WO = ?", {wo}).toString(), QStringLiteral("C"));
                QCOMPARE(mine("select \"end_date\" from WO_CLOSURE where ID_WO = ?", {wo}).toDate(),
                         start.addDays(dayOffset));
                QCOMPARE(d.DBNavigator4->visibleButtons(),
                         Navigator::Buttons({Navigator::Delete, Navigator::Edit, Navigator::Post, Navigator::Cancel,
                                             Navigator::Refresh}));
            } else {
                QVERIFY(!closed);
                QCOMPARE(messages->texts(), QStringList{message});
                QCOMPARE(messages->lastKind(), Messages::Warning);
                QCOMPARE(GuiTest::focused(&d), d.findChild<QWidget *>(focus));
                QCOMPARE(dm->ZQueryWO_CL->state(), RecordSet::Insert);
                QCOMPARE(d.DBresult->text(), result);
                QCOMPARE(d.DBtime->entryText(), time);
                // The text O0 means still open with no total for parts. Together with the empty
                // SPP_LV2 it shows that a refused closure did none of its work, neither the
                // status, nor the totals, nor the installation.
                QCOMPARE(mine("select STATUS || cast(SPPCOST as integer) from WORK_ORDER where ID_WO = ?", {wo}).toString(),
                         QStringLiteral("O0"));
                QCOMPARE(mine("select count(*) from SPP_LV2").toInt(), 0);
                for (int tab : {SpareParts, Labour, Suppliers})
                    QCOMPARE(costNavigator(d, tab)->visibleButtons(), Navigator::allButtons());
            }
            // For an accepted closure the click has to succeed. For a refused one its result is
            // let through here, and the block below checks what the OK guard did.
            QVERIFY(GuiTest::clickButton(&d, QStringLiteral("OK")) || !message.isEmpty());
            if (!message.isEmpty()) {
                QCOMPARE(messages->last(), NotPosted);   // the OK guard over the closure
                QVERIFY(d.isVisible());
                QVERIFY(GuiTest::clickButton(&d, QStringLiteral("Cancella")));
            }
        });
        // Read on the second connection after the window has closed: OK has committed the closure,
        // "Cancella" has left the work order open.
        QCOMPARE(peek("select STATUS from WORK_ORDER where ID_WO = ?", {wo}).toString(),
                 message.isEmpty() ? QStringLiteral("C") : QStringLiteral("O"));
    }

    // A closed work order: the cost lists only move, a booking typed before the closure is
    // refused, declining the deletion of the closure changes nothing, the closure edited runs
    // the closing again.
    void closedWorkOrder()
    {
        const QDate today = Clock::today();
        // The work order starts two days ago, so a closure today is later whatever the hour.
        const int wo = addWorkOrder(own(), "M1", today.addDays(-2), QTime(10, 30), "O", plant.id["ROSSI"]);
        exec(own(), "insert into SPARE_PART_COST (ID_SPP, ID_WO, QUANTITY, COST) values (?, ?, 2, 20)",
             {plant.id["CUSCINETTO 6204"], wo});
        dm->commit();
        openRegister();
        openDetails([&](TWODetailDlg &d) {
            // A booking being typed must be finished first.
            d.PageControl1->setCurrentIndex(Labour);
            QVERIFY(press(d.DBNavigator2, Navigator::Insert));
            // An open insert on the labour page blocks the closure. Going back to that page shows
            // the user which row has to be finished.
            QVERIFY(!closeWorkOrder(d, today, "12:00", "FATTO"));
            QCOMPARE(messages->last(), QStringLiteral("Confermare o annullare prima il costo che si sta inserendo o modificando!"));
            QCOMPARE(d.PageControl1->currentIndex(), int(Labour));
            QVERIFY(press(d.DBNavigator2, Navigator::Cancel));
            d.PageControl1->setCurrentIndex(Closure);
            // The closure typed before the refusal is still in insert with its time and result, so
            // once the labour row is cancelled, a second Post is all it needs.
            press(d.DBNavigator4, Navigator::Post);
            QVERIFY2(dm->ZQueryWO_CL->state() == RecordSet::Browse, qPrintable(shown()));
            QVERIFY(GuiTest::clickButton(&d, QStringLiteral("OK")));
        });
        messages->clear();
        openDetails([&](TWODetailDlg &d) {
            QCOMPARE(d.DateTimePicker1->date(), today);   // the stored closing day
            for (int tab : {SpareParts, Labour, Suppliers})
                QCOMPARE(costNavigator(d, tab)->visibleButtons(), TWODetailDlg::movingButtons());
            // Declined: nothing changes.
            messages->answers.enqueue(false);
            // Pressing the button counts as done even when the question is answered with no. The
            // status, the closure row and the locked navigators are then compared to show that
            // nothing moved.
            QVERIFY(press(d.DBNavigator4, Navigator::Delete));
            QCOMPARE(mine("select STATUS from WORK_ORDER where ID_WO = ?", {wo}).toString(), QStringLiteral("C"));
            QCOMPARE(dm->ZQueryWO_CL->recordCount(), 1);
            QCOMPARE(costNavigator(d, SpareParts)->visibleButtons(), TWODetailDlg::movingButtons());
            // Edited: the closing runs again with the totals as they are.
            exec(own(), "update SPARE_PART_COST set COST = 30 where ID_WO = ?", {wo});
            // The booked cost was changed from 20 to 30 behind the dialog. Posting the edited
            // closure adds the bookings up again, so the total follows to 30.
            QVERIFY(press(d.DBNavigator4, Navigator::Edit));
            QCOMPARE(GuiTest::focused(&d), d.DBresult);
            retype(d.DBresult, "rifatto");
            press(d.DBNavigator4, Navigator::Post);
            QVERIFY2(dm->ZQueryWO_CL->state() == RecordSet::Browse, qPrintable(shown()));
            QCOMPARE(mine("select SPPCOST from WORK_ORDER where ID_WO = ?", {wo}).toDouble(), 30.0);
            QCOMPARE(mine("select \"result\" from WO_CLOSURE where ID_WO = ?", {wo}).toString(), QStringLiteral("RIFATTO"));
            QVERIFY(GuiTest::clickButton(&d, QStringLiteral("OK")));
        });
        QCOMPARE(messages->texts(), QStringList{QStringLiteral("Delete record?")});
        QCOMPARE(peek("select SPPCOST from WORK_ORDER where ID_WO = ?", {wo}).toDouble(), 30.0);
    }

    // "Cancella" after a closure: the work order is open as it was, without closure or
    // registrations, and the list shows it so.
    void cancelAfterClosureRollsBack()
    {
        const QDate today = Clock::today();
        const int wo = addWorkOrder(own(), "M1", today, QTime(8, 0), "O", plant.id["ROSSI"]);
        dm->commit();
        openRegister();
        openDetails([&](TWODetailDlg &d) {
            QVERIFY(bookPart(d, "CUSCINETTI", "CUSCINETTO 6204", "3"));
            QVERIFY2(closeWorkOrder(d, today, "23:00", "FATTO"), qPrintable(shown()));
            // The work order stands on a machine, so its part is installed in SPP_MCHN. The row is
            // visible on the desk's own connection now and must be gone after the rollback.
            QCOMPARE(mine("select count(*) from SPP_MCHN").toInt(), 1);
            QVERIFY(GuiTest::clickButton(&d, QStringLiteral("Cancella")));
        });
        QCOMPARE(peek("select STATUS || cast(SPPCOST as integer) from WORK_ORDER where ID_WO = ?", {wo}).toString(), QStringLiteral("O0"));
        QCOMPARE(peek("select count(*) from WO_CLOSURE").toInt(), 0);
        QCOMPARE(peek("select count(*) from SPP_MCHN").toInt(), 0);
        // The booking had been posted before the closure, but it belongs to the same uncommitted
        // work and disappears with it.
        QCOMPARE(peek("select count(*) from SPARE_PART_COST").toInt(), 0);
        QCOMPARE(reg->Status->text(), QStringLiteral("APERTO"));
        // A work order posted in the register before the details is undone by the rollback too,
        // and leaves the list.
        typeWorkOrder("da annullare", "09:00", "MARIO ROSSI", 0, 0, "M2");
        QVERIFY(postWorkOrder());
        // The id is kept because the work order is expected to vanish, and searching for it is how
        // the test shows that it left the list.
        const int posted = currentId().toInt();
        openDetails([&](TWODetailDlg &d) { QVERIFY(GuiTest::clickButton(&d, QStringLiteral("Cancella"))); });
        QVERIFY(!dm->ZQuery_WORK_ORDER->locate(QStringLiteral("ID_WO"), posted));
        QCOMPARE(dm->ZQuery_WORK_ORDER->recordCount(), 1);
        QCOMPARE(peek("select count(*) from WORK_ORDER").toInt(), 1);
    }

    // The OK guard over the four record sets, and the tab remembered between showings.
    void detailsOkGuardAndTab()
    {
        addWorkOrder(own(), "M1", Clock::today(), QTime(8, 0), "O", plant.id["ROSSI"]);
        dm->commit();
        openRegister();
        openDetails([&](TWODetailDlg &d) {
            for (int tab : {SpareParts, Labour, Suppliers, Closure}) {
                d.PageControl1->setCurrentIndex(tab);
                // An insert without a single entry is enough for the guard to refuse OK. It is
                // cancelled at the end of each turn, so the next message can come only from the
                // next page.
                QVERIFY(press(costNavigator(d, tab), Navigator::Insert));
                QVERIFY(GuiTest::clickButton(&d, QStringLiteral("OK")));
                QCOMPARE(messages->last(), NotPosted);
                QCOMPARE(messages->lastKind(), Messages::Information);
                QVERIFY(d.isVisible());
                QVERIFY(press(costNavigator(d, tab), Navigator::Cancel));
            }
            d.PageControl1->setCurrentIndex(Labour);
            QVERIFY(GuiTest::clickButton(&d, QStringLiteral("OK")));
        });
        openDetails([&](TWODetailDlg &d) {
            QCOMPARE(d.PageControl1->currentIndex(), int(Labour));
            QVERIFY(GuiTest::clickButton(&d, QStringLiteral("Cancella")));
        });
        // One refusal for each of the four pages; the last OK and the second visit added none.
        QCOMPARE(messages->log.size(), 4);
    }

    // What the database refuses reaches the user in Italian first: deleting a closed work order in
    // the register, booking an operator a second time by editing a booked row.
    void databaseRefusalsInWords()
    {
        const int closed = addWorkOrder(own(), "M2", Clock::today().addDays(-2), QTime(8, 0), "C", plant.id["ROSSI"]);
        // The closure row is what the database refuses to lose its work order for, so the deletion
        // fails on the foreign key.
        addClosure(own(), closed, Clock::today().addDays(-1), QTime(9, 0));
        const int open = addWorkOrder(own(), "M1", Clock::today().addDays(-1), QTime(8, 0), "O", plant.id["ROSSI"]);
        dm->commit();
        openRegister();
        QVERIFY(dm->ZQuery_WORK_ORDER->locate(QStringLiteral("ID_WO"), closed));
        // The question is answered with yes, so the deletion really goes to the database and the
        // refusal comes from there.
        messages->answers.enqueue(true);
        QVERIFY(press(reg->DBNavigator1, Navigator::Delete));
        QCOMPARE(messages->lastKind(), Messages::Error);
        QVERIFY2(messages->last().startsWith(QStringLiteral("Impossibile eliminare il Modulo di Guasto: è chiuso: "
                                                            "eliminare prima la sua chiusura")),
                 qPrintable(shown()));
        // The Italian sentence stands at the beginning, and the name of the constraint still
        // follows in the same message.
        QVERIFY2(messages->last().contains(QStringLiteral("FK_WO_CLOSURE_ID_WO")), qPrintable(shown()));
        QCOMPARE(peek("select count(*) from WORK_ORDER where ID_WO = ?", {closed}).toInt(), 1);

        QVERIFY(dm->ZQuery_WORK_ORDER->locate(QStringLiteral("ID_WO"), open));
        openDetails([this](TWODetailDlg &d) {
            QVERIFY2(bookLabour(d, "MARIO ROSSI", "2", "0"), qPrintable(shown()));
            QVERIFY2(bookLabour(d, "LUCA BIANCHI", "1", "0"), qPrintable(shown()));
            // Makes the second operator's row current, so that the edit below turns it into a
            // duplicate of the first.
            QVERIFY(d.DBNavigator2->recordSet()->locate(QStringLiteral("ID_OP"), plant.id["BIANCHI"]));
            messages->clear();
            QVERIFY(press(d.DBNavigator2, Navigator::Edit));
            QVERIFY(d.DBLC_OPE->choose("MARIO ROSSI"));
            press(d.DBNavigator2, Navigator::Post);
            // Booking the same operator through Insert is stopped by a warning of the dialog.
            // Through Edit the duplicate reaches the database, and its refusal comes as an error
            // with other words, leaving the row in Edit.
            QCOMPARE(messages->lastKind(), Messages::Error);
            QVERIFY2(messages->last().startsWith(QStringLiteral("L'operatore è già registrato su questo Modulo di Guasto")),
                     qPrintable(shown()));
            QCOMPARE(d.DBNavigator2->recordSet()->state(), RecordSet::Edit);
            QVERIFY(press(d.DBNavigator2, Navigator::Cancel));
        });
    }


    // A generated plant, one of its open work orders booked, closed, reopened and closed again
    // through the dialogs, each visit committed: the plant's invariants still hold.
    void samplePlantStaysConsistent()
    {
        // init() has already opened a desk on the small plant. It is taken down first, so that
        // setUp() can build a new one on the generated database.
        cleanup();
        const ConnectionSettings sample = TestDatabase::fresh();
        {
            // The block limits the life of this connection: the plant is committed and the
            // connection gone before the desk opens the same database.
            Connection c;
            c.open(sample);
            SamplePlant::Options options;
            options.size = SamplePlant::Small;
            options.users = false;
            SamplePlant::generate(c, options);
            c.commit();
        }
        setUp(sample, false);
        // The latest open work order of the period; a part whose price has not changed since
        // it started (the plant books at the price of the start).
        openRegister();
        RecordSet *set = dm->ZQuery_WORK_ORDER;
        int wo = 0;
        // The list is sorted by start date, so searching from its end finds the latest open work
        // order first. The loop stops as soon as an id is found.
        for (int r = set->recordCount() - 1; r >= 0 && !wo; --r)
            if (set->value(r, QStringLiteral("STATUS")).toString() == QLatin1String("O"))
                wo = set->value(r, QStringLiteral("ID_WO")).toInt();
        QVERIFY2(wo > 0, qPrintable(QStringLiteral("%1 listed, %2 open in all").arg(set->recordCount())
                                         .arg(mine("select count(*) from WORK_ORDER where STATUS = 'O'").toInt())));
        QVERIFY(set->locate(QStringLiteral("ID_WO"), wo));
        const QDate start = set->asDate(QStringLiteral("start_date"));
        // A part with an addition to the store on or after the start day is left out, as is one
        // already booked on this work order, which the dialog would refuse as used twice.
        Query pick(own(), "select first 1 p.\"name\", t.\"name\" from SPARE_PART p join SPP_TYPE t on t.ID_SPPTP = p.ID_SPPTP "
                          "where p.\"unit_cost\" is not null and not exists (select 1 from ADD_PICK a where a.ID_SPP = p.ID_SPP "
                          "and a.ADDPICK = 'A' and a.\"A_date\" >= ?) "
                          "and not exists (select 1 from SPARE_PART_COST c where c.ID_SPP = p.ID_SPP and c.ID_WO = ?)");
        pick.bind(0, start).bind(1, wo).exec();
        QVERIFY(pick.next());
        const QString part = pick.value(0).toString(), type = pick.value(1).toString();
        // The operator, like the supplier below, must not be booked on this work order yet,
        // because each is accepted only once. Ordering by the key makes the choice the same on
        // each run.
        const QString op = mine("select \"first_name\" || ' ' || \"second_name\" from OPERATOR o where not exists "
                                "(select 1 from OPERATOR_COST c where c.ID_OP = o.ID_OP and c.ID_WO = ?) "
                                "order by ID_OP rows 1", {wo}).toString();
        const QString supplier = mine("select \"name\" from SUPPLIER s where not exists (select 1 from SUPPLIER_COST c "
                                      "where c.ID_SUP = s.ID_SUP and c.ID_WO = ?) order by ID_SUP rows 1", {wo}).toString();
        const QDate today = Clock::today();
        openDetails([&](TWODetailDlg &d) {
            QVERIFY2(bookPart(d, type, part, "2"), qPrintable(shown()));
            QVERIFY2(bookLabour(d, op, "1,5", "0,5"), qPrintable(shown()));
            QVERIFY2(bookSupplier(d, supplier, "80"), qPrintable(shown()));
            QVERIFY2(closeWorkOrder(d, today, "23:58", "RIPARATO"), qPrintable(shown()));
            QVERIFY(GuiTest::clickButton(&d, QStringLiteral("OK")));
        });
        // The second visit deletes the closure and commits. The bookings stay, so the third visit
        // has the same costs to add up when it closes the work order again.
        openDetails([&](TWODetailDlg &d) {
            messages->answers.enqueue(true);
            d.PageControl1->setCurrentIndex(Closure);
            QVERIFY(press(d.DBNavigator4, Navigator::Delete));
            QVERIFY(GuiTest::clickButton(&d, QStringLiteral("OK")));
        });
        QCOMPARE(peek("select STATUS from WORK_ORDER where ID_WO = ?", {wo}).toString(), QStringLiteral("O"));
        openDetails([&](TWODetailDlg &d) {
            QVERIFY2(closeWorkOrder(d, today, "23:59", "RIPARATO DI NUOVO"), qPrintable(shown()));
            QVERIFY(GuiTest::clickButton(&d, QStringLiteral("OK")));
        });
        QCOMPARE(messages->texts(), QStringList{QStringLiteral("Delete record?")});

        Connection c;
        c.open(settings);
        // Each call counts the rows that break a rule, so the expected answer is zero throughout.
        // The table and its condition come in one piece after "from".
        auto count = [&c](const char *tail) { return scalar(c, QStringLiteral("select count(*) from ") + QLatin1String(tail)).toInt(); };
        // Both sides are truth values, and `<>` finds the rows where they differ: closed without a
        // closure, or a closure on an open work order.
        QCOMPARE(count("WORK_ORDER w where (STATUS = 'C') <> exists (select 1 from WO_CLOSURE k where k.ID_WO = w.ID_WO)"), 0);
        QCOMPARE(count("WORK_ORDER where STATUS = 'O' and (SUPCOST <> 0 or OPECOST <> 0 or SPPCOST <> 0 "
                       "or SUPCOST is null or OPECOST is null or SPPCOST is null)"), 0);
        // The stored totals are compared with the sums of the bookings within a small tolerance,
        // as they are floating-point numbers. The coalesce turns the missing sum of a work order
        // without bookings into zero.
        QCOMPARE(count("WORK_ORDER w where w.STATUS = 'C' and ("
                       "abs(w.SUPCOST - (select coalesce(sum(COST), 0) from SUPPLIER_COST s where s.ID_WO = w.ID_WO)) > 1e-6 "
                       "or abs(w.OPECOST - (select coalesce(sum(COST), 0) from OPERATOR_COST o where o.ID_WO = w.ID_WO)) > 1e-6 "
                       "or abs(w.SPPCOST - (select coalesce(sum(COST), 0) from SPARE_PART_COST p where p.ID_WO = w.ID_WO)) > 1e-6)"), 0);
        QCOMPARE(count("WORK_ORDER w join WO_CLOSURE k on k.ID_WO = w.ID_WO where k.\"end_date\" < w.\"start_date\" "
                       "or (k.\"end_date\" = w.\"start_date\" and k.\"end_time\" <= w.\"start_time\")"), 0);
        QCOMPARE(count("WORK_ORDER w where STATUS = 'O' and exists (select 1 from WORK_ORDER x where x.\"code_prefix\" = "
                       "w.\"code_prefix\" and x.ID_WO <> w.ID_WO and x.STATUS = 'O')"), 0);
        // The cost of a labour row must be its ordinary hours at the ordinary rate plus the
        // overtime at its own rate, for the generated rows as well as for the one booked through
        // the dialog.
        QCOMPARE(count("OPERATOR_COST oc join OPERATOR o on o.ID_OP = oc.ID_OP where abs(oc.COST - (oc.\"hours\" * "
                       "o.\"hourly_cost\" + oc.\"extra_time\" * o.\"extra_cost\")) > 1e-9"), 0);
        // Every part used by a closed work order is installed on its failed node, at least as
        // many as used.
        const char *const nodes[][3] = {{"MACHINE", "SPP_MCHN", "ID_MCHN"}, {"LEVEL1", "SPP_LV1", "ID_LV1"},
                                        {"LEVEL2", "SPP_LV2", "ID_LV2"}, {"LEVEL3", "SPP_LV3", "ID_LV3"}};
        int missing = 0;
        // One query per kind of node. Machines are identified by "code", the three levels below
        // them by "code_prefix". A work order whose failed part is of another kind drops out at
        // the join, so the four counts can simply be added.
        for (int level = 0; level < 4; ++level) {
            const QString code = level == 0 ? QStringLiteral("\"code\"") : QStringLiteral("\"code_prefix\"");
            // The places are filled in this order: table of the nodes, column of the code, table
            // of the installed parts, key of the node. The last one is used twice, since both
            // tables carry the key under the same name.
            missing += scalar(c, QStringLiteral("select count(*) from SPARE_PART_COST p join WORK_ORDER w on w.ID_WO = p.ID_WO "
                                                "join %1 n on n.%2 = w.\"code_prefix\" where w.STATUS = 'C' and p.QUANTITY > 0 "
                                                "and not exists (select 1 from %3 i where i.ID_SPP = p.ID_SPP and i.%4 = n.%4 "
                                                "and i.\"quantity\" >= p.QUANTITY)")
                                     .arg(QLatin1String(nodes[level][0]), code, QLatin1String(nodes[level][1]),
                                          QLatin1String(nodes[level][2])))
                           .toInt();
        }
        QCOMPARE(missing, 0);
    }
};

// Creates the application object and runs the private slots as tests. The class is declared in
// this source file, so the generated moc code has to be included after it.
QTEST_MAIN(TestWorkOrders)
#include "tst_workorders.moc"
