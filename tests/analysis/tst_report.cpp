// The machine report and its charts driven as a user drives them: the period, "Calcola", the
// linked lists and the chart buttons, the charts filled from each list, and printing to a PDF
// file through a replaced print dialog.

#include "support/GuiTest.h"
#include "support/DeskFixture.h"
#include "support/MessageRecorder.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"

#include "analysis/ChartPrinter.h"
#include "analysis/TChartmoneydlg.h"
#include "analysis/TCharttimedlg.h"
#include "analysis/TReportDlg.h"
#include "app/LongWork.h"
#include "app/Navigator.h"
#include "app/RecordGrid.h"
#include "data/Connection.h"
#include "data/DataModule.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGraphicsTextItem>
#include <QLegend>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QtTest>
#include <QSignalSpy>
#include <memory>

namespace {

// Runs one insert written with a "returning" clause and gives back the first returned column, the
// new row's key. The values are bound by parameter name, so their order in the list need not match
// the SQL. Callers keep the key to hang child rows on it.
QVariant insertReturning(Connection &c, const QString &sql, const QList<QPair<QString, QVariant>> &values = {})
{
    Query q(c, sql);
    for (const auto &v : values)
        q.bind(v.first, v.second);
    q.exec();
    return q.value(0);
}

// The colour of a series: the middle of its bars' gradient.
QColor colourOf(const QBarSet *set)
{
    // A brush with a plain colour has no gradient and gives a null pointer, so its own colour is
    // the answer then.
    const QGradient *g = set->brush().gradient();
    if (!g)
        return set->brush().color();
    // Stops are pairs of position and colour. The position is a floating point number, hence the
    // fuzzy comparison with 0.5 in place of ==.
    for (const auto &stop : g->stops())
        if (qFuzzyCompare(stop.first, 0.5))
            return stop.second;
    // A gradient without a middle stop yields an invalid colour, which equals none of the colours
    // the tests expect, so the comparison fails there instead of passing by accident.
    return QColor();
}

// Drops the mnemonic marks of a button text, so a test can compare the words without caring which
// letter is the shortcut. The argument is taken by value because remove() changes the string in
// place.
QString plainText(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// The text of a PDF, pages separated by form feeds; empty when pdftotext is missing or fails.
QString pdfText(const QString &path)
{
    // The process is local: should the wait below time out, its destructor ends the program that
    // is still running.
    QProcess p;
    // The final "-" sends the text to standard output instead of a file, and "-layout" keeps words
    // of one printed row on one line. UTF-8 is asked for because the texts looked for contain "€",
    // "°" and dashes, and the result is decoded as UTF-8.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path,
                                          QStringLiteral("-")});
    // waitForFinished() is also false when the program could not be started, so a missing tool, a
    // time-out of 60 seconds and a non-zero exit code end in the same empty string.
    return p.waitForFinished(60000) && p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

} // namespace

// Each test gets a fresh desk, two chart dialogs and a report dialog wired to them, made in init()
// and taken down in cleanup(). Tests first insert assets and work orders, then set a period, then
// call prepare() or press Refresh so that the lists read those rows, and then look at lists,
// buttons, charts or printed text. Qt Test runs all of them on one object, so whatever a field
// holds would last into the next test if init() did not reset it.
class TestReport : public QObject, public DeskFixture {
    Q_OBJECT

    std::unique_ptr<TCharttimedlg> timeChart;
    std::unique_ptr<TChartmoneydlg> moneyChart;
    // Built with raw pointers to the two charts, so it must go before them. Being declared after
    // them, it is also destroyed first if the object goes without cleanup().
    std::unique_ptr<TReportDlg> report;
    // Keys of the inserted assets by full code, such as "M1/A/P". addAsset() writes it and looks
    // up the parent's key in it.
    QHash<QString, QVariant> ids;
    QVariant op;

    // Asked anew at each use, since dm belongs to the desk that is opened and closed around every
    // test.
    Connection &db() { return dm->ZConnection(); }

    // Adds a machine or a part, the level being the number of slashes in the code. "M1" goes to
    // MACHINE, while "M1/A/P" has three pieces, so level 2: it goes to LEVEL2 with "code" P,
    // "code_prefix" M1/A/P and the key of "M1/A" in ID_LV1. Level 1 refers to ID_MCHN instead. The
    // parent must have been added before, as its key comes from ids. The shifts are stored for
    // machines alone; for parts the argument has no effect.
    QVariant addAsset(const QString &fullCode, const QString &name, int shifts = 1)
    {
        const QStringList parts = fullCode.split('/');
        const int level = parts.size() - 1;
        // In the statement for parts, "%1" stands twice, in the table name and in the returned
        // key; the first arg() fills both, and the second puts the parent's key column in "%2".
        QVariant id;
        if (level == 0)
            id = insertReturning(db(), "insert into MACHINE (\"code\", \"name\", SHIFTS) values (:C, :N, :S) returning ID_MCHN",
                                 {{"C", fullCode}, {"N", name}, {"S", shifts}});
        else
            id = insertReturning(db(),
                                 QString("insert into LEVEL%1 (\"code\", \"code_prefix\", \"name\", %2) values (:C, :P, :N, :U) "
                                         "returning ID_LV%1")
                                     .arg(level)
                                     .arg(level == 1 ? "ID_MCHN" : QString("ID_LV%1").arg(level - 1)),
                                 {{"C", parts.last()}, {"P", fullCode}, {"N", name}, {"U", ids.value(parts.mid(0, level).join('/'))}});
        // Recorded under the full code, not the last piece, because "M1/A" and "M2/A" share the
        // piece "A".
        ids[fullCode] = id;
        return id;
    }

    // Adds a work order for the asset with this full code. One cost fills three columns in the
    // ratio 1:2:3, so a test can tell them apart and the total is six times the cost: 5 gives
    // SUPCOST 5, OPECOST 10, SPPCOST 15, together 30. The default times make a repair of two
    // hours.
    void addWorkOrder(const QString &code, const QDate &day, const QString &status, double cost = 0,
                      const QTime &start = QTime(8, 0), const QTime &end = QTime(10, 0))
    {
        // The skill and the operator are made with the first work order of a test and shared by
        // the later ones; init() empties op so that the next test inserts its own.
        if (!op.isValid()) {
            const QVariant sk = SeedRows::skill(db(), QStringLiteral("MEC"), QStringLiteral("MECCANICO"));
            op = insertReturning(db(), "insert into OPERATOR (\"first_name\", \"code\", ID_SK) values ('MARIO', 'OP1', :SK) returning ID_OP",
                                 {{"SK", sk}});
        }
        const QVariant id = insertReturning(
            db(),
            "insert into WORK_ORDER (ID_OP, \"code_prefix\", \"start_date\", \"start_time\", \"short_descr\", SUPCOST, OPECOST, "
            "SPPCOST, STATUS, MACHINE_STATUS, PRIORITY) values (:OP, :P, :D, :T, 'GUASTO', :C, :C2, :C3, :ST, 'N', 'M') "
            "returning ID_WO",
            {{"OP", op}, {"P", code}, {"D", day}, {"T", start}, {"C", cost}, {"C2", cost * 2}, {"C3", cost * 3}, {"ST", status}});
        // Status "C" gets a closure row, which carries the end of the repair. It ends on the day
        // it began, so end has to be later than start. An order with another status has no end and
        // adds no repair time.
        if (status == "C") {
            Query q(db(), "insert into WO_CLOSURE (ID_WO, \"end_date\", \"end_time\", \"result\") values (:ID, :D, :T, 'OK')");
            q.bind("ID", id).bind("D", day).bind("T", end).exec();
        }
    }

    // M1 with parts on three levels, M2 with one level-1 part, M3 with none.
    void plant()
    {
        // The shifts differ, 2, 1 and 3, so that a chart of working hours shows three different
        // capacities. Parents come before their parts, as addAsset() needs.
        addAsset("M1", "PRESSA", 2);
        addAsset("M1/A", "GRUPPO IDRAULICO");
        addAsset("M1/B", "QUADRO ELETTRICO");
        addAsset("M1/A/P", "POMPA");
        addAsset("M1/A/P/V", "VALVOLA");
        addAsset("M2", "TORNIO", 1);
        addAsset("M2/A", "MANDRINO");
        addAsset("M3", "FRESA", 3);
        // Costs 10 on the machine itself and 5 on its pump: M1 must sum to 15 * 6 = 90, while its
        // part A sees the pump's order alone, 5 * 6 = 30.
        addWorkOrder("M1", QDate(2005, 1, 10), "C", 10);
        addWorkOrder("M1/A/P", QDate(2005, 1, 12), "C", 5);
        // Left open and without cost: it counts as a failure for the MTBF, but gives no repair
        // time and no money.
        addWorkOrder("M2/A", QDate(2005, 1, 20), "O");
        // Falls on the last day of the period the tests use, to show that the end date is
        // included, and lasts 1.5 hours so that its MTTR differs from the others' 2.
        addWorkOrder("M3", QDate(2005, 1, 31), "C", 100, QTime(22, 0), QTime(23, 30));
    }

    // The state of the buttons in the order chartButtons() gives them: a time and a money button
    // for the machines, then such a pair for each of the three levels.
    QList<bool> enabled() const
    {
        QList<bool> e;
        for (QPushButton *b : report->chartButtons())
            e << b->isEnabled();
        return e;
    }

private slots:
    // Runs once, before the first init(), so the environment is ready when the first desk opens.
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    void init()
    {
        // The desk is opened before the dialogs are built and closed after they are gone; the
        // charts come before the report, whose constructor takes their addresses.
        openDesk();
        timeChart = std::make_unique<TCharttimedlg>();
        moneyChart = std::make_unique<TChartmoneydlg>();
        report = std::make_unique<TReportDlg>(timeChart.get(), moneyChart.get());
        // Keys left from an earlier test must not serve as parents in this one.
        ids.clear();
        op = QVariant();
    }
    void cleanup()
    {
        // The replaced dialogs capture local variables of the test by reference, such as the PDF
        // path. Those end with the test function, so the replacement has to be removed before
        // anything could call it again. cleanup() also runs after a failed or skipped test.
        ChartPrinter::setPrintDialog({});
        // Reverse of init(): the report holds pointers to the charts, so it goes first, and the
        // desk closes last.
        report.reset();
        moneyChart.reset();
        timeChart.reset();
        closeDesk();
    }

    void firstOpening()
    {
        QCOMPARE(report->windowTitle(), QString("Statistiche Macchine"));
        QCOMPARE(report->DateTimePicker1->date(), QDate(2005, 3, 16));
        QCOMPARE(report->DateTimePicker2->date(), QDate(2005, 3, 16));
        QCOMPARE(report->Edit1->text(), QString("0"));
        // Compared without the mnemonic mark, unlike the chart buttons below, whose "&" is part of
        // the expected text.
        QCOMPARE(plainText(report->Button1->text()), QString("Calcola"));
        QCOMPARE(report->Button2->text(), QString("&Indic."));
        QStringList texts;
        for (QPushButton *b : report->chartButtons())
            texts << b->text();
        // Four pairs, one for each list; the very first button alone has a shortcut letter.
        QCOMPARE(texts, QStringList({"&Indic.", "$$$", "Indic.", "$$$", "Indic.", "$$$", "Indic.", "$$$"}));

        // Compared exactly, leading blanks included. Two lists differ from these titles: the third
        // has one more blank before MTTR, and the fourth says plain "MTBF". The loop patches the
        // expected list for them.
        const QStringList common = {"Codice", "Nome", " MTBF (ore)", " MTTR (ore)", "DISPONIBILITA'", "Totale",
                                    "Costo Fornitori EST.", "Costo Operatori", "Costo Ricambi"};
        RecordGrid *grids[] = {report->DBGrid1, report->DBGrid2, report->DBGrid3, report->DBGrid4};
        for (int level = 0; level < 4; ++level) {
            QStringList expected = common;
            if (level == 2)
                expected[3] = "  MTTR (ore)";
            if (level == 3)
                expected[2] = "MTBF";
            QStringList titles;
            for (const auto &c : grids[level]->recordModel()->columns())
                titles << c.title;
            QCOMPARE(titles, expected);
        }
        QCOMPARE(report->DBNavigator1->visibleButtons(),
                 Navigator::Buttons({Navigator::First, Navigator::Prior, Navigator::Next, Navigator::Last, Navigator::Refresh}));
        // The third navigator has a Cancel button that the first lacks.
        QCOMPARE(report->DBNavigator3->visibleButtons(),
                 Navigator::Buttons({Navigator::First, Navigator::Prior, Navigator::Next, Navigator::Last,
                                     Navigator::Cancel, Navigator::Refresh}));

        // Before any "Calcola": the zero period everywhere.
        plant();
        // The plant has closed orders with costs, so the zeros below come from the missing period
        // and not from missing data. Availability is 100 because no repair time is counted.
        QVERIFY(report->prepare());
        RecordSet *m = dm->ZQuery_Machine;
        for (m->first(); !m->eof(); m->next()) {
            QCOMPARE(m->asDouble("MTBF"), 0.0);
            QCOMPARE(m->asDouble("MTTR"), 0.0);
            QCOMPARE(m->asDouble("AVAIBILITY"), 100.0);
            QCOMPARE(m->asDouble("TOTALCOST"), 0.0);
        }
    }

    // The rows also fix the order of the checks, by having two things wrong at once: empty hours
    // are reported before the dates, and wrong dates before hours that are not a whole number. Two
    // blanks do not count as empty; they get the whole number message.
    void calcola_data()
    {
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("message");   // empty: none
        // Whether the dates reach the data module. Where it is false, the module must still hold
        // zeroDate() at both ends.
        QTest::addColumn<bool>("periodSet");
        const QDate jan1(2005, 1, 1), jan31(2005, 1, 31);
        const QString noHours = "Inserisci le ore di lavoro per la macchina selezionata!";
        const QString badOrder = "Inserisci La data dell'inizio inferiore a quella di fine";
        const QString notWhole = "Le ore di lavoro devono essere un numero intero (ad esempio 8).";
        QTest::newRow("in order") << "8" << jan1 << jan31 << "" << true;
        QTest::newRow("empty hours, dates wrong") << "" << jan31 << jan1 << noHours << false;
        // Equal dates are a case of their own: no message appears, yet the period is not set.
        QTest::newRow("same day") << "8" << jan1 << jan1 << "" << false;
        QTest::newRow("end before start") << "8" << jan31 << jan1 << badOrder << false;
        QTest::newRow("text in hours") << "otto" << jan1 << jan31 << notWhole << false;
        // Neither the decimal comma nor, in the next row, the thousands point is accepted: "1.000"
        // is refused, not read as 1 or 1000.
        QTest::newRow("decimal hours") << "7,5" << jan1 << jan31 << notWhole << false;
        QTest::newRow("thousands") << "1.000" << jan1 << jan31 << notWhole << false;
        // Ten digits, beyond the 2147483647 a 32-bit int can hold; it gets the same message as
        // text.
        QTest::newRow("too big") << "9999999999" << jan1 << jan31 << notWhole << false;
        QTest::newRow("blank only") << "  " << jan1 << jan31 << notWhole << false;
        QTest::newRow("not a number, dates wrong") << "otto" << jan31 << jan1 << badOrder << false;
    }
    void calcola()
    {
        QFETCH(QString, hours);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QString, message);
        QFETCH(bool, periodSet);
        // The window must be active, because QApplication::focusWidget() below finds a widget only
        // in the active window.
        QVERIFY(GuiTest::showActive(report.get()));
        report->DateTimePicker1->setDate(start);
        report->DateTimePicker2->setDate(end);
        GuiTest::retype(report->Edit1, hours);
        QTest::mouseClick(report->Button1, Qt::LeftButton);
        // An empty expected text stands for no message at all.
        QCOMPARE(messages->last(), message);
        QCOMPARE(dm->indicatorStart(), periodSet ? start : TDataModule1::zeroDate());
        QCOMPARE(dm->indicatorEnd(), periodSet ? end : TDataModule1::zeroDate());
        // Picks the rows with the whole number message; the two other messages begin with
        // "Inserisci". For these rows the cursor must be back in the hours field, ready for a
        // correction.
        if (message.startsWith("Le ore"))
            QCOMPARE(QApplication::focusWidget(), report->Edit1);
    }

    // "Calcola" stores the period and leaves the rows already read as they are; it takes a Refresh
    // to compute them for the new dates. The hours field keeps its opening "0" here, which passes
    // the check.
    void calcolaReadsNothingAgain()
    {
        plant();
        QVERIFY(GuiTest::showActive(report.get()));
        // Reads the lists while the period is still the zero one, which gives the old figures the
        // test needs.
        QVERIFY(report->prepare());
        report->DateTimePicker1->setDate(QDate(2005, 1, 1));
        report->DateTimePicker2->setDate(QDate(2005, 1, 31));
        QTest::mouseClick(report->Button1, Qt::LeftButton);
        RecordSet *m = dm->ZQuery_Machine;
        QVERIFY(m->locate("code", "M1"));
        QCOMPARE(m->asDouble("TOTALCOST"), 0.0);   // read before the period was set
        // Refresh reads the machines again and must stay on the current row, as the next line
        // checks; the figures below are then M1's.
        QVERIFY(GuiTest::press(report->DBNavigator1, Navigator::Refresh));
        QCOMPARE(m->asString("code"), QString("M1"));
        // 30 days, 2 shifts, two work orders (its own and its pump's), repairs of 2 hours.
        QCOMPARE(m->asDouble("MTBF"), 30 * 5 / 7.0 * 8 * 2 / 2);
        QCOMPARE(m->asDouble("MTTR"), 2.0);
        // Orders of 10 and 5, each counted six times over its three cost columns: 90.
        QCOMPARE(m->asDouble("TOTALCOST"), 15 * 6.0);
        // The level lists read again on the way show the period too.
        QCOMPARE(dm->ZQuery_LEVEL1->asString("code"), QString("A"));
        // The pump's order alone, 5 * 3: a part collects the orders below it, not those of its
        // machine.
        QCOMPARE(dm->ZQuery_LEVEL1->asDouble("SPPCOST"), 15.0);
        // One order under A, so the 342.86 hours are not divided further. The two shifts are those
        // of the machine, as parts have none.
        QCOMPARE(dm->ZQuery_LEVEL1->asDouble("MTBF"), 30 * 5 / 7.0 * 8 * 2);
        // The 31st counts.
        QVERIFY(m->locate("code", "M3"));
        // From 22:00 to 23:30.
        QCOMPARE(m->asDouble("MTTR"), 1.5);
    }

    void chartButtonsFollowTheMachine()
    {
        QVERIFY(GuiTest::showActive(report.get()));
        QVERIFY(report->prepare());   // no machines at all
        // Parentheses matter: they make a list of eight equal values, whereas braces would list
        // the elements themselves.
        QCOMPARE(enabled(), QList<bool>(8, false));
        // With no current machine, the level lists below are not even opened.
        QVERIFY(!dm->ZQuery_LEVEL1->isActive());

        plant();
        // The rows were added behind the lists' back, so they have to be read again.
        QVERIFY(report->prepare());
        RecordSet *m = dm->ZQuery_Machine;
        QVERIFY(m->locate("code", "M1"));
        QCOMPARE(enabled(), QList<bool>(8, true));
        // The lists are linked by their current rows, first row by first row: M1, A, P and then
        // the valve, without any click.
        QCOMPARE(dm->ZQuery_LEVEL3->asString("code_prefix"), QString("M1/A/P/V"));

        // selectRow() counts from the grid's rows, so the one after the current M1 is M2.
        QVERIFY(report->DBGrid1->selectRow(m->currentRow() + 1));   // M2: one part, nothing below it
        QCOMPARE(m->asString("code"), QString("M2"));
        // The machine pair and the level 1 pair are on; M2/A has no parts, so the pairs of levels
        // 2 and 3 are off.
        QCOMPARE(enabled(), QList<bool>({true, true, true, true, false, false, false, false}));
        QVERIFY(!dm->ZQuery_LEVEL3->isActive());
        QCOMPARE(dm->ZQuery_LEVEL1->asString("code"), QString("A"));

        // Moves by the navigator this time, so both ways of changing the machine are seen to
        // update the buttons.
        QVERIFY(GuiTest::press(report->DBNavigator1, Navigator::Last));   // M3: no parts
        QCOMPARE(m->asString("code"), QString("M3"));
        QCOMPARE(enabled(), QList<bool>({true, true, false, false, false, false, false, false}));
        // An open but empty list and a closed one are both accepted for level 1; the level below
        // must be closed.
        QVERIFY(!dm->ZQuery_LEVEL1->isActive() || dm->ZQuery_LEVEL1->isEmpty());
        QVERIFY(!dm->ZQuery_LEVEL2->isActive());

        // Moving in a level list follows below it and leaves the buttons alone.
        QVERIFY(GuiTest::press(report->DBNavigator1, Navigator::First));
        // Going back must switch on again what M2 and M3 had switched off.
        QCOMPARE(enabled(), QList<bool>(8, true));
        QVERIFY(GuiTest::press(report->DBNavigator2, Navigator::Last));   // M1/B: nothing below
        // Level 2 was read for M1/B and is empty, so it has no current row for level 3 to follow.
        // The buttons stay on all the same, since they depend on the machine and not on the part
        // selected.
        QVERIFY(!dm->ZQuery_LEVEL3->isActive());
        QVERIFY(dm->ZQuery_LEVEL2->isEmpty());
        QCOMPARE(enabled(), QList<bool>(8, true));
    }

    void timeChartOfTheMachines()
    {
        plant();
        // Set directly in the data module and before prepare(), so the first reading already has
        // the period and no Refresh is needed.
        dm->SetIndicatorPeriod(QDate(2005, 1, 1), QDate(2005, 1, 31));
        QVERIFY(report->prepare());
        QVERIFY(timeChart->fill(IndicatorChartDlg::Machines));
        QCOMPARE(timeChart->windowTitle(), QString("Grafici"));
        QCOMPARE(timeChart->chartTitle(), QString("Macchine"));
        QCOMPARE(timeChart->labels(), QStringList({"PRESSA", "TORNIO", "FRESA"}));
        // Working hours of one shift over the period: 150 / 7 * 8 = 171.43.
        const double h = 30 * 5 / 7.0 * 8;
        // Hours times shifts over the number of orders: PRESSA 2 / 2, TORNIO 1 / 1, FRESA 3 / 1,
        // so 171.43, 171.43 and 514.29.
        QCOMPARE(timeChart->values(0), QList<double>({h * 2 / 2, h / 1, h * 3 / 1}));
        // TORNIO has 0 because its one order is still open; for the same reason its availability
        // is 100 below.
        QCOMPARE(timeChart->values(1), QList<double>({2.0, 0.0, 1.5}));
        QCOMPARE(timeChart->values(2)[1], 100.0);
        QCOMPARE(timeChart->barSet(0)->label(), QString("MTBF (Ore)"));
        QCOMPARE(timeChart->barSet(1)->label(), QString("MTTR (Ore)"));
        QCOMPARE(timeChart->barSet(2)->label(), QString("Disponibilità (%)"));
        QCOMPARE(colourOf(timeChart->barSet(0)), QColor(Qt::red));
        QCOMPARE(colourOf(timeChart->barSet(1)), QColor(Qt::blue));
        QCOMPARE(colourOf(timeChart->barSet(2)), QColor(255, 255, 128));
        // Percentages have an axis of their own, as on the hours' axis 100 would be lost beside
        // 514. It ends at 110, so a full bar stops short of the top.
        QVERIFY(timeChart->rightAxis());
        QCOMPARE(timeChart->rightAxis()->min(), 0.0);
        QCOMPARE(timeChart->rightAxis()->max(), 110.0);
        QCOMPARE(timeChart->rightAxis()->titleText(), QString("%"));
        QCOMPARE(timeChart->valueAxis()->titleText(), QString("Ore"));
        QVERIFY(timeChart->valueAxis()->max() > h * 3);   // room for the marks above the bars
        // The texts must stand upright; qAbs() accepts a turn in either direction.
        QCOMPARE(qAbs(timeChart->categoryAxis()->labelsAngle()), 90);
        QCOMPARE(qAbs(timeChart->valueAxis()->labelsAngle()), 90);
        QCOMPARE(timeChart->chart()->legend()->alignment(), Qt::AlignBottom);

        // The walk leaves the machine list on its last row and the level lists below it.
        QCOMPARE(dm->ZQuery_Machine->asString("code"), QString("M3"));
        // The buttons follow the row the walk ended on: M3 has no parts, so this one is off.
        QCOMPARE(report->Button4->isEnabled(), false);

        // A second fill replaces the first.
        QVERIFY(timeChart->fill(IndicatorChartDlg::Machines));
        // Three values and not six: the old bars are dropped before the new ones go in.
        QCOMPARE(timeChart->values(0).size(), 3);
    }

    void moneyChartOfALevel()
    {
        plant();
        dm->SetIndicatorPeriod(QDate(2005, 1, 1), QDate(2005, 1, 31));
        QVERIFY(report->prepare());
        // A level chart shows the list as currently linked, so the machine has to be chosen first.
        QVERIFY(dm->ZQuery_Machine->locate("code", "M1"));
        QVERIFY(moneyChart->fill(IndicatorChartDlg::Level1));
        QCOMPARE(moneyChart->chartTitle(), QString("Primo Livello funzionale della macchina  :M1"));
        QCOMPARE(moneyChart->labels(), QStringList({"GRUPPO IDRAULICO", "QUADRO ELETTRICO"}));
        // The pump's order of 5, split 15, 10, 5 and summed to 30, under the part A that contains
        // it. B has no orders but keeps its place with zeros. The order on M1 itself, of 10,
        // belongs to no part and is missing here.
        QCOMPARE(moneyChart->values(0), QList<double>({15.0, 0.0}));   // spare parts
        QCOMPARE(moneyChart->values(1), QList<double>({10.0, 0.0}));   // internal labour
        QCOMPARE(moneyChart->values(2), QList<double>({5.0, 0.0}));    // external labour
        QCOMPARE(moneyChart->values(3), QList<double>({30.0, 0.0}));   // total
        QStringList legend;
        for (int i = 0; i < 4; ++i)
            legend << moneyChart->barSet(i)->label();
        QCOMPARE(legend, QStringList({"Costo Ricambi", "Costo Manodopera interna", "Costo Manodopera esterna", "Costo Totale"}));
        QCOMPARE(colourOf(moneyChart->barSet(1)), QColor(Qt::green));
        QCOMPARE(colourOf(moneyChart->barSet(2)), QColor(Qt::yellow));
        QCOMPARE(moneyChart->valueAxis()->titleText(), QString("Euro"));
        QVERIFY(!moneyChart->rightAxis());
        QCOMPARE(moneyChart->chart()->legend()->alignment(), Qt::AlignTop);
        // As with the machines, the walk ends on the last row. B has nothing below it, so A must
        // be selected again before the level 2 chart.
        QCOMPARE(dm->ZQuery_LEVEL1->asString("code"), QString("B"));

        QVERIFY(dm->ZQuery_LEVEL1->locate("code", "A"));
        QVERIFY(moneyChart->fill(IndicatorChartDlg::Level2));
        QCOMPARE(moneyChart->chartTitle(), QString("Secondo Livello funzionale del :A"));
        // No selection is needed in between: level 2 has the single row P, where the walk has
        // ended, and the valve is still listed below it.
        QVERIFY(moneyChart->fill(IndicatorChartDlg::Level3));
        QCOMPARE(moneyChart->chartTitle(), QString("Terzo Livello funzionale del :P"));
        QCOMPARE(moneyChart->labels(), QStringList({"VALVOLA"}));

        // An empty list: a chart without bars, with its title.
        QVERIFY(dm->ZQuery_Machine->locate("code", "M3"));
        // An empty list is no failure; fill() still returns true.
        QVERIFY(moneyChart->fill(IndicatorChartDlg::Level1));
        QCOMPARE(moneyChart->labels(), QStringList());
        QCOMPARE(moneyChart->chartTitle(), QString("Primo Livello funzionale della macchina  :M3"));
    }

    // Every bar's value mark reads as the list shows the value (money with thousands point, cents
    // and euro; times with their decimals; zeros too), within the chart, none over another, at
    // the window's default size, on a larger window and on the printed page, with the period of
    // the figures under the title.
    void marksReadAsTheListShowsThem()
    {
        plant();
        // With the order of 100 already there, M3 has 5100.12 * 6 = 30600.72 in all, and a spare
        // parts share of 5100.12 * 3 = 15300.36. The cents and the thousands test the format.
        addWorkOrder("M3", QDate(2005, 1, 25), "C", 5000.12);   // M3 costs 30.600,72 € in all
        // Six more machines with long names crowd the chart to nine groups of bars, which makes
        // overlapping marks likely unless they are placed with care.
        for (int i = 4; i <= 9; ++i)
            addAsset(QString("M%1").arg(i), QString("LINEA DI IMBOTTIGLIAMENTO %1").arg(i), 2);
        dm->SetIndicatorPeriod(QDate(2005, 1, 1), QDate(2005, 1, 31));
        QVERIFY(report->prepare());
        // The marks may hold no-break spaces before the euro sign; turned into plain ones, they
        // can be compared with texts typed here.
        const auto plain = [](QStringList texts) { return texts.replaceInStrings(QChar(0x00A0), " "); };
        // Checks each mark against the chart's edge and each pair once, k starting after i.
        // QVERIFY2 returns from the function it stands in, here the lambda: a failure is recorded,
        // but the test itself goes on.
        auto checkPlaces = [](IndicatorChartDlg *dlg) {
            const QList<QRectF> rects = dlg->markRects();
            const QRectF chart = dlg->chart()->rect();
            for (int i = 0; i < rects.size(); ++i) {
                QVERIFY2(chart.contains(rects.at(i)), qPrintable(QString("mark %1 outside the chart").arg(i)));
                for (int k = i + 1; k < rects.size(); ++k)
                    QVERIFY2(!rects.at(i).intersects(rects.at(k)), qPrintable(QString("marks %1 and %2 overlap").arg(i).arg(k)));
            }
        };

        QVERIFY(moneyChart->fill(IndicatorChartDlg::Machines));
        QVERIFY(GuiTest::showActive(moneyChart.get()));
        // Gives the event loop time to show and lay out the chart; the marks' places are not final
        // before that.
        QTest::qWait(50);
        // One total for each of the nine machines, those without costs included.
        QCOMPARE(moneyChart->marks(3).size(), 9);
        QCOMPARE(plain(moneyChart->marks(3)).mid(0, 4),
                 QStringList({"90,00 €", "0,00 €", "30.600,72 €", "0,00 €"}));   // PRESSA, TORNIO, FRESA, LINEA 4
        QCOMPARE(plain(moneyChart->marks(0)).at(2), QString("15.300,36 €"));
        QCOMPARE(moneyChart->periodText(), QString("Periodo: dal 01/01/2005 al 31/01/2005"));
        checkPlaces(moneyChart.get());
        GuiTest::grabIfAsked(moneyChart.get(), "money-machines");
        moneyChart->resize(1300, 700);
        QTest::qWait(50);
        checkPlaces(moneyChart.get());
        moneyChart->hide();

        QVERIFY(dm->ZQuery_Machine->locate("code", "M1"));
        QVERIFY(timeChart->fill(IndicatorChartDlg::Machines));
        QVERIFY(GuiTest::showActive(timeChart.get()));
        QTest::qWait(50);
        // FRESA has two repairs now, 1.5 and 2 hours, hence 1.75. A machine without repairs shows
        // "0", not an empty mark.
        QCOMPARE(timeChart->marks(1).mid(0, 3), QStringList({"2", "0", "1,75"}));  // MTTR
        QCOMPARE(timeChart->marks(0).at(0), QString("171,42857"));                  // MTBF, 8 digits
        QCOMPARE(timeChart->marks(2).at(1), QString("100"));                        // availability
        checkPlaces(timeChart.get());
        GuiTest::grabIfAsked(timeChart.get(), "time-machines");

        // On paper: laid out for the page, the marks and the period printed with it.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) not installed");
        QTemporaryDir dir;
        const QString pdf = dir.filePath("grafico.pdf");
        // Stands in for the user: sends the output to the PDF and returns true, as if the dialog
        // had been accepted. No window opens that would block the test.
        ChartPrinter::setPrintDialog([&](QPrinter &printer, QWidget *) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        QTest::mouseClick(timeChart->Button2, Qt::LeftButton);
        const QString text = pdfText(pdf);
        for (const char *part : {"Macchine", "Periodo: dal 01/01/2005 al 31/01/2005", "171,42857", "1,75", "LINEA DI IMBOTTIGLIAMENTO 9"})
            QVERIFY2(text.contains(QString::fromUtf8(part)), part);
        checkPlaces(timeChart.get());   // and placed for the window again
    }

    // Placing the marks and fitting the value axis never drive each other round: shown or
    // resized, the chart settles at once, and the same figures give the same axis whatever the
    // chart showed before (the axis does not carry anything over from an earlier chart).
    void chartSettles_data()
    {
        QTest::addColumn<bool>("money");
        QTest::addColumn<double>("charge");   // the press's supplier charges over the period
        QTest::addColumn<QSize>("size");
        // The sizes vary the height and width the marks have to fit in, and the charges vary the
        // scale of the axis.
        QTest::newRow("money, low window") << true << 5000.0 << QSize(1000, 520);
        QTest::newRow("money, opening size") << true << 6290.0 << QSize(1000, 680);
        QTest::newRow("money, laptop screen") << true << 7021.5 << QSize(1366, 740);
        QTest::newRow("time, low window") << false << 5000.0 << QSize(1000, 520);
    }
    void chartSettles()
    {
        QFETCH(bool, money);
        QFETCH(double, charge);
        QFETCH(QSize, size);
        addAsset("M1", "PRESSA", 2);
        addAsset("M2", "IMPIANTO DI VERNICIATURA NUMERO DUE", 2);
        // Created without cost; charges() below writes the amount under test into it.
        addWorkOrder("M1", QDate(2005, 1, 10), "C");
        addWorkOrder("M2", QDate(2005, 1, 11), "C", 10);
        dm->SetIndicatorPeriod(QDate(2005, 1, 1), QDate(2005, 1, 31));
        QVERIFY(report->prepare());
        // Both dialogs share a base class, but a conditional expression needs one common type, so
        // one side is cast and the other converts by itself.
        IndicatorChartDlg *chart = money ? static_cast<IndicatorChartDlg *>(moneyChart.get()) : timeChart.get();
        // Changes the supplier cost alone, so the press's total equals the amount. The list is
        // read again, because the chart is filled from the list's rows and not from the table.
        auto charges = [&](double amount) {
            Query(db(), "update WORK_ORDER set SUPCOST = :C where \"code_prefix\" = 'M1'").bind("C", amount).exec();
            dm->ZQuery_Machine->refresh();
        };
        // Laid out again at most a few times, then still.
        auto settles = [&] {
            // Counts changes of the plot area. Up to six are allowed in the first 150 ms, then
            // none at all in the next 100 ms. If marks and axis kept correcting each other, the
            // signals would go on and the second count would not be empty.
            QSignalSpy moves(chart->chart(), &QChart::plotAreaChanged);
            QTest::qWait(150);
            if (moves.count() > 6)
                return false;
            moves.clear();
            QTest::qWait(100);
            return moves.isEmpty();
        };
        // The top of the axis and its number of ticks: together they show whether the fit came out
        // the same.
        auto axis = [&] { return QPair<double, int>(chart->valueAxis()->max(), chart->valueAxis()->tickCount()); };

        charges(charge);
        QVERIFY(chart->fill(IndicatorChartDlg::Machines));
        chart->resize(size);
        QVERIFY(GuiTest::showActive(chart));
        QVERIFY(settles());
        const auto fitted = axis();
        // Much smaller, much larger, then the first amount again: for 5000 that is 714.29, 65000
        // and 5000. Ending on the starting figures is what makes the comparison with fitted
        // meaningful.
        for (double other : {charge / 7, charge * 13, charge}) {
            charges(other);
            QVERIFY(chart->fill(IndicatorChartDlg::Machines));
            QVERIFY(settles());
        }
        QCOMPARE(axis(), fitted);
        // A slightly taller window and back: the axis must return to the first fit, so it depends
        // on size and figures and not on the way there.
        chart->resize(size + QSize(0, 37));
        QVERIFY(settles());
        chart->resize(size);
        QVERIFY(settles());
        QCOMPARE(axis(), fitted);
        const QRectF plot = chart->chart()->plotArea();
        // Marks may reach above the plot but must stay inside the chart, and none may hang below
        // the bars' base line.
        for (const QRectF &mark : chart->markRects())
            QVERIFY2(chart->chart()->rect().contains(mark) && mark.bottom() <= plot.bottom(), "a mark out of its place");
    }

    // The names under the bars are never cut: a long one goes on two lines where the chart would
    // cut it, at the window's size and on a laptop's screen; a "<" or "&" in a name shows as typed.
    void namesUnderTheBarsUncut_data()
    {
        QTest::addColumn<QSize>("size");
        // A default QSize is invalid and stands for leaving the window as it opens.
        QTest::newRow("opening size") << QSize();
        QTest::newRow("laptop screen") << QSize(1366, 700);
        QTest::newRow("low window") << QSize(1000, 520);
    }
    void namesUnderTheBarsUncut()
    {
        QFETCH(QSize, size);
        const QStringList names = {"PRESSA IDRAULICA N. 1", "TORNIO CNC N. 1", "CENTRO DI LAVORO N. 1",
                                   "FORNO DI TEMPRA N. 1", "COMPRESSORE <B> & C.", "RETTIFICATRICE N. 1",
                                   "FRESATRICE N. 1", "SALDATRICE ROBOTIZZATA N. 1", "NASTRO TRASPORTATORE N. 1",
                                   "IMPIANTO DI VERNICIATURA N. 1"};
        // Codes are padded to two digits, M00 to M09, so that the machines sort in the order of
        // the names and labels() can be compared as a whole.
        for (int i = 0; i < names.size(); ++i)
            addAsset(QString("M%1").arg(i, 2, 10, QLatin1Char('0')), names.at(i), 2);
        QVERIFY(report->prepare());
        QVERIFY(moneyChart->fill(IndicatorChartDlg::Machines));
        // labels() gives the names as stored; breaking them into lines is a matter of drawing
        // alone.
        QCOMPARE(moneyChart->labels(), names);
        if (size.isValid())
            moneyChart->resize(size);
        QVERIFY(GuiTest::showActive(moneyChart.get()));
        QTest::qWait(100);
        // The texts the chart draws under its plot: each label's lines.
        QList<QStringList> drawn;
        const qreal below = moneyChart->chart()->plotArea().bottom();
        // childItems() gives direct children only, so the tree is walked with a queue: each item
        // taken from the front puts its own children at the end.
        QList<QGraphicsItem *> items = moneyChart->chart()->childItems();
        while (!items.isEmpty()) {
            QGraphicsItem *item = items.takeFirst();
            items.append(item->childItems());
            auto *text = dynamic_cast<QGraphicsTextItem *>(item);
            // Keeps visible texts that begin at or under the lower edge of the plot, which leaves
            // out the marks and the title. Zero-width spaces are removed, and the text is split at
            // a newline or at U+2028, the line separator, to get the lines as drawn.
            if (text && text->isVisible() && text->mapRectToScene(text->boundingRect()).top() >= below)
                drawn << text->toPlainText().remove(QChar(0x200B)).split(QRegularExpression("[\\n\\x{2028}]"));
        }
        QStringList labels;
        for (const QStringList &lines : std::as_const(drawn)) {
            // Joining with a blank restores a name broken between two words: "IMPIANTO DI" and
            // "VERNICIATURA N. 1" give the whole name again. One cut short would not match.
            labels << lines.join(QLatin1Char(' '));
            for (const QString &line : lines)
                QVERIFY2(!line.endsWith(QLatin1String("...")) && !line.contains(QChar(0x2026)), qPrintable(line));
        }
        // Asks that every name is among the texts found; other texts under the plot do no harm.
        for (const QString &name : names)
            QVERIFY2(labels.contains(name), qPrintable(name + " | " + labels.join(" | ")));
        GuiTest::grabIfAsked(moneyChart.get(), "money-names");
    }

    // A QBarCategoryAxis wants unique categories, so two machines called PRESSA could collapse
    // into one and shift the bars. Both the axis and labels() must still have two entries, and
    // labels() must show the plain name.
    void repeatedNamesKeepTheirBars()
    {
        addAsset("M1", "PRESSA");
        addAsset("M2", "PRESSA");
        QVERIFY(report->prepare());
        QVERIFY(timeChart->fill(IndicatorChartDlg::Machines));
        QCOMPARE(timeChart->labels(), QStringList({"PRESSA", "PRESSA"}));
        QCOMPARE(timeChart->categoryAxis()->count(), 2);
    }

    void printingToAPdf()
    {
        plant();
        QVERIFY(report->prepare());
        QVERIFY(timeChart->fill(IndicatorChartDlg::Machines));
        QTemporaryDir dir;
        const QString pdf = dir.filePath("grafico.pdf");
        // Proves that the click reached the dialog; without it, a button that did nothing would
        // pass the check for a cancelled print.
        bool asked = false;
        ChartPrinter::setPrintDialog([&](QPrinter &printer, QWidget *) {
            asked = true;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            // The printer is already set to the file when the dialog is refused, so the missing
            // file shows that nothing was printed after a cancel.
            return false;   // cancelled
        });
        QTest::mouseClick(timeChart->Button2, Qt::LeftButton);
        QVERIFY(asked);
        QVERIFY(!QFile::exists(pdf));
        ChartPrinter::setPrintDialog([&](QPrinter &printer, QWidget *) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        QTest::mouseClick(timeChart->Button2, Qt::LeftButton);
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        // Counts page objects in the raw PDF. The character after "/Page" is part of each pattern,
        // because "/Type /Pages", the page tree, would otherwise be counted too.
        QCOMPARE(data.count("/Type /Page\n") + data.count("/Type /Page\r") + data.count("/Type /Page "), 1);
        // Read from the shared printer after the print: its orientation must be portrait at that
        // point.
        QCOMPARE(ChartPrinter::sharedPrinter().pageLayout().orientation(), QPageLayout::Portrait);
        if (!qEnvironmentVariableIsEmpty("CMMS_SCREENSHOTS"))
            QFile::copy(pdf, QDir(qEnvironmentVariable("CMMS_SCREENSHOTS")).filePath("grafico.pdf"));
    }

    // "Stampa…" of a list prints its rows with the period they were computed for: "Calcola" alone
    // reads nothing again, so until the list is read the dates chosen are not its period.
    void printingAList()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) not installed");
        plant();
        QVERIFY(GuiTest::showActive(report.get()));
        QVERIFY(report->prepare());
        QTemporaryDir dir;
        const QString pdf = dir.filePath("lista.pdf");
        ChartPrinter::setPrintDialog([&](QPrinter &printer, QWidget *) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        // Prints through the list's context menu, as a user would, and returns the text of the
        // page. The earlier file is removed first, so that a print that fails cannot be mistaken
        // for the last one. If the third entry is missing or is not the print command, the empty
        // text makes the caller's check fail.
        auto printFromMenu = [&](RecordGrid *grid) {
            QFile::remove(pdf);
            // Created without a parent, so the unique_ptr is its sole owner.
            std::unique_ptr<QMenu> menu(grid->createContextMenu(nullptr));
            QAction *print = menu->actions().value(2);
            if (!print || print->text() != QStringLiteral("Stampa…"))
                return QString();
            print->trigger();
            return pdfText(pdf);
        };
        report->DateTimePicker1->setDate(QDate(2005, 1, 1));
        report->DateTimePicker2->setDate(QDate(2005, 1, 31));
        QTest::mouseClick(report->Button1, Qt::LeftButton);
        QString text = printFromMenu(report->DBGrid1);
        // The dates were chosen and "Calcola" was pressed, but the rows were read before that, so
        // the page must say that no period has been chosen yet.
        QVERIFY2(text.contains("Indicatori delle Macchine") && text.contains("Periodo: non ancora scelto"), qPrintable(text));

        QVERIFY(GuiTest::press(report->DBNavigator1, Navigator::Refresh));
        text = printFromMenu(report->DBGrid1);
        QVERIFY2(text.contains("Periodo: dal 01/01/2005 al 31/01/2005"), qPrintable(text));
        for (const char *cell : {"PRESSA", "TORNIO", "FRESA", "DISPONIBILITA'", "Costo Ricambi", "Pagina 1 di 1"})
            QVERIFY2(text.contains(QLatin1String(cell)), cell);
        // A level list names the machine it belongs to.
        QCOMPARE(dm->ZQuery_Machine->asString("code"), QString("M1"));
        // Level 1 of M1, the current machine; the heading gives its code and name.
        text = printFromMenu(report->DBGrid2);
        QVERIFY2(text.contains("Indicatori delle Macchine – 1° Livello di M1 PRESSA")
                     && text.contains("GRUPPO IDRAULICO") && text.contains("Periodo: dal 01/01/2005 al 31/01/2005"),
                 qPrintable(text));
        // None of the steps, printing included, may have shown a message.
        QVERIFY(messages->log.isEmpty());
    }

    // Pictures of the report and of both charts for a person to look at (CMMS_SCREENSHOTS=folder).
    void screenshots()
    {
        // Without the variable the test is skipped, so an ordinary run writes no pictures.
        const QString folder = qEnvironmentVariable("CMMS_SCREENSHOTS");
        if (folder.isEmpty())
            QSKIP("CMMS_SCREENSHOTS names no folder");
        plant();
        for (int i = 4; i <= 9; ++i) {
            addAsset(QString("M%1").arg(i), QString("LINEA DI IMBOTTIGLIAMENTO %1").arg(i), 2);
            addAsset(QString("M1/X%1").arg(i), QString("NASTRO TRASPORTATORE %1").arg(i));
            // Even k goes to a part of M1, odd k to a machine of its own. The last k is 8, giving
            // 2 + 8 * 3 = the 26th, so every order lies within the period. For i = 4, the days are
            // 2, 5, 8 and 11 and the costs 0, 7.5, 15 and 22.5. Repairs end between 9:30 and
            // 12:30.
            for (int k = 0; k < i; ++k)
                addWorkOrder(QString(k % 2 ? "M%1" : "M1/X%1").arg(i), QDate(2005, 1, 2 + k * 3), "C", 7.5 * k,
                             QTime(8, 0), QTime(9 + k % 4, 30));
        }
        dm->SetIndicatorPeriod(QDate(2005, 1, 1), QDate(2005, 1, 31));
        QVERIFY(report->prepare());
        report->show();
        QTest::qWait(50);
        report->grab().save(QDir(folder).filePath("report.png"));
        timeChart->fill(IndicatorChartDlg::Machines);
        timeChart->show();
        QTest::qWait(50);
        timeChart->grab().save(QDir(folder).filePath("time-machines.png"));
        timeChart->hide();
        // Filling the machine chart left the list on its last row; the level charts need M1 again.
        QVERIFY(dm->ZQuery_Machine->locate("code", "M1"));
        moneyChart->fill(IndicatorChartDlg::Level1);
        moneyChart->show();
        QTest::qWait(50);
        moneyChart->grab().save(QDir(folder).filePath("money-level1.png"));
        timeChart->fill(IndicatorChartDlg::Level1);
        timeChart->show();
        QTest::qWait(50);
        timeChart->grab().save(QDir(folder).filePath("time-level1.png"));
        ChartPrinter::setPrintDialog([&](QPrinter &printer, QWidget *) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QDir(folder).filePath("time-level1.pdf"));
            return true;
        });
        timeChart->Button2Click();
        // The machine list's context menu, and the list printed.
        report->DBGrid1->setFocus();
        std::unique_ptr<QMenu> menu(report->DBGrid1->createContextMenu(report.get()));
        // popup() returns at once, whereas exec() would wait for a choice and stop the test here.
        menu->popup(report->DBGrid1->mapToGlobal(QPoint(40, 40)));
        QTest::qWait(50);
        menu->grab().save(QDir(folder).filePath("grid-menu.png"));
        menu->hide();
        ChartPrinter::setPrintDialog([&](QPrinter &printer, QWidget *) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QDir(folder).filePath("machines-list.pdf"));
            return true;
        });
        // Goes through the dialog replaced just above, so the list lands in its own PDF.
        QVERIFY(report->DBGrid1->print());
    }
};

// Builds a main() that creates the application object the widgets need. The include after it is
// required because a class with Q_OBJECT is defined in a .cpp file, where its generated code has
// to be compiled along with it.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
