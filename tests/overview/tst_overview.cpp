// The read-only overviews: the machine status board with its failure details, the failure trend
// chart and the store statistics, over small plants written with plain SQL, and the statistics
// of a generated plant against a straightforward per-part computation.

#include "support/GuiTest.h"
#include "support/DeskFixture.h"
#include "support/MessageRecorder.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"

#include "analysis/ChartPrinter.h"
#include "analysis/Tchartfailuredlg.h"
#include "app/LongWork.h"
#include "app/Navigator.h"
#include "app/RecordGrid.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/SamplePlant.h"
#include "data/StoreStatistics.h"
#include "stores/TSPPstatDlg.h"
#include "workorders/TStatusDlg.h"
#include "workorders/TWOSTATUSDlg.h"

#include <QButtonGroup>
#include <QChart>
#include <QDateTimeAxis>
#include <QLegend>
#include <QValueAxis>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

// Exercises the read-only overview windows and the calculated fields under them: the status board
// with its details, the failure trend chart and the store statistics. Small helpers insert
// machines, work orders, parts and movements through the fixture's desk, a test opens the record
// set or window over them, and the results are compared with figures worked out by hand. The last
// test replaces the hand-made rows with a generated plant and recomputes its figures part by part
// and machine by machine. Each test opens its own desk in init() and closes it in cleanup();
// dialogs with a modal loop are inspected from a timer started beforehand.
struct Order {
    QString code;
    QString status;          // "O" / "C"
    QString machineStatus;   // "Y" / "H" / "N"
    QString priority;        // "H" / "M" / "L"
};
using Orders = QList<Order>;

// A statistics row as the grid shows it: empty figures stay empty.
struct Stat {
    // The figures are variants so that a missing value stays distinct from 0: a part without
    // movements has no dead stock figure, while a part that ran out has one of 0. The order
    // matters, because statistics() fills the struct by position.
    QVariant installed, dead, average, rotation, criticality;
};

QDate march(int day) { return QDate(2005, 3, day); }

} // namespace

// Lets a whole list of work orders be one column of a test table and be fetched again by QFETCH.
Q_DECLARE_METATYPE(Orders)

class TestOverview : public QObject, public DeskFixture {
    Q_OBJECT

    int op = 0;

    // The inserts end in "returning", so one call both writes the row and hands back its new key.
    // Callers that only write ignore the result.
    QVariant exec(const QString &sql, const QVariantList &params = {}) { return scalar(sql, params); }
    int machine(const QString &code, const QString &name = QString())
    {
        return exec(QStringLiteral("insert into MACHINE (\"code\", \"name\", SHIFTS) values (?, ?, 2) returning ID_MCHN"),
                    {code, name.isEmpty() ? QStringLiteral("Macchina ") + code : name})
            .toInt();
    }
    int operatorRow()
    {
        // Work orders and movements need an operator, so one is inserted on first use and then
        // shared by the test. init() sets the field back to 0, otherwise the next test would use a
        // key belonging to the previous desk.
        if (op == 0) {
            const int skill = SeedRows::skill(own(), QStringLiteral("MEC"), QStringLiteral("Meccanico"));
            op = exec(QStringLiteral("insert into OPERATOR (\"first_name\", \"second_name\", \"code\", \"hourly_cost\", "
                                     "\"extra_cost\", ID_SK) values ('Mario', 'Rossi', 'OP1', 20, 30, ?) returning ID_OP"),
                      {skill})
                     .toInt();
        }
        return op;
    }
    // The code says where the fault is: "M1" is the machine itself, "M1/A/B" a part two levels
    // below it. The board and the chart assign an order to a machine through this text, as no
    // machine key is stored here.
    int workOrder(const Order &o, const QDate &day = march(10), const QTime &time = QTime(8, 0))
    {
        return exec(QStringLiteral("insert into WORK_ORDER (ID_OP, \"code_prefix\", \"start_date\", \"start_time\", "
                                   "\"short_descr\", STATUS, MACHINE_STATUS, PRIORITY) values (?, ?, ?, ?, ?, ?, ?, ?) "
                                   "returning ID_WO"),
                    {operatorRow(), o.code, day, time, QStringLiteral("Guasto ") + o.code, o.status, o.machineStatus,
                     o.priority})
            .toInt();
    }
    int type(const QString &code)
    {
        return exec(QStringLiteral("insert into SPP_TYPE (\"code\", \"name\") values (?, ?) returning ID_SPPTP"),
                    {code, QStringLiteral("Tipo ") + code})
            .toInt();
    }
    // A reorder level left out is stored as null, meaning the part has none. That is not the same
    // as a level of 0.
    int part(const QString &code, int typeId, const QString &kind = QStringLiteral("M"), double quantity = 0,
             const QVariant &reorder = QVariant())
    {
        return exec(QStringLiteral("insert into SPARE_PART (ID_SPPTP, \"code\", \"name\", \"quantity\", \"reorder_point\", "
                                   "ELETMECC) values (?, ?, ?, ?, ?, ?) returning ID_SPP"),
                    {typeId, code, QStringLiteral("Ricambio ") + code, quantity, reorder, kind})
            .toInt();
    }
    void move(int partId, const QDate &day, const QString &kind, double quantity, double price = 0,
              const QTime &time = QTime(9, 0))
    {
        // Only a receipt, kind "A", carries a price; for other kinds null is stored whatever price
        // was passed.
        exec(QStringLiteral("insert into ADD_PICK (ID_SPP, ID_OP, \"A_date\", \"time\", QUANTITY, ADDPICK, PRICE) "
                            "values (?, ?, ?, ?, ?, ?, ?)"),
             {partId, operatorRow(), day, time, quantity, kind, kind == QLatin1String("A") ? QVariant(price) : QVariant()});
    }
    void install(const QString &table, const QString &assetColumn, int asset, int partId, double quantity,
                 const QVariant &criticality)
    {
        // Table and column names cannot be bound as parameters, so they are put into the text, and
        // the values are still bound. Callers pass fixed names from this file.
        exec(QStringLiteral("insert into %1 (ID_SPP, %2, \"quantity\", \"criticality\") values (?, ?, ?, ?)")
                 .arg(table, assetColumn),
             {partId, asset, quantity, criticality});
    }
    // The statistics of one part over a period, read through ZQuerySPPstat.
    Stat statistics(int partId, const QDate &first, const QDate &last)
    {
        // The period comes first because the figures are calculated for the period in force when
        // rows are read. The query is closed before its text changes, so a test may call this
        // again for another part.
        dm->SetStatisticsPeriod(first, last);
        RecordSet *s = dm->ZQuerySPPstat;
        s->close();
        s->setSql(QStringLiteral("select * from SPARE_PART"));
        s->open();
        // An unknown part returns five null figures, which looks like a part without movements.
        // Tests that expect nulls must therefore pass a key that exists.
        if (!s->locate(QStringLiteral("ID_SPP"), partId))
            return {};
        return {s->value(QStringLiteral("installated")), s->value(QStringLiteral("Deadstock")),
                s->value(QStringLiteral("SPPaveragestor")), s->value(QStringLiteral("SPPnumRotation")),
                s->value(QStringLiteral("criticalityMAX"))};
    }
    QStringList listedCodes()
    {
        QStringList codes;
        RecordSet *s = dm->ZQuerySPPstat;
        // A closed query counts as an empty list, which is how the filter test sees that nothing
        // was read.
        if (s->isActive())
            for (int r = 0; r < s->recordCount(); ++r)
                codes << s->value(r, QStringLiteral("code")).toString();
        // Sorted so that the comparison depends on which parts are listed and not on the order of
        // the query.
        codes.sort();
        return codes;
    }
    // A double click on a grid row as the window system delivers it.
    static void doubleClickRow(RecordGrid *grid, int row)
    {
        // Column 1 is used because the board hides column 0, and a hidden column has no area to
        // click on.
        const QRect cell = grid->visualRect(grid->model()->index(row, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Runs `check` once `dialog` is shown by its own modal loop, then closes it whatever the
    // check found.
    static void whenShown(QDialog *dialog, const std::function<void()> &check)
    {
        // Must be called before the dialog is opened, since a modal call returns only after it
        // closes. The timer then runs inside the dialog's own event loop and looks every 10 ms
        // whether the window is visible. It is a child of the dialog, so it goes away with it even
        // if the dialog never appears.
        auto *timer = new QTimer(dialog);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, dialog, [dialog, check, timer] {
            if (!dialog->isVisible())
                return;
            timer->deleteLater();
            // Stopped before the check runs: a check that processes events could otherwise let the
            // timer fire again and start a second check.
            timer->stop();
            check();
            // A failed QVERIFY inside the check returns from the check alone, so this line is
            // still reached and the modal loop ends. For the same reason callers set a flag at the
            // end of their check and test it afterwards.
            dialog->reject();
        });
        timer->start();
    }
    static QColor textColour(RecordGrid *grid, int row, int column)
    {
        // A cell for which the model gives no colour yields an invalid QColor, which does not
        // equal black. Tests that expect black therefore require the model to state it.
        return grid->model()->index(row, column).data(Qt::ForegroundRole).value<QColor>();
    }

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    void init()
    {
        openDesk();
        op = 0;
    }
    void cleanup() { closeDesk(); }

    // ---- the status board's fields -------------------------------------------------------

    void boardFigures_data()
    {
        QTest::addColumn<Orders>("orders");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("wonum");
        QTest::addColumn<int>("crit");
        const QString M1 = QStringLiteral("M1");
        QTest::newRow("no open work order") << Orders{} << "FUNZIONANTE" << 0 << 0;
        QTest::newRow("H/Y, M/H, L/Y")
            << Orders{{M1, "O", "Y", "H"}, {"M1/A", "O", "H", "M"}, {"M1/A/B", "O", "Y", "L"}} << "PARZIALMENTE" << 3 << 10;
        // A single stopped order decides the state, whatever the others say. The criticality adds
        // 6 for high, 3 for medium and 1 for low priority, so two low and one medium make 1 + 1 +
        // 3 = 5.
        QTest::newRow("one stopped among others")
            << Orders{{M1, "O", "Y", "L"}, {"M1/A", "O", "N", "L"}, {"M1/B", "O", "H", "M"}} << "NON FUNZIONANTE" << 3 << 5;
        // The closed orders are the graver ones, both by state and by priority. If they counted,
        // the row would show three orders and a stopped machine instead of one order and 3.
        QTest::newRow("closed ones not counted")
            << Orders{{M1, "C", "N", "H"}, {"M1/A", "C", "H", "H"}, {"M1/A", "O", "Y", "M"}} << "FUNZIONANTE" << 1 << 3;
        QTest::newRow("level-3 part counts") << Orders{{"M1/A/B/C", "O", "N", "H"}} << "NON FUNZIONANTE" << 1 << 6;
        // A plain prefix comparison would also take in "M10" and "M1-X". An order belongs to M1
        // only if its code is "M1" itself or begins with "M1/", which leaves one low-priority
        // order here.
        QTest::newRow("M10 and its parts are not M1's")
            << Orders{{"M10", "O", "N", "H"}, {"M10/A", "O", "H", "H"}, {"M1-X", "O", "N", "H"}, {M1, "O", "Y", "L"}}
            << "FUNZIONANTE" << 1 << 1;
    }
    void boardFigures()
    {
        QFETCH(Orders, orders);
        QFETCH(QString, status);
        QFETCH(int, wonum);
        QFETCH(int, crit);
        machine(QStringLiteral("M1"));
        machine(QStringLiteral("M10"));
        for (const Order &o : orders)
            workOrder(o);
        RecordSet *m = dm->ZQueryMMM;
        m->open();
        QVERIFY(m->locate(QStringLiteral("code"), QStringLiteral("M1")));
        QCOMPARE(m->asString(QStringLiteral("status")), status);
        QCOMPARE(m->asInt(QStringLiteral("wonum")), wonum);
        QCOMPARE(m->asInt(QStringLiteral("crit")), crit);

        // The same row calculated again on its own reads what the data hold now.
        workOrder({QStringLiteral("M1/Z"), QStringLiteral("O"), QStringLiteral("N"), QStringLiteral("H")});
        // Setting a field while editing makes the record set calculate this row again without
        // reopening the query. The order added just before is stopped and of high priority, so the
        // count rises by 1 and the criticality by 6.
        m->edit();
        m->setValue(QStringLiteral("description"), QStringLiteral("ricalcolo"));
        QCOMPARE(m->asString(QStringLiteral("status")), QStringLiteral("NON FUNZIONANTE"));
        QCOMPARE(m->asInt(QStringLiteral("wonum")), wonum + 1);
        QCOMPARE(m->asInt(QStringLiteral("crit")), crit + 6);
        // The edit served only to set off the calculation, so it is dropped and the description is
        // never written.
        m->cancel();
    }

    // The board as the user sees it: colours, closing the last open work order, no commit.
    void boardWindow()
    {
        machine(QStringLiteral("M1"), QStringLiteral("Pressa"));
        machine(QStringLiteral("M2"), QStringLiteral("Tornio"));
        machine(QStringLiteral("M3"), QStringLiteral("Fresa"));
        // This is the only order on M2. Its key is kept so that closing it later must bring the
        // machine back to working.
        const int last = workOrder({"M2/A", "O", "H", "L"});
        workOrder({"M3", "O", "N", "H"});
        TStatusDlg board;
        QVERIFY(!board.commitsAfterwards());
        QVERIFY(board.prepare());
        QVERIFY(GuiTest::showActive(&board));
        RecordGrid *grid = board.DBGrid1;
        QVERIFY(grid->isColumnHidden(0));
        QStringList titles;
        for (int c = 1; c < grid->model()->columnCount(); ++c)
            titles << grid->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"Nome Macchina", "Stato", "Guasti", "Criticità"}));
        const QColor black(Qt::black), maroon(0x80, 0, 0), red(Qt::red);
        // Expected colours follow the orders above: none for the press, a partly working one for
        // the lathe, a stopped one for the milling machine. They are looked up by name, so the
        // test does not depend on the row order.
        QHash<QString, QColor> expected{{"Pressa", black}, {"Tornio", maroon}, {"Fresa", red}};
        for (int r = 0; r < 3; ++r) {
            const QString name = grid->model()->index(r, 1).data().toString();
            for (int c = 1; c <= 4; ++c)
                QCOMPARE(textColour(grid, r, c), expected.value(name));
        }
        GuiTest::grabIfAsked(&board, QStringLiteral("status-board"));

        // Closing the last open work order of M2 turns it back at the next reading.
        exec(QStringLiteral("update WORK_ORDER set STATUS = 'C' where ID_WO = ?"), {last});
        // The update went straight to the database, so the board has to read again before it can
        // show the new state.
        QVERIFY(GuiTest::press(board.DBNavigator1, Navigator::Refresh));
        RecordSet *m = dm->ZQueryMMM;
        QVERIFY(m->locate(QStringLiteral("code"), QStringLiteral("M2")));
        QCOMPARE(m->asString(QStringLiteral("status")), QStringLiteral("FUNZIONANTE"));
        QCOMPARE(textColour(grid, m->currentRow(), 2), black);
        // The board wrote nothing and ended nothing: the uncommitted update is still ours.
        QCOMPARE(exec(QStringLiteral("select STATUS from WORK_ORDER where ID_WO = ?"), {last}).toString(),
                 QStringLiteral("C"));
        QVERIFY(messages->log.isEmpty());

        // "Andamento Guasti" opens the trend chart over the machine list, closed again after.
        Tchartfailuredlg chart;
        board.setTrendDialog(&chart);
        bool shown = false;
        // Armed before the click, because mouseClick() returns only once the chart has been closed
        // again. The machine list has to be looked at meanwhile, since closing the chart closes it
        // too.
        whenShown(&chart, [&] {
            QVERIFY(dm->ZQueryM->isActive());
            QCOMPARE(chart.MachineList->count(), 3);
            shown = true;
        });
        QTest::mouseClick(board.BitBtn1, Qt::LeftButton);
        QVERIFY(shown);
        QVERIFY(!dm->ZQueryM->isActive());
    }

    // The selected line keeps the colour of its machine's state in its text (and the board opens
    // as tall as its machines need).
    void selectedRowKeepsItsColour_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("partly working") << "Tornio" << QColor(0x80, 0, 0);
        QTest::newRow("down") << "Fresa" << QColor(Qt::red);
    }
    void selectedRowKeepsItsColour()
    {
        QFETCH(QString, name);
        QFETCH(QColor, colour);
        machine(QStringLiteral("M1"), QStringLiteral("Pressa"));
        machine(QStringLiteral("M2"), QStringLiteral("Tornio"));
        machine(QStringLiteral("M3"), QStringLiteral("Fresa"));
        workOrder({"M2/A", "O", "H", "L"});
        workOrder({"M3", "O", "N", "H"});
        TStatusDlg board;
        QVERIFY(board.prepare());
        QVERIFY(GuiTest::showActive(&board));
        RecordGrid *grid = board.DBGrid1;
        QVERIFY(dm->ZQueryMMM->locate(QStringLiteral("name"), name));
        // Gives the event loop time to move the grid's selection and repaint before the picture is
        // taken.
        QTest::qWait(20);
        const int row = dm->ZQueryMMM->currentRow();
        QVERIFY(grid->selectionModel()->isRowSelected(row, QModelIndex()));
        const QImage picture = grid->viewport()->grab().toImage();
        // Spans the visible columns 1 to 4 of the row, so text in any of them can supply the
        // pixels.
        QRect line = grid->visualRect(grid->model()->index(row, 1)).united(grid->visualRect(grid->model()->index(row, 4)));
        int like = 0;
        for (int y = line.top(); y <= line.bottom(); ++y)
            for (int x = line.left(); x <= line.right(); ++x) {
                const QColor p = picture.pixelColor(x, y);
                // Smoothed letter edges mix text and background, so a pixel counts when each
                // channel is within 40 of the colour. That still separates the two states: maroon
                // has 128 red and pure red 255, a gap of 127.
                like += qAbs(p.red() - colour.red()) < 40 && qAbs(p.green() - colour.green()) < 40
                    && qAbs(p.blue() - colour.blue()) < 40;
            }
        // A few stray pixels could resemble the colour by chance; more than 20 are needed to count
        // as text.
        QVERIFY2(like > 20, qPrintable(QString::number(like)));
        // No blank area under the last machine.
        QVERIFY(board.height() < 520);
        GuiTest::grabIfAsked(&board, QStringLiteral("status-board-selected"));
    }

    // A double click lists the machine's open work orders oldest first; moving to another one
    // shows that one's bookings.
    void detailsFollowTheCurrentWorkOrder()
    {
        machine(QStringLiteral("M1"), QStringLiteral("Pressa"));
        machine(QStringLiteral("M10"));
        // The orders are inserted out of sequence on purpose. The expected list is 5 March, then 9
        // March at 6:15, then 9 March at 7:30, so neither the keys nor the date alone would sort
        // them properly.
        const int late = workOrder({"M1/A", "O", "N", "H"}, march(9), QTime(7, 30));
        const int early = workOrder({"M1", "O", "Y", "L"}, march(5), QTime(16, 0));
        const int sameDay = workOrder({"M1/A/B", "O", "H", "M"}, march(9), QTime(6, 15));
        workOrder({"M1/A", "C", "N", "H"}, march(1));   // closed
        workOrder({"M10", "O", "N", "H"}, march(2));    // another machine
        const int typeId = type(QStringLiteral("CUS"));
        const int bearing = part(QStringLiteral("CUS-1"), typeId);
        const int sup = exec(QStringLiteral("insert into SUPPLIER (\"code\", \"name\") values ('S1', 'Officina Bianchi') "
                                            "returning ID_SUP")).toInt();
        exec(QStringLiteral("insert into OPERATOR_COST (ID_WO, ID_OP, \"hours\", \"extra_time\", COST) values (?, ?, 2, 1, 70)"),
             {early, operatorRow()});
        // The part and the supplier are booked on the latest order and the operator's hours on the
        // earliest. Each list therefore changes between empty and filled when the current order
        // changes.
        exec(QStringLiteral("insert into SPARE_PART_COST (ID_SPP, ID_WO, QUANTITY, COST) values (?, ?, 3, 30)"),
             {bearing, late});
        exec(QStringLiteral("insert into SUPPLIER_COST (ID_SUP, ID_WO, COST) values (?, ?, 150)"), {sup, late});

        TWOSTATUSDlg details;
        TStatusDlg board;
        board.setDetailsDialog(&details);
        QVERIFY(board.prepare());
        QVERIFY(GuiTest::showActive(&board));
        QVERIFY(dm->ZQueryMMM->locate(QStringLiteral("code"), QStringLiteral("M1")));
        // The details open modally: look at them from inside their own event loop.
        bool checked = false;
        // The check is registered before the double click below, which does not return until the
        // details close. It captures local variables by reference, and they stay alive because the
        // click happens in this same function.
        whenShown(&details, [&] {
            RecordSet *orders = details.openOrders();
            QCOMPARE(details.Heading->text(), QStringLiteral("Dettagli dei Guasti per la macchina: Pressa"));
            QCOMPARE(orders->recordCount(), 3);
            QCOMPARE(orders->value(0, QStringLiteral("ID_WO")).toInt(), early);
            QCOMPARE(orders->value(1, QStringLiteral("ID_WO")).toInt(), sameDay);
            QCOMPARE(orders->value(2, QStringLiteral("ID_WO")).toInt(), late);
            QCOMPARE(details.DBGrid1->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Datai rilevazione"));
            QCOMPARE(details.DBGrid1->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Ora  rilevazione"));
            // The first work order's bookings: one operator, nothing else.
            QCOMPARE(dm->ZQueryOPE_C->recordCount(), 1);
            QCOMPARE(dm->ZQueryOPE_C->asString(QStringLiteral("LookupNAME_ope")), QStringLiteral("Mario Rossi"));
            QCOMPARE(dm->ZQuerySPP_C->recordCount(), 0);
            QCOMPARE(dm->ZQuery_SUP_C->recordCount(), 0);
            QCOMPARE(details.ShortDescr->text(), QStringLiteral("Guasto M1"));
            QVERIFY(details.ShortDescr->isReadOnly());
            // Down to the last one: its part and its supplier.
            QVERIFY(GuiTest::press(details.DBNavigator1, Navigator::Last));
            QCOMPARE(dm->ZQueryOPE_C->recordCount(), 0);
            QCOMPARE(dm->ZQuerySPP_C->recordCount(), 1);
            QCOMPARE(dm->ZQuerySPP_C->asString(QStringLiteral("LookupNAME_spp")), QStringLiteral("Ricambio CUS-1"));
            QCOMPARE(dm->ZQuerySPP_C->asString(QStringLiteral("LookupNAME_type")), QStringLiteral("Tipo CUS"));
            QCOMPARE(dm->ZQuery_SUP_C->asString(QStringLiteral("LookUpname")), QStringLiteral("Officina Bianchi"));
            // The two groups number their buttons in the order of the choices, so a stopped
            // machine is button 2 and high priority is button 0. Both belong to the latest order,
            // now the current one.
            QVERIFY(details.MachineStatus->button(2)->isChecked());   // "Non funzionante"
            QVERIFY(details.Priority->button(0)->isChecked());        // "Alta"
            GuiTest::grabIfAsked(&details, QStringLiteral("status-details"));
            checked = true;
        });
        doubleClickRow(board.DBGrid1, dm->ZQueryMMM->currentRow());
        QVERIFY(checked);

        // Return on a machine without open work orders: empty lists, no message.
        QVERIFY(dm->ZQueryMMM->locate(QStringLiteral("code"), QStringLiteral("M10")));
        // The board is not refreshed after this update. The details still come up empty, so they
        // read the work orders themselves when opened instead of relying on the board's count.
        exec(QStringLiteral("update WORK_ORDER set STATUS = 'C' where \"code_prefix\" = 'M10'"));
        checked = false;
        whenShown(&details, [&] {
            QCOMPARE(details.openOrders()->recordCount(), 0);
            QCOMPARE(dm->ZQueryOPE_C->recordCount(), 0);
            QCOMPARE(dm->ZQuerySPP_C->recordCount(), 0);
            checked = true;
        });
        board.DBGrid1->setFocus();
        QTest::keyClick(board.DBGrid1, Qt::Key_Return);
        QVERIFY(checked);
        QVERIFY(messages->log.isEmpty());
    }

    // ---- the failure trend chart ---------------------------------------------------------

    void trendPoints()
    {
        machine(QStringLiteral("M1"));
        machine(QStringLiteral("M10"));
        // The first two orders fall on one day and give a single point of 2. One of them is
        // closed: the chart counts failures reported, whereas the board counts only open orders.
        workOrder({"M1/A", "O", "Y", "L"}, march(5));
        workOrder({"M1", "C", "Y", "L"}, march(5));
        workOrder({"M1/A/B", "O", "Y", "L"}, march(9));
        workOrder({"M10", "O", "Y", "L"}, march(7));      // not M1's
        workOrder({"M1", "O", "Y", "L"}, QDate(2005, 2, 28));   // before the period
        workOrder({"M1", "O", "Y", "L"}, march(31));      // on the last day

        Tchartfailuredlg chart;
        QVERIFY(!chart.commitsAfterwards());
        QVERIFY(chart.prepare());
        QVERIFY(GuiTest::showActive(&chart));
        QCOMPARE(chart.DateFrom->date(), march(31));   // first run: 31 March 2005
        QCOMPARE(chart.DateTo->value(), QDateTime(march(31), QTime(14, 44)));
        QCOMPARE(chart.MachineList->currentIndex(), -1);
        using P = QList<QPair<QDate, int>>;
        // Turns the chart's own points into pairs of day and count, so that a whole series can be
        // compared with an expected list at once.
        auto points = [&chart] {
            P list;
            for (const auto &p : chart.points())
                list.append({p.day, p.count});
            return list;
        };
        chart.DateFrom->setDate(march(1));
        chart.DateTo->setDate(march(31));

        // No machine chosen: the two zero points, the title as it was.
        chart.Chart->setTitle(QStringLiteral("prima"));
        QTest::mouseClick(chart.Button1, Qt::LeftButton);
        QCOMPARE(points(), (P{{march(1), 0}, {march(31), 0}}));
        QCOMPARE(chart.chartTitle(), QStringLiteral("prima"));

        QVERIFY(chart.chooseMachine(QStringLiteral("M1")));
        QTest::mouseClick(chart.Button1, Qt::LeftButton);
        // The series starts and ends with a zero point on the limits of the period. The last day
        // therefore appears twice, once with its own count of 1 and once to bring the line back to
        // 0.
        QCOMPARE(points(), (P{{march(1), 0}, {march(5), 2}, {march(9), 1}, {march(31), 1}, {march(31), 0}}));
        QCOMPARE(chart.chartTitle(), QStringLiteral("Grafico del numero di guasti al giorno per la macchina :M1"));
        QVERIFY(!chart.Chart->legend()->isVisible());
        QCOMPARE(chart.AxisX->format(), QStringLiteral("dd/MM/yyyy"));
        // Labels at least a week apart.
        const qint64 span = chart.AxisX->min().daysTo(chart.AxisX->max());
        // The division is between whole numbers. On a span of 30 days five labels pass, as 30 / 4
        // gives 7, and six do not, as 30 / 5 gives 6.
        QVERIFY(span / (chart.AxisX->tickCount() - 1) >= 7);
        QCoreApplication::processEvents();
        GuiTest::grabIfAsked(&chart, QStringLiteral("trend-chart"));

        // The whole plant; the machine list is disabled and keeps its choice.
        GuiTest::toggle(chart.CheckBox1);
        QVERIFY(!chart.MachineList->isEnabled());
        QTest::mouseClick(chart.Button1, Qt::LeftButton);
        // M10's order on 7 March is now included, a point that was missing while M1 alone was
        // charted.
        QCOMPARE(points(),
                 (P{{march(1), 0}, {march(5), 2}, {march(7), 1}, {march(9), 1}, {march(31), 1}, {march(31), 0}}));
        QCOMPARE(chart.chartTitle(), QStringLiteral("Grafico del numero di guasti al giorno per tutto lo stabilimento"));
        GuiTest::toggle(chart.CheckBox1);
        QVERIFY(chart.MachineList->isEnabled());
        QCOMPARE(chart.MachineList->currentText(), QStringLiteral("M1"));

        // An end before the start finds nothing: two zero points in order, no message.
        chart.DateTo->setDate(QDate(2005, 2, 1));
        QTest::mouseClick(chart.Button1, Qt::LeftButton);
        QCOMPARE(points(), (P{{QDate(2005, 2, 1), 0}, {march(1), 0}}));
        QVERIFY(messages->log.isEmpty());

        // Closing the window closes the machine list; opening again keeps the choice.
        chart.reject();
        // The list is closed together with the window, but the widgets keep their values: a second
        // prepare() must restore the machine from its name and leave the dates as they were.
        QVERIFY(!dm->ZQueryM->isActive());
        QVERIFY(chart.prepare());
        QCOMPARE(chart.MachineList->currentText(), QStringLiteral("M1"));
        QCOMPARE(chart.DateTo->date(), QDate(2005, 2, 1));
    }

    // The trend's pickers as a user types into them: reached with Tab, the whole date selected,
    // each day typed key by key over it; the chart then runs over the days typed, and its axis
    // stands on them (not a day earlier in the users' zone).
    void trendPickersTakeDatesTypedKeyByKey()
    {
        machine(QStringLiteral("M1"));
        workOrder({"M1", "O", "Y", "L"}, QDate(2026, 1, 5));
        Tchartfailuredlg chart;
        QVERIFY(chart.prepare());
        QVERIFY(GuiTest::showActive(&chart));
        // The keys go to whatever widget has the focus, so this test also fixes the tab order:
        // machine list, check box, the two dates, then the button.
        QTest::keyClick(chart.MachineList, Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);   // "Tutte le macchine"
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        for (const QString &day : {QStringLiteral("01/01/2026"), QStringLiteral("31/01/2026")}) {
            QWidget *picker = QApplication::focusWidget();
            QVERIFY(picker == chart.DateFrom || picker == chart.DateTo);
            // The focus is asked for again at each key, in case typing moves it within the picker.
            // No key clears the old date, so the first digit has to replace the selected text.
            for (const QChar key : day)
                QTest::keyClick(QApplication::focusWidget(), key.toLatin1());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(chart.DateFrom->date(), QDate(2026, 1, 1));
        QCOMPARE(chart.DateTo->date(), QDate(2026, 1, 31));
        // One Tab per picker must be enough to leave it. If a picker stopped at its day or month,
        // the focus would not have reached the button.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(chart.Button1));
        QTest::keyClick(chart.Button1, Qt::Key_Space);
        using P = QList<QPair<QDate, int>>;
        P points;
        for (const auto &p : chart.points())
            points.append({p.day, p.count});
        QCOMPARE(points, (P{{QDate(2026, 1, 1), 0}, {QDate(2026, 1, 5), 1}, {QDate(2026, 1, 31), 0}}));
        // Both ends of the axis are compared as dates, which would show a shift by one day caused
        // by a conversion between time zones.
        QCOMPARE(chart.AxisX->min().date(), QDate(2026, 1, 1));
        QCOMPARE(chart.AxisX->max().date(), QDate(2026, 1, 31));
        QVERIFY(messages->log.isEmpty());
    }

    // Every date label reads dd/MM/yyyy in full, at the window's default size and on paper, for
    // a short period and a long one; the labels stand at least a week apart.
    void trendLabelsInFull_data()
    {
        QTest::addColumn<int>("days");
        QTest::newRow("a week") << 7;
        QTest::newRow("nine weeks") << 63;
        QTest::newRow("a year") << 365;
        QTest::newRow("ten years") << 3653;
    }
    void trendLabelsInFull()
    {
        QFETCH(int, days);
        machine(QStringLiteral("M1"));
        workOrder({"M1", "O", "Y", "L"}, march(5));
        Tchartfailuredlg chart;
        QVERIFY(chart.prepare());
        QVERIFY(GuiTest::showActive(&chart));
        chart.DateFrom->setDate(march(1));
        chart.DateTo->setDate(march(1).addDays(days));
        GuiTest::toggle(chart.CheckBox1);
        QTest::mouseClick(chart.Button1, Qt::LeftButton);
        // The labels depend on the size the chart is laid out in, so the layout gets time to
        // settle before they are read.
        QTest::qWait(50);
        const QRegularExpression full(QStringLiteral("^\\d\\d/\\d\\d/\\d{4}$"));
        const QStringList labels = chart.dateLabels();
        QVERIFY2(labels.size() >= 2, qPrintable(labels.join(' ')));
        for (const QString &label : labels)
            QVERIFY2(full.match(label).hasMatch(), qPrintable(label));
        // A period shorter than a week is reckoned as 7 days. For 63 days at most ten labels pass,
        // since 63 / 9 is 7, and for one week just the two at the ends.
        QVERIFY(march(1).daysTo(march(1).addDays(qMax(days, 7))) / (chart.AxisX->tickCount() - 1) >= 7);
        if (days == 63)
            GuiTest::grabIfAsked(&chart, QStringLiteral("trend-nine-weeks"));

        // Placed after the checks on the window, so these run even where the tool is absent; only
        // the part on paper is skipped.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) not installed");
        const QString pdf = TestDatabase::scratchFolder() + QStringLiteral("/trend-labels.pdf");
        // A file left by an earlier row or run would otherwise be read as this one's output if
        // printing failed.
        QFile::remove(pdf);
        // Replaces the print dialog by a function that chooses a PDF file and confirms. It refers
        // to a local variable, so the previous dialog is put back straight after the click.
        const auto previous = ChartPrinter::setPrintDialog([&](QPrinter &printer, QWidget *) {
            printer.setOutputFileName(pdf);
            return true;
        });
        QTest::mouseClick(chart.Button2, Qt::LeftButton);
        ChartPrinter::setPrintDialog(previous);
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60000));
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        // Looser than the full pattern on purpose. A label cut to something like "01/03/2..." is
        // still found here and then fails the strict match, whereas a strict search would just
        // pass over it.
        const QRegularExpression day(QStringLiteral("\\d\\d/\\d\\d/\\S*"));
        int found = 0;
        for (auto it = day.globalMatch(printed); it.hasNext(); ++found) {
            const QString label = it.next().captured();
            QVERIFY2(full.match(label).hasMatch(), qPrintable(label));
        }
        QVERIFY2(found >= 2, qPrintable(printed));
        // Printing lays the chart out for the page; afterwards the window must show the labels it
        // had before.
        QVERIFY(chart.dateLabels() == labels);   // the window as it was
    }

    // "Stampa": the system's print dialog first; cancelled, nothing is printed; confirmed, the
    // chart goes to one landscape page and the printer keeps its orientation.
    void trendPrint()
    {
        Tchartfailuredlg chart;
        QVERIFY(chart.prepare());
        QVERIFY(GuiTest::showActive(&chart));
        GuiTest::toggle(chart.CheckBox1);
        QTest::mouseClick(chart.Button1, Qt::LeftButton);
        const QString pdf = TestDatabase::scratchFolder() + QStringLiteral("/trend.pdf");
        QFile::remove(pdf);
        bool confirm = false;
        int asked = 0;
        const auto previous = ChartPrinter::setPrintDialog([&](QPrinter &printer, QWidget *) {
            ++asked;
            printer.setOutputFileName(pdf);
            // The dialog asks for portrait while the chart is printed in landscape. The
            // orientation read at the end shows whether printing gave the shared printer its
            // setting back.
            printer.setPageOrientation(QPageLayout::Portrait);
            return confirm;
        });
        QTest::mouseClick(chart.Button2, Qt::LeftButton);
        QCOMPARE(asked, 1);
        // The dialog has already set the file name, so a missing file shows that a refusal stops
        // the printing before anything is written.
        QVERIFY(!QFile::exists(pdf));
        confirm = true;
        QTest::mouseClick(chart.Button2, Qt::LeftButton);
        ChartPrinter::setPrintDialog(previous);
        QCOMPARE(asked, 2);
        QVERIFY(QFileInfo(pdf).size() > 0);
        QCOMPARE(ChartPrinter::sharedPrinter().pageLayout().orientation(), QPageLayout::Portrait);
        QVERIFY(messages->log.isEmpty());
    }

    // ---- the store statistics: the walk ---------------------------------------------------

    void statisticsWalk_data()
    {
        QTest::addColumn<QList<QVariantList>>("movements");   // day, kind, quantity
        QTest::addColumn<QVariant>("dead");
        QTest::addColumn<QVariant>("average");
        QTest::addColumn<QVariant>("rotation");
        using M = QList<QVariantList>;
        const QVariant none;
        // 1 to 11 March, 10 days.
        QTest::newRow("worked example")
            << M{{QDate(2005, 2, 20), "A", 10.0}, {march(3), "P", 4.0}, {march(6), "A", 5.0}, {march(9), "P", 8.0}}
            << QVariant(3.0) << QVariant(7.7) << QVariant(12 / 7.7);
        // The receipt on the first day is part of the walk and not of the opening stock, so the
        // level starts at 0 and the dead stock is 0. The average is (10 x 5 + 5 x 5) / 10 = 7.5,
        // and the 5 withdrawn give a rotation of 5 / 7.5.
        QTest::newRow("first day belongs to the period")
            << M{{march(1), "A", 10.0}, {march(6), "P", 5.0}} << QVariant(0.0) << QVariant(7.5) << QVariant(5 / 7.5);
        // The withdrawal empties the store on the last day, so the level of 0 lasts no days. The
        // average stays 4 and the rotation is 4 / 4 = 1, while the dead stock is already 0.
        QTest::newRow("last day counted, closing interval 0")
            << M{{QDate(2005, 2, 1), "A", 4.0}, {march(11), "P", 4.0}} << QVariant(0.0) << QVariant(4.0) << QVariant(1.0);
        QTest::newRow("moved only before the period") << M{{QDate(2005, 2, 1), "A", 4.0}} << none << none << none;
        // The stock is 4 for five days and 6 for five, which makes 50 / 10 = 5 on average. A
        // receipt cannot lower the level, so the opening 4 remains the lowest.
        QTest::newRow("no withdrawal: opening stock is the dead stock")
            << M{{QDate(2005, 2, 1), "A", 4.0}, {march(6), "A", 2.0}} << QVariant(4.0) << QVariant(5.0) << QVariant(0.0);
        // Nothing in store all period: the average is 0, and the rotation has no value.
        QTest::newRow("average 0: no rotation") << M{{march(11), "A", 3.0}} << QVariant(0.0) << QVariant(0.0) << none;
        QTest::newRow("after the period only") << M{{march(12), "A", 3.0}} << none << none << none;
    }
    // Each figure comes from one walk over the movements. In the worked example the opening 10
    // lasts 2 days, then 6 lasts 3, 11 lasts 3 and 3 lasts 2, so the average is (20 + 18 + 33 + 6)
    // / 10 = 7.7. The lowest level, 3, is the dead stock, and the 12 withdrawn over the average
    // give the rotation.
    void statisticsWalk()
    {
        QFETCH(QList<QVariantList>, movements);
        QFETCH(QVariant, dead);
        QFETCH(QVariant, average);
        QFETCH(QVariant, rotation);
        const int p = part(QStringLiteral("P1"), type(QStringLiteral("T1")));
        part(QStringLiteral("P2"), type(QStringLiteral("T2")));
        for (const QVariantList &m : movements)
            move(p, m[0].toDate(), m[1].toString(), m[2].toDouble(), 1.0);
        const Stat s = statistics(p, march(1), march(11));
        // Two nulls are equal and a null never equals a number, so a figure of 0 cannot stand in
        // for a missing one. Numbers may differ by less than 1e-9, because the averages come from
        // divisions.
        auto same = [](const QVariant &a, const QVariant &b) {
            return a.isNull() == b.isNull() && (a.isNull() || qAbs(a.toDouble() - b.toDouble()) < 1e-9);
        };
        QVERIFY2(same(s.dead, dead), qPrintable(s.dead.toString()));
        QVERIFY2(same(s.average, average), qPrintable(s.average.toString()));
        QVERIFY2(same(s.rotation, rotation), qPrintable(s.rotation.toString()));
        QCOMPARE(s.installed.toDouble(), 0.0);   // never installed
        QCOMPARE(s.criticality.toDouble(), 0.0);
    }

    void statisticsWorkedExampleAsShown()
    {
        const int p = part(QStringLiteral("P1"), type(QStringLiteral("T1")));
        move(p, QDate(2005, 2, 20), QStringLiteral("A"), 10, 2.5);
        move(p, march(3), QStringLiteral("P"), 4);
        move(p, march(6), QStringLiteral("A"), 5, 3);
        move(p, march(9), QStringLiteral("P"), 8, 0, QTime(11, 0));
        statistics(p, march(1), march(11));
        RecordSet *s = dm->ZQuerySPPstat;
        QCOMPARE(s->displayText(QStringLiteral("SPPaveragestor")), QStringLiteral("7,7"));
        // 12 / 7.7 is 1.558441..., shown here with six significant digits and a decimal comma,
        // while the field itself keeps the full value.
        QCOMPARE(s->displayText(QStringLiteral("SPPnumRotation")), QStringLiteral("1,55844"));
        QCOMPARE(s->displayText(QStringLiteral("Deadstock")), QStringLiteral("3"));
    }

    // Movements of one day walk in the order of their time, and of their entry within a minute:
    // a receipt entered before a withdrawal of the same minute keeps the level from going down.
    void statisticsSameDayOrder()
    {
        const int p = part(QStringLiteral("P1"), type(QStringLiteral("T1")));
        move(p, QDate(2005, 2, 1), QStringLiteral("A"), 2, 1);
        // The withdrawal is entered first but happens an hour after the receipt. Walked in order
        // of entry, the level would drop to 0 and the dead stock would be wrong.
        move(p, march(5), QStringLiteral("P"), 2, 0, QTime(10, 0));
        move(p, march(5), QStringLiteral("A"), 5, 1, QTime(9, 0));
        move(p, march(6), QStringLiteral("A"), 3, 1, QTime(8, 0));
        // Both movements of 6 March carry the same time, so the order of entry decides: 5 + 3 - 4
        // never goes below 4. The other way round the level would touch 1, which is below the
        // expected 2.
        move(p, march(6), QStringLiteral("P"), 4, 0, QTime(8, 0));
        const Stat s = statistics(p, march(1), march(11));
        QCOMPARE(s.dead.toDouble(), 2.0);   // 2, +5 = 7, -2 = 5, +3 = 8, -4 = 4: never below 2
        // A day's movements take effect together for the average: 2 is held for 4 days, then 5 for
        // 1 day, then 4 for 5 days. Levels passed through within a day have no length.
        QCOMPARE(s.average.toDouble(), (4 * 2 + 1 * 5 + 5 * 4) / 10.0);
    }

    void statisticsInstalled()
    {
        const int t = type(QStringLiteral("T1"));
        const int p = part(QStringLiteral("P1"), t), q = part(QStringLiteral("P2"), t);
        const int m1 = machine(QStringLiteral("M1")), m2 = machine(QStringLiteral("M2"));
        const int lv1 = exec(QStringLiteral("insert into LEVEL1 (\"code\", \"code_prefix\", \"name\", ID_MCHN) values "
                                            "('A', 'M1/A', 'A', ?) returning ID_LV1"), {m1}).toInt();
        install(QStringLiteral("SPP_MCHN"), QStringLiteral("ID_MCHN"), m1, p, 2, 3.5);
        install(QStringLiteral("SPP_MCHN"), QStringLiteral("ID_MCHN"), m2, p, 1, QVariant());
        // Part P1 is installed on two machines and on an element below one of them. The quantities
        // add up to 2 + 1 + 4 = 7, and the criticality is the highest of the rows, also 7; the row
        // without one is left out.
        install(QStringLiteral("SPP_LV1"), QStringLiteral("ID_LV1"), lv1, p, 4, 7);
        install(QStringLiteral("SPP_LV1"), QStringLiteral("ID_LV1"), lv1, q, 1, QVariant());   // no criticality
        Stat s = statistics(p, march(1), march(11));
        QCOMPARE(s.installed.toDouble(), 7.0);
        QCOMPARE(s.criticality.toDouble(), 7.0);
        QVERIFY(s.dead.isNull());
        s = statistics(q, march(1), march(11));
        QCOMPARE(s.installed.toDouble(), 1.0);
        // Installed but without any criticality, the part shows 0 and not an empty figure. Dead
        // stock behaves differently: it is empty when nothing moved.
        QCOMPARE(s.criticality.toDouble(), 0.0);
    }

    // ---- the store statistics: the dialog --------------------------------------------------

    void statisticsFilters_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<bool>("below");
        QTest::addColumn<QString>("kind");       // "E", "M" or none
        QTest::addColumn<QString>("typeName");   // chosen before the class, or none
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<bool>("typeValue");     // the type's value shown, not 0
        // Parts: E1 (T1, E, below), E2 (T2, E), M1 (T1, M), M2 (T2, M, below), M3 (T1, M, no reorder level).
        QTest::newRow("all") << true << false << "" << "" << QStringList{"E1", "E2", "M1", "M2", "M3"} << false;
        // Below means strictly below: E1 has 2 against a level of 5 and M2 has 0 against 1. M1
        // stands exactly at its level of 3 and M3 has no level, so neither is listed.
        QTest::newRow("all below") << true << true << "" << "" << QStringList{"E1", "M2"} << false;
        // Ticking all parts overrides a type chosen earlier: M2 belongs to the other type and is
        // still listed.
        QTest::newRow("all below, type chosen first")
            << true << true << "" << "Tipo T1" << QStringList{"E1", "M2"} << false;
        QTest::newRow("electrical") << false << false << "E" << "" << QStringList{"E1", "E2"} << false;
        QTest::newRow("mechanical below") << false << true << "M" << "" << QStringList{"M2"} << false;
        QTest::newRow("class after a type: the class") << false << false << "M" << "Tipo T2"
                                                       << QStringList{"M1", "M2", "M3"} << false;
        // Only a list by type alone shows the value of the type. With the reorder filter added, as
        // in the next row, the amount goes back to 0.
        QTest::newRow("type") << false << false << "" << "Tipo T1" << QStringList{"E1", "M1", "M3"} << true;
        QTest::newRow("type below") << false << true << "" << "Tipo T1" << QStringList{"E1"} << false;
        QTest::newRow("nothing chosen: list not read") << false << false << "" << "" << QStringList{} << false;
    }
    void statisticsFilters()
    {
        QFETCH(bool, all);
        QFETCH(bool, below);
        QFETCH(QString, kind);
        QFETCH(QString, typeName);
        QFETCH(QStringList, listed);
        QFETCH(bool, typeValue);
        const int t1 = type(QStringLiteral("T1")), t2 = type(QStringLiteral("T2"));
        const int e1 = part(QStringLiteral("E1"), t1, QStringLiteral("E"), 2, 5);
        part(QStringLiteral("E2"), t2, QStringLiteral("E"), 5, 2);
        const int m1 = part(QStringLiteral("M1"), t1, QStringLiteral("M"), 3, 3);
        // The stock here is the part's own quantity, inserted directly, and need not agree with
        // the movements below. The reorder filter goes by this quantity and the values by the
        // movements.
        const int m2 = part(QStringLiteral("M2"), t2, QStringLiteral("M"), 0, 1);
        part(QStringLiteral("M3"), t1, QStringLiteral("M"), 1);
        move(e1, march(2), QStringLiteral("A"), 2, 10);     // 20
        move(m1, march(2), QStringLiteral("A"), 4, 2.5);    // 10
        move(m1, march(3), QStringLiteral("P"), 1);
        move(m2, march(2), QStringLiteral("A"), 1, 1000);   // another type

        TSPPstatDlg dlg;
        QVERIFY(!dlg.commitsAfterwards());
        QVERIFY(dlg.prepare());
        QVERIFY(GuiTest::showActive(&dlg));
        // Receipts count at quantity times price: 2 x 10, 4 x 2.5 and 1 x 1000 make 1030. The
        // withdrawal has no price, and the expected sum does not change for it.
        QCOMPARE(dlg.StoreValue->text(), StoreStatistics::formatAmount(1030));
        QVERIFY(dlg.chosenClass().isEmpty());
        dlg.DateFrom->setDate(march(1));
        dlg.DateTo->setDate(march(31));
        // The type has to be chosen before the class or the check box, because both of these
        // disable the type box.
        if (!typeName.isEmpty())
            QVERIFY(dlg.chooseType(typeName));
        if (!kind.isEmpty()) {
            GuiTest::toggle(kind == QLatin1String("E") ? dlg.Electric : dlg.Mechanical);
            QCOMPARE(dlg.chosenClass(), kind);
            QVERIFY(!dlg.TypeBox->isEnabled());
        }
        if (all) {
            GuiTest::toggle(dlg.CheckBox1);
            QVERIFY(!dlg.TypeBox->isEnabled());
            QVERIFY(!dlg.RadioGroup1->isEnabled());
            QVERIFY(dlg.chosenClass().isEmpty());
        }
        if (below)
            GuiTest::toggle(dlg.CheckBox2);
        QTest::mouseClick(dlg.Button2, Qt::LeftButton);
        QVERIFY(messages->log.isEmpty());
        QCOMPARE(listedCodes(), listed);
        // 30 is the sum of the receipts of E1 and M1, the two parts of type T1 that moved. M2's
        // 1000 belongs to T2 and would show at once if the types were mixed.
        QCOMPARE(dlg.TypeValue->text(), StoreStatistics::formatAmount(typeValue ? 30 : 0));
        QCOMPARE(dm->statisticsStart(), march(1));
        QCOMPARE(dm->statisticsEnd(), march(31));

        // Red rows: below the reorder level only.
        RecordSet *s = dm->ZQuerySPPstat;
        for (int r = 0; r < s->recordCount(); ++r) {
            const QString code = s->value(r, QStringLiteral("code")).toString();
            const bool red = code == QLatin1String("E1") || code == QLatin1String("M2");
            // Every column is checked, as the whole row takes the colour. Only equality with red
            // is tested, so other rows may have any other colour or none.
            for (int c = 0; c < dlg.DBGrid1->model()->columnCount(); ++c)
                QCOMPARE(textColour(dlg.DBGrid1, r, c) == QColor(Qt::red), red);
        }
        if (QByteArray(QTest::currentDataTag()) == "all")
            GuiTest::grabIfAsked(&dlg, QStringLiteral("statistics"));
    }

    void statisticsControls()
    {
        type(QStringLiteral("T1"));
        TSPPstatDlg dlg;
        QVERIFY(dlg.prepare());
        QVERIFY(GuiTest::showActive(&dlg));
        // First run: 22 March 2005, an equal pair is ignored without a word.
        QCOMPARE(dlg.DateFrom->value(), QDateTime(QDate(2005, 3, 22), QTime(15, 56, 22)));
        QCOMPARE(dlg.DateTo->value(), QDateTime(QDate(2005, 3, 22), QTime(15, 56, 27)));
        GuiTest::toggle(dlg.CheckBox1);
        QTest::mouseClick(dlg.Button2, Qt::LeftButton);
        QVERIFY(messages->log.isEmpty());
        QVERIFY(!dm->ZQuerySPPstat->isActive());
        // The period is stored only when it is accepted, so after the ignored click the start is
        // still the zero date the desk began with.
        QCOMPARE(dm->statisticsStart(), TDataModule1::zeroDate());

        // A last day before the first: a warning, the focus on "Dal", nothing stored.
        dlg.DateTo->setDate(QDate(2005, 3, 1));
        QTest::mouseClick(dlg.Button2, Qt::LeftButton);
        QCOMPARE(messages->log.size(), 1);
        QCOMPARE(messages->lastKind(), Messages::Warning);
        QVERIFY(messages->last().contains(QStringLiteral("precede")));
        QCOMPARE(GuiTest::focused(&dlg), dlg.DateFrom);
        QCOMPARE(dm->statisticsStart(), TDataModule1::zeroDate());

        // Unticking "Tutti i Ricambi" gives the type box back and clears the class.
        GuiTest::toggle(dlg.Electric);
        QVERIFY(dlg.Electric->isChecked() == false);   // the group is disabled while all are listed
        GuiTest::toggle(dlg.CheckBox1);
        QVERIFY(dlg.TypeBox->isEnabled());
        QVERIFY(dlg.RadioGroup1->isEnabled());
        GuiTest::toggle(dlg.Mechanical);
        QVERIFY(!dlg.TypeBox->isEnabled());
        // Ticked and unticked again while a class is chosen. The second click must both enable the
        // type box and clear the class; a class that stayed would go on blocking the type box.
        GuiTest::toggle(dlg.CheckBox1);
        GuiTest::toggle(dlg.CheckBox1);
        QVERIFY(dlg.TypeBox->isEnabled());
        QVERIFY(dlg.chosenClass().isEmpty());

        // "Calcola" with nothing chosen stores the period and the type value only.
        dlg.DateTo->setDate(QDate(2005, 3, 31));
        QTest::mouseClick(dlg.Button2, Qt::LeftButton);
        // The period is now valid and is stored although no list was asked for. The query stays
        // closed, and the value of the type is shown as 0.
        QCOMPARE(dm->statisticsStart(), QDate(2005, 3, 22));
        QVERIFY(!dm->ZQuerySPPstat->isActive());
        QCOMPARE(dlg.TypeValue->text(), StoreStatistics::formatAmount(0));
    }

    void amountFormat_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("shown");
        // Two limits apply: at most eight significant digits, and two decimals in the display.
        // 1234.567 loses only its third decimal, while 12345678.91 uses all eight digits before
        // the decimal point and becomes 12345679.00.
        QTest::newRow("cents kept") << 1234.567 << 1234.57;
        QTest::newRow("eight digits") << 123456.785 << 123456.79;
        QTest::newRow("rounded to eight digits") << 12345678.91 << 12345679.0;
        QTest::newRow("zero") << 0.0 << 0.0;
    }
    void amountFormat()
    {
        QFETCH(double, value);
        QFETCH(double, shown);
        const QLocale locale;
        // The expected text is built with the default locale, so the test checks the rounding and
        // not the currency format of one country.
        QCOMPARE(StoreStatistics::formatAmount(value), locale.toCurrencyString(shown, locale.currencySymbol(), 2));
    }

    // ---- a generated plant against the per-part method -------------------------------------

    void generatedPlantAgainstPerPart()
    {
        SamplePlant::Options options;
        options.size = SamplePlant::Small;
        // A fixed seed, so that a run is not given different random choices each time and a
        // failing part can be looked at again.
        options.seed = 7;
        options.users = false;
        const SamplePlant::Summary summary = SamplePlant::generate(dm->ZConnection(), options);
        // The period ends 20 days before the last day of the plant and starts 200 before it.
        // Movements may thus lie before, within and after it, and each kind has to be treated
        // differently.
        const QDate first = summary.lastDay.addDays(-200), last = summary.lastDay.addDays(-20);
        dm->SetStatisticsPeriod(first, last);
        RecordSet *s = dm->ZQuerySPPstat;
        s->setSql(QStringLiteral("select * from SPARE_PART"));
        s->open();
        // The comparisons below sit in a loop, which would pass without checking anything on an
        // empty plant. The counts of moved parts and open orders further down serve the same
        // purpose.
        QVERIFY(s->recordCount() > 50);
        int moved = 0;
        Connection &c = dm->ZConnection();
        for (int r = 0; r < s->recordCount(); ++r) {
            const int id = s->value(r, QStringLiteral("ID_SPP")).toInt();
            // Installed rows, four statements.
            double installed = 0, highest = 0;
            for (const QString &table : {"SPP_MCHN", "SPP_LV1", "SPP_LV2", "SPP_LV3"}) {
                Query q(c, QStringLiteral("select \"quantity\", \"criticality\" from %1 where ID_SPP = ?").arg(table));
                q.bind(0, id).exec();
                while (q.next()) {
                    installed += q.value(0).toDouble();
                    // A missing criticality is skipped, so a part with none ends at 0, the same
                    // figure the statistics must show.
                    if (!q.value(1).isNull())
                        highest = qMax(highest, q.value(1).toDouble());
                }
            }
            // Movements before the period, then within it, walked as the store keeper would.
            double opening = 0;
            Query before(c, QStringLiteral("select QUANTITY, ADDPICK from ADD_PICK where ID_SPP = ? and \"A_date\" < ?"));
            before.bind(0, id).bind(1, first).exec();
            while (before.next()) {
                // The opening stock is the sum of all earlier movements, receipts added and
                // withdrawals taken away. Any other kind changes nothing, here and in the walk
                // below.
                if (before.value(1).toString() == QLatin1String("A"))
                    opening += before.value(0).toDouble();
                else if (before.value(1).toString() == QLatin1String("P"))
                    opening -= before.value(0).toDouble();
            }
            Query within(c, QStringLiteral("select \"A_date\", QUANTITY, ADDPICK from ADD_PICK where ID_SPP = ? and "
                                           "\"A_date\" between ? and ? order by \"A_date\", \"time\", ID_ADDPCK"));
            // Both limits are included, matching the first and last day of the period. The key as
            // last sort column settles movements with the same day and time by order of entry.
            within.bind(0, id).bind(1, first).bind(2, last).exec();
            // The lowest level starts at the opening stock, so a part without withdrawals keeps
            // that as its dead stock.
            double level = opening, lowest = opening, stockDays = 0, out = 0;
            QDate previous = first;
            bool any = false;
            while (within.next()) {
                any = true;
                const QDate d = within.value(0).toDate();
                const double q = within.value(1).toDouble();
                // The days since the previous movement are weighted with the level held until now,
                // so this must come before the level changes. Several movements on one day add 0
                // days each.
                stockDays += previous.daysTo(d) * level;
                if (within.value(2).toString() == QLatin1String("P")) {
                    out += q;
                    level -= q;
                    lowest = qMin(lowest, level);
                } else if (within.value(2).toString() == QLatin1String("A")) {
                    level += q;
                }
                previous = d;
            }
            // The tolerance grows with the expected figure and is never smaller than 1e-9, because
            // long sums in two different orders may round differently. A null fails, even when 0
            // is expected.
            auto near = [](const QVariant &v, double expected) {
                return !v.isNull() && qAbs(v.toDouble() - expected) <= 1e-9 * qMax(1.0, qAbs(expected));
            };
            const QString where = QStringLiteral("part %1").arg(id);
            QVERIFY2(near(s->value(r, QStringLiteral("installated")), installed), qPrintable(where));
            QVERIFY2(near(s->value(r, QStringLiteral("criticalityMAX")), highest), qPrintable(where));
            // Without a movement in the period the two stock figures must be empty, even if there
            // was an opening stock. The installed figures above have been checked already.
            if (!any) {
                QVERIFY2(s->value(r, QStringLiteral("Deadstock")).isNull(), qPrintable(where));
                QVERIFY2(s->value(r, QStringLiteral("SPPaveragestor")).isNull(), qPrintable(where));
                continue;
            }
            ++moved;
            // The level after the last movement lasts until the end of the period. Without this
            // stretch the average would be too low for parts that stopped moving early.
            stockDays += previous.daysTo(last) * level;
            const double average = stockDays / first.daysTo(last);
            QVERIFY2(near(s->value(r, QStringLiteral("Deadstock")), lowest), qPrintable(where));
            QVERIFY2(near(s->value(r, QStringLiteral("SPPaveragestor")), average), qPrintable(where));
            // An average of 0 leaves nothing to divide by, so the rotation is not compared for
            // such a part.
            if (average != 0)
                QVERIFY2(near(s->value(r, QStringLiteral("SPPnumRotation")), out / average), qPrintable(where));
        }
        QVERIFY(moved > 10);

        // The board on the same plant against one statement per machine.
        RecordSet *m = dm->ZQueryMMM;
        m->open();
        int open = 0;
        for (int r = 0; r < m->recordCount(); ++r) {
            const QString code = m->value(r, QStringLiteral("code")).toString();
            Query q(c, QStringLiteral("select count(*), sum(case PRIORITY when 'H' then 6 when 'M' then 3 when 'L' then 1 "
                                      "else 0 end) from WORK_ORDER where STATUS = 'O' and (\"code_prefix\" = ? or "
                                      "\"code_prefix\" starting with ?)"));
            // The slash is added to the prefix so that M1 does not collect the orders of M10; the
            // machine's own code is matched separately.
            q.bind(0, code).bind(1, code + QLatin1Char('/')).exec();
            QVERIFY(q.next());
            QCOMPARE(m->value(r, QStringLiteral("wonum")).toInt(), q.value(0).toInt());
            // For a machine without open orders the sum over no rows is null, which toInt() turns
            // into the 0 the board shows.
            QCOMPARE(m->value(r, QStringLiteral("crit")).toInt(), q.value(1).toInt());
            open += q.value(0).toInt();
        }
        QVERIFY(open > 0);
    }
};

// The tests open real windows, so they need the main function that creates a GUI application.
QTEST_MAIN(TestOverview)
#include "tst_overview.moc"
