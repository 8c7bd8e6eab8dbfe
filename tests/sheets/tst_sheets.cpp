// Printed sheets read back from PDF: the work order's sheet, open and closed, with everything it
// must carry; a sheet too long for one page flowing over numbered pages; printing from the
// register and from the details (button and Ctrl+P), refused while a row is being typed.

#include "workorders/WorkOrderFixture.h"

#include "support/GuiTest.h"
#include "support/DeskFixture.h"
#include "support/MessageRecorder.h"
#include "support/PrintedPdf.h"
#include "support/TestDatabase.h"

#include "app/LongWork.h"
#include "app/AreaRegistration.h"
#include "app/PrintSupport.h"
#include "app/TMAINdlg.h"
#include "assets/TFLselectDlg.h"
#include "data/DataModule.h"
#include "sheets/SheetPrinter.h"
#include "workorders/TWODetailDlg.h"
#include "workorders/TWOdlg.h"
#include "workorders/WorkOrderSheet.h"
#include "data/Clock.h"

#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace WorkOrderFixture;

class TestSheets : public QObject, public DeskFixture {
    Q_OBJECT

    Plant plant;
    QTemporaryDir dir;


    // A work order on M1/A/B with one booking of each kind; closed with its totals when asked.
    int bookedWorkOrder(bool closed)
    {
        const int wo = addWorkOrder(own(), QStringLiteral("M1/A/B"), QDate(2024, 3, 12), QTime(9, 30),
                                    closed ? QStringLiteral("C") : QStringLiteral("O"), plant.id["ROSSI"],
                                    QStringLiteral("PERDITA D'OLIO DAL MOTORE"));
        exec(own(), "update WORK_ORDER set \"description\" = ?, PRIORITY = 'M', MACHINE_STATUS = 'H' where ID_WO = ?",
             {QStringLiteral("Perdita dalla guarnizione lato pompa.\nControllare anche il giunto più vicino."), wo});
        exec(own(), "insert into SPARE_PART_COST (ID_SPP, ID_WO, QUANTITY, COST) values (?, ?, 2, 20)",
             {plant.id["CUSCINETTO 6204"], wo});
        exec(own(), "insert into SPARE_PART_COST (ID_SPP, ID_WO, QUANTITY, COST) values (?, ?, 0.5, 1)",
             {plant.id["GUARNIZIONE OR"], wo});
        exec(own(), "insert into OPERATOR_COST (ID_WO, ID_OP, \"hours\", \"extra_time\", COST) values (?, ?, 1.5, 1, 47.5)",
             {wo, plant.id["BIANCHI"]});
        exec(own(), "insert into SUPPLIER_COST (ID_SUP, ID_WO, COST, \"notes\") values (?, ?, 150, 'SOSTITUZIONE POMPA')",
             {plant.id["ALFA SRL"], wo});
        if (closed) {
            exec(own(), "insert into WO_CLOSURE (ID_WO, \"end_date\", \"end_time\", \"result\", \"notes\") "
                        "values (?, '2024-03-13', '16:45', 'RIPARATO', 'Da ricontrollare tra un mese')",
                 {wo});
            exec(own(), "update WORK_ORDER set SPPCOST = 21, OPECOST = 47.5, SUPCOST = 150 where ID_WO = ?", {wo});
        }
        return wo;
    }

    QStringList printed(const std::function<bool()> &print, int *shown = nullptr)
    {
        static int n = 0;
        PrintedPdf::Dialog dialog{dir.filePath(QStringLiteral("foglio-%1.pdf").arg(++n))};
        PrintSupport::setPrintDialog(dialog.function());
        const bool ok = print();
        // A button's shortcut clicks it a moment later.
        (void)QTest::qWaitFor([&] { return dialog.shown > 0; }, 500);
        if (shown)
            *shown = dialog.shown;
        if (!ok)
            return {};
        if (!qEnvironmentVariableIsEmpty("CMMS_SCREENSHOTS"))
            QFile::copy(dialog.pdf, QDir(qEnvironmentVariable("CMMS_SCREENSHOTS")).filePath(QFileInfo(dialog.pdf).fileName()));
        [&] { QCOMPARE(PrintedPdf::pageSize(dialog.pdf).toSize(), QSize(595, 842)); }();   // A4, portrait
        return PrintedPdf::pages(dialog.pdf);
    }

private slots:
    void initTestCase()
    {
        TestDatabase::setUpEnvironment();
        QVERIFY(dir.isValid());
    }
    void init()
    {
        openDesk();
        plant = Plant();
        plant.create(own());
        dm->commit();
    }
    void cleanup()
    {
        PrintSupport::setPrintDialog({});
        closeDesk();
    }

    // One page with the plant, number, state, dates, the failed part with its full code and name
    // and its machine, who reported it, severity, machine state, both descriptions and every
    // booking with its costs; a closed one adds its closure and totals, an open one the lines to
    // fill in and the signatures.
    void workOrderSheet_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::newRow("open") << false;
        QTest::newRow("closed") << true;
    }
    void workOrderSheet()
    {
        if (!PrintedPdf::available())
            QSKIP("pdftotext/pdfinfo (poppler-utils) not installed");
        QFETCH(bool, closed);
        const int wo = bookedWorkOrder(closed);
        const QStringList pages = printed([&] { return WorkOrderSheet::print(own(), wo, nullptr); });
        QCOMPARE(pages.size(), 1);
        const QString text = pages.first();
        const QString simple = QString(text).replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
        const QStringList always{
            TMAINdlg::plantName(), QStringLiteral("Modulo Guasto n. %1").arg(wo), closed ? "CHIUSO" : "APERTO",
            "Aperto il: 12/03/2024 alle 09:30", "Richiesto da: MARIO ROSSI", "Parte guastata: M1/A/B — MOTORE",
            "Macchina: M1 — PRESSA", "Gravità del guasto: Media", "Stato macchina: Metà funzionante",
            "Breve descrizione: PERDITA D'OLIO DAL MOTORE", "Perdita dalla guarnizione lato pompa.",
            "Controllare anche il giunto più vicino.",
            // spare parts: code, name, type, quantity, unit cost, total; the section's total
            "P1 CUSCINETTO 6204 CUSCINETTI 2 10,00 € 20,00 €", "P3 GUARNIZIONE OR GUARNIZIONI 0,5 2,00 € 1,00 €",
            "Totale ricambi 21,00 €",
            "LUCA BIANCHI 1,5 1 47,50 €", "ALFA SRL SOSTITUZIONE POMPA 150,00 €", "Pagina 1 di 1"};
        for (const QString &expected : always)
            QVERIFY2(simple.contains(expected), qPrintable(expected + QStringLiteral("\n---\n") + text));
        const QStringList closedOnly{"Chiuso il: 13/03/2024 alle 16:45", "Risultato: RIPARATO",
                                     "Note: Da ricontrollare tra un mese",
                                     "Costo ricambi Costo operatori Costo fornitori esterni Totale",
                                     "21,00 € 47,50 € 150,00 € 218,50 €"};
        const QStringList openOnly{"Lavori eseguiti", "Data di chiusura:", "Firma del tecnico", "Firma del responsabile"};
        for (const QString &expected : closedOnly)
            QVERIFY2(simple.contains(expected) == closed, qPrintable(expected));
        for (const QString &expected : openOnly)
            QVERIFY2(simple.contains(expected) == !closed, qPrintable(expected));
        QVERIFY(messages->log.isEmpty());
    }

    // A failed part removed since the work order was opened is named as gone, its machine still
    // found by the code's first piece; a work order without bookings says so in each section.
    void goneAssetAndNoBookings()
    {
        const int wo = addWorkOrder(own(), QStringLiteral("M2/X"), QDate(2024, 1, 5), QTime(7, 0), QStringLiteral("O"),
                                    plant.id["ROSSI"]);
        const Sheet sheet = WorkOrderSheet::build(own(), wo);
        QCOMPARE(sheet.sections.first().fields.at(2).value, QStringLiteral("M2/X (non più presente nell'impianto)"));
        QCOMPARE(sheet.sections.first().fields.at(3).value, QStringLiteral("M2 — TORNIO"));
        QCOMPARE(sheet.sections.at(1).table.rows.size(), 0);
        QCOMPARE(sheet.sections.at(1).table.blankRows, 3);
        QVERIFY(!WorkOrderSheet::exists(WorkOrderSheet::build(own(), wo + 1000)));
        QVERIFY(!WorkOrderSheet::print(own(), wo + 1000, nullptr));
        QCOMPARE(messages->lastKind(), Messages::Warning);
    }

    // The rows an open work order leaves to fill in by hand have columns of figures (quantities,
    // hours, unit costs, totals, charges) wide enough to write an amount in.
    void columnsToFillInHoldAnAmount()
    {
        const int wo = addWorkOrder(own(), QStringLiteral("M1"), QDate(2024, 1, 5), QTime(7, 0), QStringLiteral("O"),
                                    plant.id["ROSSI"]);
        const Sheet sheet = WorkOrderSheet::build(own(), wo);
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        const QString amount = QLocale().toCurrencyString(99999.99);
        int tables = 0;
        for (const SheetSection &section : sheet.sections) {
            const SheetTable &open = section.table;
            if (open.blankRows == 0)
                continue;
            ++tables;
            // The same table with an amount written in every column of figures.
            SheetTable written = open;
            written.blankRows = 0;
            QStringList row;
            for (int c = 0; c < open.titles.size(); ++c)
                row << (open.numeric.value(c) ? amount : QStringLiteral("X"));
            written.rows = {row};
            const QList<double> widths = SheetPrinter::columnWidths(open, printer);
            const QList<double> needed = SheetPrinter::columnWidths(written, printer);
            for (int c = 0; c < open.titles.size(); ++c)
                if (open.numeric.value(c))
                    QVERIFY2(widths.at(c) >= needed.at(c) - 0.5,
                             qPrintable(section.title + QStringLiteral(": ") + open.titles.at(c)));
        }
        QCOMPARE(tables, 3);   // spare parts, own operators, suppliers
    }

    // A table longer than a page goes on over numbered pages, its column titles on each, every
    // row once and in order; the heading repeats in small type; the signatures stay whole at the
    // end; the page range chosen prints those pages only, numbered against the whole sheet.
    void longSheetFlowsOverPages()
    {
        if (!PrintedPdf::available())
            QSKIP("pdftotext/pdfinfo (poppler-utils) not installed");
        Sheet sheet;
        sheet.heading = QStringLiteral("IMPIANTO DI PROVA");
        sheet.title = QStringLiteral("Foglio lungo");
        sheet.status = QStringLiteral("APERTO");
        SheetSection section = SheetSection::titled(QStringLiteral("Righe"));
        section.table.titles = QStringList{QStringLiteral("Codice"), QStringLiteral("Descrizione"), QStringLiteral("Importo")};
        section.table.numeric = {false, false, true};
        for (int r = 1; r <= 140; ++r)
            section.table.rows << QStringList{QStringLiteral("R%1").arg(r, 3, 10, QLatin1Char('0')),
                                              QStringLiteral("Riga numero %1").arg(r), QStringLiteral("%1,00").arg(r)};
        section.table.totals = QStringList{QStringLiteral("Totale"), QString(), QStringLiteral("9870,00")};
        SheetSection end = SheetSection::titled(QStringLiteral("Firme"));
        end.noteLines = 4;
        end.signatures = QStringList{QStringLiteral("Firma A"), QStringLiteral("Firma B")};
        sheet.sections << section << end;

        const QStringList pages = printed([&] { return SheetPrinter::print(sheet); });
        QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
        QStringList codes;
        for (int p = 0; p < pages.size(); ++p) {
            const QString &text = pages.at(p);
            QVERIFY(text.contains(QStringLiteral("Pagina %1 di %2").arg(p + 1).arg(pages.size())));
            QVERIFY(text.contains(p == 0 ? QStringLiteral("Foglio lungo") : QStringLiteral("Foglio lungo (segue)")));
            if (text.contains(QStringLiteral("R1")))
                QVERIFY2(text.contains(QStringLiteral("Descrizione")), qPrintable(text));
            for (auto it = QRegularExpression(QStringLiteral(R"(\bR(\d{3})\b)")).globalMatch(text); it.hasNext();)
                codes << it.next().captured(0);
        }
        QCOMPARE(codes.size(), 140);
        QCOMPARE(codes.first(), QStringLiteral("R001"));
        QCOMPARE(codes.last(), QStringLiteral("R140"));
        QVERIFY(std::is_sorted(codes.cbegin(), codes.cend()));
        QVERIFY(pages.last().contains(QStringLiteral("Firma A")) && pages.last().contains(QStringLiteral("Firma B")));

        PrintedPdf::Dialog range{dir.filePath(QStringLiteral("intervallo.pdf")), 2, 2};
        PrintSupport::setPrintDialog(range.function());
        QVERIFY(SheetPrinter::print(sheet));
        const QStringList only = PrintedPdf::pages(range.pdf);
        QCOMPARE(only.size(), 1);
        QVERIFY(only.first().contains(QStringLiteral("Pagina 2 di %1").arg(pages.size())));
    }

    // "Stampa…" and Ctrl+P in the register and in the details print the work order shown; while
    // a row is being typed the details refuse with a message and nothing is printed.
    void printsFromTheRegisterAndTheDetails()
    {
        if (!PrintedPdf::available())
            QSKIP("pdftotext/pdfinfo (poppler-utils) not installed");
        const int wo = bookedWorkOrder(false);
        addWorkOrder(own(), QStringLiteral("M2"), Clock::today(), QTime(8, 0), QStringLiteral("O"), plant.id["ROSSI"]);
        exec(own(), "update WORK_ORDER set \"start_date\" = ? where ID_WO = ?", {Clock::today().addDays(-2), wo});
        dm->commit();
        TMAINdlg window;
        window.dialogs().add(QStringLiteral("TFLselectDlg"), new TFLselectDlg(&window));
        registerWorkOrderDialogs(window);
        auto *reg = window.dialogs().get<TWOdlg>(QStringLiteral("TWOdlg"));
        auto *details = window.dialogs().get<TWODetailDlg>(QStringLiteral("TWODetailDlg"));
        QVERIFY(reg->prepare());
        QVERIFY(GuiTest::showActive(reg));
        QVERIFY(dm->ZQuery_WORK_ORDER->locate(QStringLiteral("ID_WO"), wo));
        const QString number = QStringLiteral("Modulo Guasto n. %1").arg(wo);

        QVERIFY(reg->PrintBtn->isEnabled());
        QVERIFY(reg->minimumSizeHint().height() <= 700);   // room on a 1366x768 screen
        GuiTest::grabIfAsked(reg, QStringLiteral("registro"));
        QStringList pages = printed([&] { QTest::mouseClick(reg->PrintBtn, Qt::LeftButton); return true; });
        QVERIFY(pages.value(0).contains(number));
        pages = printed([&] { QTest::keyClick(reg, Qt::Key_P, Qt::ControlModifier); return true; });
        QVERIFY(pages.value(0).contains(number));

        QVERIFY(details->prepareFor(wo));
        QVERIFY(GuiTest::showActive(details));
        GuiTest::grabIfAsked(details, QStringLiteral("dettagli"));
        pages = printed([&] { QTest::mouseClick(details->PrintBtn, Qt::LeftButton); return true; });
        QVERIFY(pages.value(0).contains(number));
        details->PageControl1->setCurrentIndex(1);
        QVERIFY(GuiTest::press(details->DBNavigator2, Navigator::Insert));
        int shown = -1;
        printed([&] { details->PrintBtnClick(); return false; }, &shown);
        QCOMPARE(shown, 0);
        QCOMPARE(messages->lastKind(), Messages::Warning);
        QVERIFY(GuiTest::press(details->DBNavigator2, Navigator::Cancel));
        details->hide();
        reg->hide();
    }
};

QTEST_MAIN(TestSheets)
#include "tst_sheets.moc"
