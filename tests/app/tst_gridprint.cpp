// Lists printed as tables: every row once, over as many pages as it takes, with the title, the
// subtitle, the column titles and "Pagina N di M" on every page; the page turned when the
// columns are wide; the page range chosen in the dialog; an empty list; "Stampa…" in the
// context menu and Ctrl+P of lists that print; a cancelled dialog and a printer that cannot
// start. The print dialog is replaced by one that points the printer at a PDF file, read back
// with pdftotext.

#include "support/GuiTest.h"
#include "support/MessageRecorder.h"
#include "support/PrintedPdf.h"
#include "support/TestDatabase.h"

#include "app/GridPrinter.h"
#include "app/PrintSupport.h"
#include "app/RecordGrid.h"

#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using PdfDialog = PrintedPdf::Dialog;

QStringList pdfPages(const QString &path) { return PrintedPdf::pages(path); }
QSizeF pdfPageSize(const QString &path) { return PrintedPdf::pageSize(path); }
bool havePoppler() { return PrintedPdf::available(); }

// Rows "R001".."Rnnn": code, a name with accents, an amount (right-aligned), a hidden column.
// `wide` adds columns enough to need a landscape page.
void fill(QStandardItemModel &model, QTableView &view, int rows, bool wide)
{
    QStringList titles{QStringLiteral("Codice"), QStringLiteral("Descrizione"), QStringLiteral("Quantità"),
                       QStringLiteral("Interno")};
    if (wide)
        for (int i = 1; i <= 6; ++i)
            titles << QStringLiteral("Costo aggiuntivo n. %1").arg(i);
    model.clear();
    model.setHorizontalHeaderLabels(titles);
    for (int r = 1; r <= rows; ++r) {
        QList<QStandardItem *> items{new QStandardItem(QStringLiteral("R%1").arg(r, 3, 10, QLatin1Char('0'))),
                                     new QStandardItem(QStringLiteral("Perché più città %1").arg(r)),
                                     new QStandardItem(QStringLiteral("%1,50").arg(r * 7)),
                                     new QStandardItem(QStringLiteral("NASCOSTO"))};
        items.at(2)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        for (int i = 1; wide && i <= 6; ++i)
            items << new QStandardItem(QStringLiteral("%1.000,00 €").arg(r + i));
        model.appendRow(items);
    }
    view.setModel(&model);
    view.setColumnHidden(3, true);
}

} // namespace

class TestGridPrint : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<MessageRecorder> messages;

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    void init() { messages = std::make_unique<MessageRecorder>(); }
    void cleanup()
    {
        PrintSupport::setPrintDialog({});
        messages.reset();
    }

    // Every row exactly once, in order, across the page breaks; title, subtitle and column titles
    // on every page; the page numbers; the hidden column left out; the page turned for wide lists.
    void printsEveryRowOnNumberedPages_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("wide");
        QTest::newRow("narrow, portrait") << 150 << false;
        QTest::newRow("wide, landscape") << 120 << true;
    }
    void printsEveryRowOnNumberedPages()
    {
        if (!havePoppler())
            QSKIP("pdftotext/pdfinfo (poppler-utils) not installed");
        QFETCH(int, rows);
        QFETCH(bool, wide);
        QStandardItemModel model;
        QTableView view;
        fill(model, view, rows, wide);
        QTemporaryDir dir;
        PdfDialog dialog{dir.filePath(QStringLiteral("elenco.pdf"))};
        PrintSupport::setPrintDialog(dialog.function());
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageOrientation(QPageLayout::Portrait);
        QVERIFY(GridPrinter::print(&view, printer, QStringLiteral("Ricambi più usati"),
                                   QStringLiteral("Periodo: dal 01/03/2005 al 31/03/2005")));
        QCOMPARE(dialog.shown, 1);
        QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Portrait);   // put back
        if (!qEnvironmentVariableIsEmpty("CMMS_SCREENSHOTS"))
            QFile::copy(dialog.pdf, QDir(qEnvironmentVariable("CMMS_SCREENSHOTS"))
                                        .filePath(QStringLiteral("elenco-%1.pdf").arg(wide ? "largo" : "stretto")));

        const QSizeF size = pdfPageSize(dialog.pdf);
        QCOMPARE(size.width() > size.height(), wide);
        const QStringList pages = pdfPages(dialog.pdf);
        QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
        QStringList codes;
        for (int p = 0; p < pages.size(); ++p) {
            const QString &text = pages.at(p);
            QVERIFY2(text.contains(QStringLiteral("Ricambi più usati")), qPrintable(text));
            QVERIFY(text.contains(QStringLiteral("Periodo: dal 01/03/2005 al 31/03/2005")));
            for (const QString &title : {QStringLiteral("Codice"), QStringLiteral("Descrizione"), QStringLiteral("Quantità")})
                QVERIFY2(text.contains(title), qPrintable(title));
            QVERIFY(text.contains(QStringLiteral("Pagina %1 di %2").arg(p + 1).arg(pages.size())));
            QVERIFY(!text.contains(QStringLiteral("NASCOSTO")) && !text.contains(QStringLiteral("Interno")));
            const auto found = QRegularExpression(QStringLiteral(R"(\bR(\d{3})\b)")).globalMatch(text);
            for (auto it = found; it.hasNext();)
                codes << it.next().captured(0);
        }
        QStringList expected;
        for (int r = 1; r <= rows; ++r)
            expected << QStringLiteral("R%1").arg(r, 3, 10, QLatin1Char('0'));
        QCOMPARE(codes, expected);
        // Cell texts as shown, accents included, the amount at the right of its column.
        QVERIFY(pages.first().contains(QStringLiteral("Perché più città 1 ")));
        QVERIFY(pages.last().contains(QStringLiteral("Perché più città %1").arg(rows)));
        const QString lastLine = pages.last().split(QLatin1Char('\n')).filter(QStringLiteral("R%1").arg(rows)).value(0);
        QVERIFY2(lastLine.contains(QRegularExpression(QStringLiteral("città %1\\s{3,}%2,50").arg(rows).arg(rows * 7))),
                 qPrintable(lastLine));
        if (wide)   // the last column has its place too
            QVERIFY(pages.first().split(QLatin1Char('\n')).filter(QStringLiteral("R001")).value(0).contains(
                QStringLiteral("7.000,00 €")));
    }

    // Pages 2 to 3 of the range chosen in the dialog, still numbered against the whole table.
    void printsThePageRangeChosen()
    {
        if (!havePoppler())
            QSKIP("pdftotext (poppler-utils) not installed");
        QStandardItemModel model;
        QTableView view;
        fill(model, view, 200, false);
        QTemporaryDir dir;
        PdfDialog dialog{dir.filePath(QStringLiteral("pagine.pdf")), 2, 3};
        PrintSupport::setPrintDialog(dialog.function());
        QPrinter printer(QPrinter::HighResolution);
        int total = 0;
        QVERIFY(GridPrinter::print(&view, printer, QStringLiteral("Elenco"), QString()));
        printer.setOutputFileName(dir.filePath(QStringLiteral("tutto.pdf")));
        QVERIFY(GridPrinter::render(&view, printer, QStringLiteral("Elenco"), QString(), &total));
        QVERIFY(total >= 4);
        const QStringList pages = pdfPages(dialog.pdf);
        QCOMPARE(pages.size(), 2);
        QVERIFY(pages.at(0).contains(QStringLiteral("Pagina 2 di %1").arg(total)));
        QVERIFY(pages.at(1).contains(QStringLiteral("Pagina 3 di %1").arg(total)));
    }

    // A list without rows: its column titles and a line saying there is nothing, on one page.
    // The list's print action (menu and Ctrl+P) asks for the title and the subtitle at the moment
    // of printing.
    void listPrintsFromItsMenuAndKeyboard()
    {
        if (!havePoppler())
            QSKIP("pdftotext (poppler-utils) not installed");
        RecordGrid plain;
        std::unique_ptr<QMenu> plainMenu(plain.createContextMenu(nullptr));
        QCOMPARE(plainMenu->actions().size(), 2);   // "Copia", "Esporta CSV…" only
        QVERIFY(!plain.print());

        RecordGrid grid;
        grid.addColumn(QStringLiteral("code"), QStringLiteral("Codice"));
        grid.addColumn(QStringLiteral("name"), QStringLiteral("Nome"));
        QString period = QStringLiteral("Periodo: dal 01/01/2005 al 31/01/2005");
        grid.setPrintable([] { return QStringLiteral("Competenze"); }, [&period] { return period; });
        std::unique_ptr<QMenu> menu(grid.createContextMenu(nullptr));
        QStringList texts;
        for (QAction *a : menu->actions())
            texts << a->text();
        QCOMPARE(texts, (QStringList{QStringLiteral("Copia"), QStringLiteral("Esporta CSV…"), QStringLiteral("Stampa…")}));

        QTemporaryDir dir;
        PdfDialog dialog{dir.filePath(QStringLiteral("vuoto.pdf"))};
        PrintSupport::setPrintDialog(dialog.function());
        menu->actions().at(2)->trigger();
        QCOMPARE(dialog.shown, 1);
        QStringList pages = pdfPages(dialog.pdf);
        QCOMPARE(pages.size(), 1);
        for (const QString &text : {QStringLiteral("Competenze"), period, QStringLiteral("Codice"), QStringLiteral("Nome"),
                                    QStringLiteral("Nessuna riga da stampare."), QStringLiteral("Pagina 1 di 1")})
            QVERIFY2(pages.first().contains(text), qPrintable(text));

        period = QStringLiteral("Periodo: dal 01/02/2005 al 28/02/2005");
        QVERIFY(GuiTest::showActive(&grid));
        grid.setFocus();
        QTest::keyClick(&grid, Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(dialog.shown, 2);
        pages = pdfPages(dialog.pdf);
        QCOMPARE(pages.size(), 1);
        QVERIFY(pages.first().contains(period));
        QVERIFY(messages->log.isEmpty());
    }

    // Cancelled: nothing printed, nothing said. A printer that cannot start: a warning naming the
    // file, and the printer's orientation still put back.
    void cancelAndFailure()
    {
        RecordGrid grid;
        grid.addColumn(QStringLiteral("code"), QStringLiteral("Codice"));
        grid.setPrintable([] { return QStringLiteral("Elenco"); });
        QTemporaryDir dir;
        PdfDialog dialog{dir.filePath(QStringLiteral("annullato.pdf"))};
        dialog.accept = false;
        PrintSupport::setPrintDialog(dialog.function());
        QVERIFY(!grid.print());
        QCOMPARE(dialog.shown, 1);
        QVERIFY(!QFile::exists(dialog.pdf));
        QVERIFY(messages->log.isEmpty());

        dialog.accept = true;
        dialog.pdf = dir.filePath(QStringLiteral("manca/elenco.pdf"));
        const QPageLayout::Orientation before = PrintSupport::sharedPrinter().pageLayout().orientation();
        QVERIFY(!grid.print());
        QCOMPARE(messages->log.size(), 1);
        QCOMPARE(messages->log.first().first, Messages::Warning);
        QVERIFY2(messages->last().startsWith(QStringLiteral("Impossibile stampare sul file"))
                     && messages->last().contains(QStringLiteral("manca/elenco.pdf")),
                 qPrintable(messages->last()));
        QCOMPARE(PrintSupport::sharedPrinter().pageLayout().orientation(), before);
    }
};

QTEST_MAIN(TestGridPrint)
#include "tst_gridprint.moc"
