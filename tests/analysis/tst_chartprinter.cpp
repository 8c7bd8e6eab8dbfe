// The chart printer: one landscape page, the chart stretched over it, the printer's orientation
// put back, nothing printed when the print dialog is cancelled. The print dialog is replaced by
// one that points the printer at a PDF file.

#include "support/TestDatabase.h"

#include "analysis/ChartPrinter.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QPageLayout>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds a three-bar chart in a view. The view takes over the chart, the chart its series and the
// series its set, so deleting the view frees them all.
QChartView *makeChart(QWidget *parent = nullptr)
{
    auto *chart = new QChart;
    auto *set = new QBarSet("Guasti");
    *set << 3 << 5 << 2;
    auto *series = new QBarSeries;
    series->append(set);
    chart->addSeries(series);
    chart->setTitle("Prova");
    // With no animation the bars have their full size at once, so the chart can be printed without
    // running the event loop first.
    chart->setAnimationOptions(QChart::NoAnimation);
    auto *view = new QChartView(chart, parent);
    view->resize(640, 480);
    return view;
}

// Reads the page count and the first page's box from a PDF written by Qt (uncompressed
// page dictionaries).
struct PdfPages {
    int count = 0;
    // Both stay 0 when no page box is found, and the width > height checks then fail.
    double width = 0, height = 0;
};

// A file that can't be opened gives a count of 0, so a PDF that was not written fails the test
// that expects one page.
PdfPages readPdf(const QString &path)
{
    QFile file(path);
    PdfPages pages;
    if (!file.open(QIODevice::ReadOnly))
        return pages;
    const QByteArray data = file.readAll();
    // The [^s] keeps the page tree node "/Type /Pages" out of the count: "/Type /Page" followed by
    // a line end matches, "/Pages" does not.
    QRegularExpression page(R"(/Type\s*/Page[^s])");
    auto it = page.globalMatch(QString::fromLatin1(data));
    while (it.hasNext()) {
        it.next();
        ++pages.count;
    }
    // The four numbers are left, bottom, right and top. A box [0 0 842 595] gives 842 wide and 595
    // high, a landscape page.
    QRegularExpression box(R"(/MediaBox\s*\[\s*([\d.]+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)\s*\])");
    auto m = box.match(QString::fromLatin1(data));
    if (m.hasMatch()) {
        pages.width = m.captured(3).toDouble() - m.captured(1).toDouble();
        pages.height = m.captured(4).toDouble() - m.captured(2).toDouble();
    }
    return pages;
}

} // namespace

class TestChartPrinter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    // The dialogs set by the tests capture local variables by reference, so they must be dropped
    // before the next test runs.
    void cleanup() { ChartPrinter::setPrintDialog({}); }

    void printsOneLandscapePageAndRestoresOrientation_data()
    {
        QTest::addColumn<bool>("chartView");
        QTest::addColumn<int>("startOrientation");
        QTest::newRow("chart, portrait printer") << true << int(QPageLayout::Portrait);
        QTest::newRow("chart, landscape printer") << true << int(QPageLayout::Landscape);
        QTest::newRow("plain widget") << false << int(QPageLayout::Portrait);
    }
    void printsOneLandscapePageAndRestoresOrientation()
    {
        QFETCH(bool, chartView);
        QFETCH(int, startOrientation);
        QTemporaryDir dir;
        const QString pdf = dir.filePath("chart.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageOrientation(QPageLayout::Orientation(startOrientation));
        QPageLayout::Orientation seen = QPageLayout::Portrait;
        // The orientation is noted first, as the dialog receives the printer. Returning true
        // stands for the user accepting.
        ChartPrinter::setPrintDialog([&](QPrinter &p, QWidget *) {
            seen = p.pageLayout().orientation();
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
            return true;
        });
        std::unique_ptr<QWidget> widget(chartView ? static_cast<QWidget *>(makeChart()) : new QWidget);
        if (!chartView)
            widget->resize(300, 200);
        QVERIFY(ChartPrinter::print(widget.get(), printer));
        QCOMPARE(seen, QPageLayout::Landscape);   // the dialog already shows a landscape page
        // With the landscape row this also shows that the old orientation is put back, not simply
        // portrait.
        QCOMPARE(int(printer.pageLayout().orientation()), startOrientation);
        const PdfPages pages = readPdf(pdf);
        QCOMPARE(pages.count, 1);
        QVERIFY2(pages.width > pages.height, qPrintable(QString("%1 x %2").arg(pages.width).arg(pages.height)));
    }

    void cancelledDialogPrintsNothing()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath("none.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageOrientation(QPageLayout::Portrait);
        // The PDF path is set although the dialog is cancelled: if printing went on all the same,
        // the file would appear there and the check below would fail.
        ChartPrinter::setPrintDialog([&](QPrinter &p, QWidget *) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
            return false;
        });
        std::unique_ptr<QChartView> view(makeChart());
        QVERIFY(!ChartPrinter::print(view.get(), printer));
        QVERIFY(!QFile::exists(pdf));
        QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Portrait);
    }

    void userTurningThePageStillPrintsLandscape()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath("turned.pdf");
        // The page is turned to portrait inside the dialog, after the landscape page was offered,
        // so the result is landscape only if the orientation is set again once the dialog closes.
        ChartPrinter::setPrintDialog([&](QPrinter &p, QWidget *) {
            p.setPageOrientation(QPageLayout::Portrait);
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
            return true;
        });
        std::unique_ptr<QChartView> view(makeChart());
        QVERIFY(ChartPrinter::print(view.get()));   // the shared printer
        const PdfPages pages = readPdf(pdf);
        QCOMPARE(pages.count, 1);
        QVERIFY(pages.width > pages.height);
    }
};

QTEST_MAIN(TestChartPrinter)
#include "tst_chartprinter.moc"
