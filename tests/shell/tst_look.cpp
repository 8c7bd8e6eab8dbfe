// How the dialogs look on a filled plant: grid columns wide enough for their titles and texts
// within the dialog, the location editor's disabled pages shown disabled, every window within a
// laptop's screen. With CMMS_GRAB set to a folder, each dialog is saved there as a picture.

#include "support/GuiTest.h"
#include "support/DeskFixture.h"
#include "support/MessageRecorder.h"
#include "support/TestDatabase.h"

#include "analysis/IndicatorChartDlg.h"
#include "analysis/Tchartfailuredlg.h"
#include "app/LongWork.h"
#include "app/AreaRegistration.h"
#include "app/DatePicker.h"
#include "budget/TBudgetDlg.h"
#include "stores/KeyLookupBox.h"
#include "stores/TSPP_MCHNDlg.h"
#include "stores/TSPPstatDlg.h"
#include "app/DialogRegistry.h"
#include "app/RecordGrid.h"
#include "app/TMAINdlg.h"
#include "assets/TFLdlg.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/SamplePlant.h"
#include "reference/TSUPPLIERDlg.h"
#include "workorders/TWODetailDlg.h"
#include "workorders/TWOSTATUSDlg.h"
#include "data/Clock.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QHeaderView>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <memory>

// Opens real dialogs on a test desk and measures what they show on screen. Two tests insert a few
// rows and look closely at one dialog; the long one generates a sample plant and walks the main
// window's dialog registry. Measuring is left to two helpers: one fails at the first bad column,
// the other returns texts, so that a single run can report the faults of many windows together.
// The desk is opened before a test and closed after it, so the connection and the recorded
// messages belong to that test alone. Dialogs are filled first, then shown, then measured, because
// widths and visibility are settled by the layout.
class TestLook : public QObject, public DeskFixture {
    Q_OBJECT

private:
    // Binds the parameters by position from 0 and runs the statement on the desk's own connection.
    // Nothing is committed here, so the rows stay in that connection's current transaction.
    void exec(const QString &sql, const QVariantList &params = {})
    {
        Query q(dm->ZConnection(), sql);
        for (int i = 0; i < params.size(); ++i)
            q.bind(i, params.at(i));
        q.exec();
    }

    // Every column at least as wide as its title; the columns together within the grid.
    static void checkColumns(RecordGrid *grid)
    {
        // Titles are measured with the header's font, which can differ from the font of the cells.
        const QFontMetrics titles = grid->horizontalHeader()->fontMetrics();
        int total = 0;
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            if (grid->isColumnHidden(c))
                continue;
            const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
            // A failing QVERIFY2 returns from this helper only: the test counts as failed, but its
            // caller goes on with the next statement.
            QVERIFY2(grid->columnWidth(c) >= titles.horizontalAdvance(title),
                     qPrintable(grid->objectName() + QStringLiteral(": ") + title));
            total += grid->columnWidth(c);
        }
        // The viewport leaves out the scroll bar and the frame. Visible columns of 100, 250 and
        // 150 px need a viewport of at least 500.
        QVERIFY2(total <= grid->viewport()->width(), qPrintable(grid->objectName()));
    }

    // What keeps a grid from being read at a glance: a name cut while a note or other text is
    // wider than its title, a figure wider than its longest value and its title, a sideways
    // scroll bar.
    static QStringList columnFaults(RecordGrid *grid, const QString &where)
    {
        QStringList faults;
        // A grid on a tab page that is not in front is invisible and reports nothing, so the
        // caller has to turn to that page and ask again.
        if (!grid->isVisible() || !grid->model())
            return faults;
        const QFontMetrics cells = grid->fontMetrics();
        const QFontMetrics titles = grid->horizontalHeader()->fontMetrics();
        // Measuring stops after 200 rows to bound the time; a longer value further down does not
        // count.
        const int rows = qMin(grid->model()->rowCount(), 200);
        // A cut name alone is no fault, and neither is a wide note. Both facts are gathered over
        // the whole grid and joined after the loop, since the note column may come after the name.
        bool roomElsewhere = false;
        QStringList cutNames;
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            if (grid->isColumnHidden(c))
                continue;
            const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
            int longest = 0;
            for (int r = 0; r < rows; ++r)
                longest = qMax(longest, cells.horizontalAdvance(grid->model()->index(r, c).data().toString()));
            const int width = grid->columnWidth(c);
            const int titleWidth = titles.horizontalAdvance(title);
            switch (grid->columnRole(c)) {
            case RecordGrid::ColumnRole::Name:
                // With a longest text of 100 px, a column of 105 counts as cut and one of 106 does
                // not.
                if (longest + 6 > width)
                    cutNames << title;
                break;
            case RecordGrid::ColumnRole::Note:
            case RecordGrid::ColumnRole::Text:
                // Titles under 40 px count as 40: with a title of 20 px the column has room to
                // give from 71 px, with one of 90 px from 121.
                roomElsewhere = roomElsewhere || width > qMax(titleWidth, 40) + 30;
                break;
            case RecordGrid::ColumnRole::Figure:
                // Without rows there is no longest value to compare, so an empty grid is passed
                // over. With a title of 50 px and figures of 30, a width of 90 passes and 91 is
                // reported.
                if (rows > 0 && width > qMax(titleWidth, longest) + 40)
                    faults << QStringLiteral("%1: \"%2\" is %3 px for %4 px of figures").arg(where, title).arg(width).arg(longest);
                break;
            default:
                break;
            }
        }
        if (roomElsewhere && !cutNames.isEmpty())
            faults << QStringLiteral("%1: \"%2\" cut while notes have room").arg(where, cutNames.join(QStringLiteral("\", \"")));
        if (grid->horizontalScrollBar()->isVisible())
            faults << QStringLiteral("%1: a sideways scroll bar").arg(where);
        return faults;
    }

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    void init() { openDesk(); }
    void cleanup() { closeDesk(); }

    // A supplier's name that fits in the dialog is shown whole.
    void supplierNamesUncut()
    {
        const QString longName = QStringLiteral("OFFICINE MECCANICHE RIUNITE DI PONTEVALLE S.P.A.");
        exec(QStringLiteral("insert into SUPPLIER (\"code\", \"name\", \"phone\", \"fax\", \"e_mail\") "
                            "values ('ORP', ?, '0123 456789', '0123 456780', 'ordini@orp.it')"), {longName});
        exec(QStringLiteral("insert into SUPPLIER (\"code\", \"name\") values ('BIT', 'BITONTI SRL')"));
        TSUPPLIERDlg dlg;
        QVERIFY(dlg.prepare());
        QVERIFY(GuiTest::showActive(&dlg));
        GuiTest::grabIfAsked(&dlg, QStringLiteral("look-suppliers"));
        RecordGrid *grid = dlg.grid();
        // The comparison is strict: a column exactly as wide as the text would fail, since a cell
        // also needs some margin.
        QVERIFY(grid->columnWidth(1) > grid->fontMetrics().horizontalAdvance(longName));
        checkColumns(grid);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Fornitori"));
        QVERIFY(messages->log.isEmpty());
    }

    // Only the page of the grid entered last can be used, and the others look disabled.
    void locationEditorTabsLookDisabled()
    {
        exec(QStringLiteral("insert into MACHINE (\"code\", \"name\", SHIFTS) values "
                            "('PR01', 'PRESSA IDRAULICA A DOPPIO EFFETTO DA 250 TONNELLATE', 3)"));
        TFLdlg dlg;
        QVERIFY(dlg.prepare());
        QVERIFY(GuiTest::showActive(&dlg));
        QTabBar *tabs = dlg.PageControl1->tabBar();
        // Gives one digit for each tab from the left, read afresh at each call, so "1011" means
        // that only the second tab is disabled.
        auto enabledTabs = [&] {
            QString mask;
            for (int i = 0; i < tabs->count(); ++i)
                mask += tabs->isTabEnabled(i) ? QLatin1Char('1') : QLatin1Char('0');
            return mask;
        };
        QCOMPARE(enabledTabs(), QStringLiteral("1011"));
        QVERIFY(!dlg.TSLevel1->isEnabled());
        // Focus reaches a grid only in an active window, which is why the dialog was opened with
        // showActive.
        dlg.DBGrid3->setFocus();
        QCOMPARE(enabledTabs(), QStringLiteral("0010"));
        QCOMPARE(dlg.PageControl1->currentIndex(), 2);
        QVERIFY(dlg.TSLevel2->isEnabled());
        QVERIFY(!dlg.TSMachine->isEnabled());
        dlg.DBGrid1->setFocus();
        // Entering another grid replaces the choice and does not add to it: "1000", not "1010".
        QCOMPARE(enabledTabs(), QStringLiteral("1000"));
        GuiTest::grabIfAsked(&dlg, QStringLiteral("look-locations"));
        for (int level = 0; level < 4; ++level)
            checkColumns(dlg.levelGrid(level));
        QVERIFY(messages->log.isEmpty());
    }

    // Every registered window opens within a laptop's screen (1366 x 768, less the desktop's
    // panel and the window's frame) and can be made smaller still (to 1024 x 600 at least)
    // without hiding a button.
    void everyWindowFitsALaptop()
    {
        SamplePlant::Options options;
        options.users = false;
        SamplePlant::generate(dm->ZConnection(), options);
        dm->ZConnection().commit();
        const QSize screen = CmmsDialog::laptopArea();
        const QSize smallest(1024, 600);   // no window needs more to show all it has
        TMAINdlg main;
        registerAllDialogs(main);
        const QStringList names = main.dialogs().names();
        // Guards the loop below: with an empty registry it would check nothing and still pass.
        QVERIFY(names.size() >= 20);
        QStringList faults;
        for (const QString &name : names) {
            CmmsDialog *dlg = main.dialogs().dialog(name);
            // The dialogs differ in how they are filled: two need a key, the login is shown as it
            // is, the rest use prepare(). The open order with the most cost rows is taken, so 2
            // spare parts and 1 operator (3) go before 2 suppliers (2).
            if (auto *details = qobject_cast<TWODetailDlg *>(dlg))
                QVERIFY(details->prepareFor(Query(dm->ZConnection(), QStringLiteral(
                    "select first 1 w.ID_WO from WORK_ORDER w where w.STATUS = 'O' order by "
                    "(select count(*) from SPARE_PART_COST c where c.ID_WO = w.ID_WO) + "
                    "(select count(*) from OPERATOR_COST c where c.ID_WO = w.ID_WO) + "
                    "(select count(*) from SUPPLIER_COST c where c.ID_WO = w.ID_WO) desc")).scalar().toInt()));
            else if (auto *status = qobject_cast<TWOSTATUSDlg *>(dlg))
                QVERIFY(status->prepareFor(Query(dm->ZConnection(), QStringLiteral(
                    "select first 1 \"code\" from MACHINE order by ID_MCHN")).scalar().toString()));
            else if (name != QLatin1String("TLoginDlg"))
                QVERIFY2(dlg->prepare(), qPrintable(name));
            // The charts as a user first sees them: the machines' indicators, a year of failures.
            if (auto *chart = qobject_cast<IndicatorChartDlg *>(dlg)) {
                // The report dialog is prepared here so that the chart does not depend on the
                // order of the names in the loop.
                QVERIFY(main.dialogs().dialog(QStringLiteral("TReportDlg"))->prepare());
                QVERIFY(chart->fill(IndicatorChartDlg::Machines));
            } else if (auto *trend = qobject_cast<Tchartfailuredlg *>(dlg)) {
                trend->CheckBox1->setChecked(true);
                // setChecked() emits no clicked() signal, so the handler is called by hand.
                trend->CheckBox1Click();
                trend->DateFrom->setDate(Clock::today().addYears(-1));
                trend->DateTo->setDate(Clock::today());
                trend->Button1Click();
            } else if (auto *budget = qobject_cast<TBudgetDlg *>(dlg)) {
                budget->StartPicker->setDate(Clock::today().addYears(-1));
                budget->EndPicker->setDate(Clock::today());
                budget->Budget->setText(QStringLiteral("100000"));
                budget->CalcolaClick();
            } else if (auto *installed = qobject_cast<TSPP_MCHNDlg *>(dlg)) {
                installed->box(0)->setKeyAndMove(Query(dm->ZConnection(), QStringLiteral(
                    "select first 1 ID_MCHN from SPP_MCHN group by ID_MCHN order by count(*) desc")).scalar());
                installed->DBLookupComboBox1Click();
            } else if (auto *statistics = qobject_cast<TSPPstatDlg *>(dlg)) {
                statistics->DateFrom->setDate(Clock::today().addYears(-1));
                statistics->DateTo->setDate(Clock::today());
                statistics->CheckBox1->setChecked(true);
                statistics->CheckBox1Click();
                statistics->Button2Click();
            }
            dlg->show();
            // The wait lets the event loop finish showing and laying out the window before
            // anything is measured.
            QTest::qWait(20);
            const QSize opened = dlg->size();
            GuiTest::grabIfAsked(dlg, QStringLiteral("window-") + name);
            for (RecordGrid *grid : dlg->findChildren<RecordGrid *>())
                faults << columnFaults(grid, name + QLatin1Char(' ') + grid->objectName());
            if (auto *tabs = dlg->findChild<QTabWidget *>()) {
                const int was = tabs->currentIndex();
                for (int t = 0; t < tabs->count(); ++t) {
                    // The page in front was measured above, and a disabled page cannot be reached
                    // by a user.
                    if (t == was || !tabs->isTabEnabled(t))
                        continue;
                    tabs->setCurrentIndex(t);
                    QTest::qWait(10);
                    GuiTest::grabIfAsked(dlg, QStringLiteral("window-%1-%2").arg(name).arg(t));
                    for (RecordGrid *grid : tabs->widget(t)->findChildren<RecordGrid *>())
                        faults << columnFaults(grid, name + QLatin1Char(' ') + grid->objectName());
                }
                tabs->setCurrentIndex(was);
            }
            if (opened.width() > screen.width() || opened.height() > screen.height())
                faults << QStringLiteral("%1 opens at %2 x %3").arg(name).arg(opened.width()).arg(opened.height());
            // The layout's hint and the explicit minimum are joined side by side: 700 x 400 and
            // 800 x 300 give 800 x 400.
            const QSize least = dlg->minimumSizeHint().expandedTo(dlg->minimumSize());
            if (least.width() > smallest.width() || least.height() > smallest.height())
                faults << QStringLiteral("%1 cannot be smaller than %2 x %3").arg(name).arg(least.width()).arg(least.height());
            dlg->resize(least);
            QTest::qWait(20);
            for (QAbstractButton *b : dlg->findChildren<QAbstractButton *>()) {
                // Buttons on pages not in front are skipped, and so are those an item view makes
                // for itself, such as a table's corner button.
                if (!b->isVisibleTo(dlg) || qobject_cast<QAbstractItemView *>(b->parentWidget()))
                    continue;
                // A button's position is relative to its parent, so it is first converted to the
                // dialog's coordinates.
                const QRect at(b->mapTo(dlg, QPoint(0, 0)), b->size());
                if (!dlg->rect().contains(at))
                    faults << QStringLiteral("%1: \"%2\" hidden at %3 x %4").arg(name, b->text()).arg(least.width()).arg(least.height());
            }
            dlg->hide();
            // The opening size is put back because the registry keeps the dialog and may hand it
            // out again.
            dlg->resize(opened);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        // Messages raised while filling the dialogs are not judged by this test.
        messages->log.clear();
    }
};

QTEST_MAIN(TestLook)
#include "tst_look.moc"
