// The reorder list: which parts it lists and the quantity it suggests, the latest price paid and
// the supplier a part is listed under, the grouping by supplier; the window's summary, its CSV
// export and its printed page read back from PDF; its entry in the main window's menu.

#include "workorders/WorkOrderFixture.h"

#include "support/GuiTest.h"
#include "support/DeskFixture.h"
#include "support/MessageRecorder.h"
#include "support/PrintedPdf.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"

#include "app/LongWork.h"
#include "app/AreaRegistration.h"
#include "app/PrintSupport.h"
#include "app/RecordGrid.h"
#include "app/TMAINdlg.h"
#include "data/DataModule.h"
#include "purchasing/ReorderDlg.h"
#include "purchasing/ReorderList.h"
#include "stores/StockMovement.h"
#include "data/Clock.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>

using WorkOrderFixture::exec;
using WorkOrderFixture::scalar;

// The tests insert parts, suppliers and supply links as plain rows, then read the reorder list
// back in two ways: straight from ReorderList on the desk's own connection, or through ReorderDlg
// with its grid, summary, CSV and print. A new desk is opened before each test and closed after
// it, so a test depends only on the rows it inserts itself and on the part type and operator that
// init() adds. The insert helpers refer to those two ids and so work only once init() has run. The
// tests that open the window commit their rows before they build it.
class TestPurchasing : public QObject, public DeskFixture {
    Q_OBJECT

    QTemporaryDir dir;
    // Ids of the part type and operator that init() inserts anew for each test; part() and move()
    // use them as foreign keys.
    int type = 0, op = 0;


    // Stock, level, lot and price are variants so that a test can leave one out: an invalid
    // QVariant is stored as NULL, which is how a part without a level, a lot or a price is made.
    // The name is built from the code, and the CSV and print checks look for it in that form.
    int part(const QString &code, const QVariant &stock, const QVariant &level, const QVariant &lot,
             const QVariant &price = QVariant())
    {
        return scalar(own(), "insert into SPARE_PART (ID_SPPTP, \"code\", \"name\", \"quantity\", \"reorder_point\", "
                             "\"min_reorder\", \"unit_cost\", ELETMECC) values (?, ?, ?, ?, ?, ?, ?, 'M') returning ID_SPP",
                      {type, code, QStringLiteral("RICAMBIO ") + code, stock, level, lot, price})
            .toInt();
    }
    // The phone number is the same for each supplier; the printed section heading is checked
    // against it.
    int supplier(const QString &code, const QString &name)
    {
        return scalar(own(), "insert into SUPPLIER (\"code\", \"name\", \"phone\") values (?, ?, '051 000') returning ID_SUP",
                      {code, name})
            .toInt();
    }
    // The code is the supplier's own code for the part, which the list shows as SUPPLIER_CODE. A
    // part may be linked to several suppliers by calling this once for each.
    void supplies(int sup, int spp, const QString &code)
    {
        exec(own(), "insert into PART_SUPPLY (\"code\", ID_SUP, ID_SPP) values (?, ?, ?)", {code, sup, spp});
    }
    // The statement writes the movement row and nothing else. priceAndSupplier() hands it to
    // StockMovement::apply as the callback, with the same part, quantity and price that apply
    // receives.
    void move(int spp, const QDate &day, const QVariant &time, double quantity, const QString &kind, const QVariant &price)
    {
        exec(own(), "insert into ADD_PICK (ID_SPP, ID_OP, \"A_date\", \"time\", QUANTITY, ADDPICK, PRICE) "
                    "values (?, ?, ?, ?, ?, ?, ?)",
             {spp, op, day, time, quantity, kind, price});
    }

    // The list as read: code -> field values.
    QHash<QString, QVariantMap> readList(QStringList *order = nullptr)
    {
        // The record set belongs to this function and goes away on return, so the values are
        // copied into maps first.
        std::unique_ptr<RecordSet> set(ReorderList::createRecordSet(own()));
        set->open();
        QHash<QString, QVariantMap> rows;
        for (int r = 0; r < set->recordCount(); ++r) {
            QVariantMap m;
            for (int f = 0; f < set->fieldCount(); ++f)
                m.insert(set->field(f).name, set->value(r, f));
            // Rows are keyed by part code, so a test must give its parts different codes: a second
            // row with the same code would replace the first here, though it would still appear
            // twice in `order`.
            rows.insert(m.value(QStringLiteral("code")).toString(), m);
            // The hash keeps no order, so a caller that checks the sequence of the rows passes a
            // list to receive it.
            if (order)
                *order << m.value(QStringLiteral("code")).toString();
        }
        return rows;
    }

private slots:
    void initTestCase()
    {
        TestDatabase::setUpEnvironment();
        // The CSV and PDF files are written to this directory. A failure here keeps Qt Test from
        // running any of the tests.
        QVERIFY(dir.isValid());
    }
    void init()
    {
        // The desk comes first because the inserts below go through its connection.
        openDesk();
        type = scalar(own(), "insert into SPP_TYPE (\"code\", \"name\") values ('T', 'TIPO') returning ID_SPPTP").toInt();
        // The operator row refers to a skill, so the skill has to exist before it.
        const int skill = SeedRows::skill(own(), QStringLiteral("S"), QStringLiteral("S"));
        op = scalar(own(), "insert into OPERATOR (\"code\", \"first_name\", \"second_name\", ID_SK) "
                           "values ('O', 'A', 'B', ?) returning ID_OP", {skill})
                 .toInt();
    }
    void cleanup()
    {
        // The print function set by a test comes from a PrintedPdf::Dialog local to that test,
        // which is gone by now. Clearing it here, where Qt Test also comes after a failed or
        // skipped test, keeps it from reaching the next one.
        PrintSupport::setPrintDialog({});
        closeDesk();
    }

    // Listed when the stock is at or below a set level; the suggestion brings the stock to the
    // level plus one lot.
    void listsAndSuggests_data()
    {
        // The three inputs are QVariant columns because level and lot must also be able to be
        // NULL, which a double column could not carry.
        QTest::addColumn<QVariant>("stock");
        QTest::addColumn<QVariant>("level");
        QTest::addColumn<QVariant>("lot");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<double>("suggested");
        // The suggestion is level - stock + lot: here 5 - 5 + 10 = 10. Stock equal to the level
        // already counts as due.
        QTest::newRow("at the level: one lot") << QVariant(5.0) << QVariant(5.0) << QVariant(10.0) << true << 10.0;
        // 5 - 2 + 10 = 13: the 3 missing pieces and a lot of 10, not rounded to whole lots.
        QTest::newRow("below: what is missing and a lot") << QVariant(2.0) << QVariant(5.0) << QVariant(10.0) << true << 13.0;
        QTest::newRow("empty shelf") << QVariant(0.0) << QVariant(4.0) << QVariant(6.0) << true << 10.0;
        QTest::newRow("fractions") << QVariant(0.25) << QVariant(1.5) << QVariant(0.5) << true << 1.75;
        // A NULL lot counts as nothing: 5 - 2 = 3. The part must still be listed with a figure,
        // not with an empty suggestion.
        QTest::newRow("no lot: up to the level") << QVariant(2.0) << QVariant(5.0) << QVariant() << true << 3.0;
        QTest::newRow("above the level") << QVariant(5.5) << QVariant(5.0) << QVariant(10.0) << false << 0.0;
        QTest::newRow("no level") << QVariant(0.0) << QVariant() << QVariant(10.0) << false << 0.0;
        // Stock 0 is not above level 0, so comparing the two alone would list the part. A level of
        // 0 has to be treated as no level at all.
        QTest::newRow("level 0") << QVariant(0.0) << QVariant(0.0) << QVariant(10.0) << false << 0.0;
    }
    void listsAndSuggests()
    {
        QFETCH(QVariant, stock);
        QFETCH(QVariant, level);
        QFETCH(QVariant, lot);
        QFETCH(bool, listed);
        QFETCH(double, suggested);
        part(QStringLiteral("P"), stock, level, lot);
        const auto rows = readList();
        QCOMPARE(rows.contains(QStringLiteral("P")), listed);
        // The rule exists both in the list and in needsReorder(), and the two must agree. The
        // function takes doubles, so a NULL level reaches it as 0.0 and falls under the same case
        // as "level 0".
        QCOMPARE(ReorderList::needsReorder(stock.toDouble(), level.toDouble()), listed);
        // A part that is not listed has no row to compare; the 0.0 in those data rows is only a
        // filler.
        if (listed)
            QCOMPARE(rows.value(QStringLiteral("P")).value(QStringLiteral("SUGGESTED")).toDouble(), suggested);
    }

    // The last price paid: the part's current price, as the latest receipt posted through the
    // store left it (a part never received has none). The first supplier by name with its code for
    // the part, the others beside it; parts grouped by supplier, those without one last.
    void priceAndSupplier()
    {
        // A1 is short by 4, B1 by 2, and C1 stands exactly at its level. Only C1 starts with a
        // price.
        const int a = part(QStringLiteral("A1"), 1.0, 5.0, 4.0), b = part(QStringLiteral("B1"), 0.0, 2.0, 2.0),
                  c = part(QStringLiteral("C1"), 3.0, 3.0, 1.0, 4.0);
        part(QStringLiteral("N1"), 0.0, 1.0, 1.0);
        // ZETA is inserted before ALFA, and linked to A1 first below, so a list that took
        // suppliers in order of insertion would fail the checks on A1.
        const int zeta = supplier(QStringLiteral("Z"), QStringLiteral("ZETA SPA")),
                  alfa = supplier(QStringLiteral("A"), QStringLiteral("ALFA SRL"));
        supplies(zeta, a, QStringLiteral("Z-A1"));
        supplies(alfa, a, QStringLiteral("ALFA-A1"));
        supplies(zeta, b, QStringLiteral("Z-B1"));
        supplies(alfa, c, QStringLiteral("ALFA-C1"));
        // Two receipts through the store, the second posted with an earlier day: its price is the
        // part's price now, as the catalogue shows it.
        for (const auto &[day, price] : {std::pair{QDate(2024, 5, 10), 77.0}, std::pair{QDate(2024, 3, 1), 12.5}}) {
            // The receipt dated 10 May at 77 is posted first and the one dated 1 March at 12.5
            // second. A list that looked for the latest date would show 77; the expected 12.5
            // shows that the order of posting decides.
            const StockMovement::Outcome outcome =
                StockMovement::apply(own(), StockMovement::Receipt, a, 2, price, [&, day = day, price = price] {
                    move(a, day, QTime(9, 0), 2, QStringLiteral("A"), price);
                });
            QCOMPARE(outcome, StockMovement::Posted);
        }
        // With the stock at 1 again, A1's suggestion is 5 - 1 + 4 = 8, the factor used in the
        // AMOUNT check below.
        exec(own(), "update SPARE_PART set \"quantity\" = 1 where ID_SPP = ?", {a});   // used up since

        QStringList order;
        const auto rows = readList(&order);
        // The supplier comes before the code in the sort: C1 precedes B1 because ALFA precedes
        // ZETA, and N1, without a supplier, closes the list.
        QCOMPARE(order, (QStringList{QStringLiteral("A1"), QStringLiteral("C1"), QStringLiteral("B1"), QStringLiteral("N1")}));
        const QVariantMap ra = rows.value(QStringLiteral("A1"));
        QCOMPARE(ra.value(QStringLiteral("LAST_PRICE")).toDouble(), 12.5);
        QCOMPARE(ra.value(QStringLiteral("SUPPLIER")).toString(), QStringLiteral("ALFA SRL"));
        QCOMPARE(ra.value(QStringLiteral("SUPPLIER_CODE")).toString(), QStringLiteral("ALFA-A1"));
        QCOMPARE(ra.value(QStringLiteral("OTHER_SUPPLIERS")).toString(), QStringLiteral("ZETA SPA"));
        QCOMPARE(ra.value(QStringLiteral("AMOUNT")).toDouble(), 8 * 12.5);
        const QVariantMap rb = rows.value(QStringLiteral("B1"));
        // An unknown price must stay null, and so must the amount; a zero would read as a part
        // that costs nothing.
        QVERIFY(rb.value(QStringLiteral("LAST_PRICE")).isNull() && rb.value(QStringLiteral("AMOUNT")).isNull());
        QCOMPARE(rb.value(QStringLiteral("SUPPLIER")).toString(), QStringLiteral("ZETA SPA"));
        QVERIFY(rb.value(QStringLiteral("OTHER_SUPPLIERS")).toString().isEmpty());
        // C1 has a price but no receipt in this test, so the figure can only come from the part's
        // own row.
        QCOMPARE(rows.value(QStringLiteral("C1")).value(QStringLiteral("LAST_PRICE")).toDouble(), 4.0);
        // For a part without a supplier ID_SUP is null while SUPPLIER holds a text to display.
        // Code that needs to tell such parts apart should test the id, not the name.
        QVERIFY(rows.value(QStringLiteral("N1")).value(QStringLiteral("ID_SUP")).isNull());
        QCOMPARE(rows.value(QStringLiteral("N1")).value(QStringLiteral("SUPPLIER")).toString(),
                 QStringLiteral("(nessun fornitore)"));
    }

    // The window from the "Strumenti" menu: its summary, its rows exported as CSV, its printed
    // page with a section per supplier and the amounts.
    void windowExportAndPrint()
    {
        // A1 is to be ordered in 5 - 1 + 4 = 8 pieces at 12.5, which makes 100. B1 has neither
        // price nor supplier, and OK1 stands above its level and must not appear anywhere.
        const int a = part(QStringLiteral("A1"), 1.0, 5.0, 4.0, 12.5);
        part(QStringLiteral("B1"), 0.0, 2.0, 2.0);
        part(QStringLiteral("OK1"), 9.0, 2.0, 2.0, 3.0);
        supplies(supplier(QStringLiteral("A"), QStringLiteral("ALFA SRL")), a, QStringLiteral("ALFA-A1"));
        dm->commit();

        TMAINdlg window;
        // Registration puts the entry into the menu, so it has to come before the menu is read.
        registerPurchasingDialogs(window);
        QMenu *tools = window.areaMenu(QStringLiteral("Strumenti"));
        QCOMPARE(tools->actions().size(), 1);
        QAction *entry = tools->actions().first();
        QCOMPARE(entry->text(), QStringLiteral("Ricambi da riordinare…"));
        auto *dlg = window.dialogs().get<ReorderDlg>(QStringLiteral("ReorderDlg"));
        QVERIFY(dlg && !dlg->commitsAfterwards());
        QVERIFY(dlg->prepare());
        QVERIFY(GuiTest::showActive(dlg));
        GuiTest::grabIfAsked(dlg, QStringLiteral("riordino"));
        QCOMPARE(dlg->list()->recordCount(), 2);
        // The estimate is A1's 100 alone: B1 has no price, so it adds nothing and is counted in
        // the brackets instead. The group without a supplier does not count as a supplier, hence
        // 1.
        QCOMPARE(dlg->Summary->text(), QStringLiteral("Ricambi da riordinare: 2 — fornitori: 1 — importo stimato: %1 "
                                                      "(non compresi i ricambi senza prezzo: 1)")
                                           .arg(QLocale().toCurrencyString(100.0)));

        const QString csv = dir.filePath(QStringLiteral("riordino.csv"));
        QVERIFY(dlg->Grid->exportCsv(csv));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Lines end in CR LF; skipping empty parts drops the piece after the last line end, which
        // leaves the headings and two rows.
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines.at(0).endsWith(QStringLiteral("Fornitore;Codice;Nome;Codice presso fornitore;Giacenza;"
                                                     "Livello di riordino;Lotto di riordino;Da ordinare;Ultimo prezzo;"
                                                     "Importo;Altri fornitori")),
                 qPrintable(lines.at(0)));
        // The comparison stops after the quantity to order, so the way price and amount are
        // written in the CSV is not checked here.
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("ALFA SRL;A1;RICAMBIO A1;ALFA-A1;1;5;4;8;")), qPrintable(lines.at(1)));

        // The skip comes after the window and CSV checks, so those still run on a machine without
        // the PDF tools.
        if (!PrintedPdf::available())
            QSKIP("pdftotext/pdfinfo (poppler-utils) not installed");
        PrintedPdf::Dialog pdf{dir.filePath(QStringLiteral("riordino.pdf"))};
        // The replacement must be in place before the click, so that printing goes to the PDF file
        // and no real dialog waits for a user.
        PrintSupport::setPrintDialog(pdf.function());
        QTest::mouseClick(dlg->PrintBtn, Qt::LeftButton);
        QCOMPARE(pdf.shown, 1);
        if (!qEnvironmentVariableIsEmpty("CMMS_SCREENSHOTS"))
            QFile::copy(pdf.pdf, QDir(qEnvironmentVariable("CMMS_SCREENSHOTS")).filePath(QStringLiteral("riordino.pdf")));
        const QStringList pages = PrintedPdf::pages(pdf.pdf);
        QCOMPARE(pages.size(), 1);
        // Runs of spaces and line breaks from the page layout become one space, so that a table
        // row can be compared as one string.
        const QString text = QString(pages.first()).replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
        // B1's row ends at the quantity, 2 - 0 + 2 = 4, with no price or amount after it. Its
        // section therefore totals 0,00 € and carries an asterisk, while the section of ALFA,
        // where the price is known, has none.
        for (const QString &expected :
             {QStringLiteral("Ricambi da riordinare al %1").arg(Clock::today().toString(QStringLiteral("dd/MM/yyyy"))),
              QStringLiteral("ALFA SRL Telefono: 051 000"), QStringLiteral("A1 RICAMBIO A1 ALFA-A1 1 5 4 8 12,50 € 100,00 €"),
              QStringLiteral("Totale (ricambi: 1) 100,00 €"), QStringLiteral("Ricambi senza fornitore"),
              QStringLiteral("B1 RICAMBIO B1 0 2 2 4"), QStringLiteral("Totale (ricambi: 1) 0,00 € *"),
              QStringLiteral("Importo stimato: 100,00 €"), QStringLiteral("Pagina 1 di 1")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral("\n---\n") + pages.first()));
        QVERIFY(!text.contains(QStringLiteral("OK1")));
        QVERIFY(messages->log.isEmpty());
    }

    // On screen the names of the parts and of their suppliers are whole, at the window's size and
    // on a laptop's screen (the long titles of the figures stand on two lines); the other
    // suppliers are what gives up room first.
    void namesAndSuppliersUncutOnScreen_data()
    {
        QTest::addColumn<QSize>("size");
        // An invalid size means that the dialog is left at the size it opens with.
        QTest::newRow("opening size") << QSize();
        QTest::newRow("laptop screen") << QSize(1366, 700);
    }
    void namesAndSuppliersUncutOnScreen()
    {
        QFETCH(QSize, size);
        const QStringList suppliers = {"MANUTENZIONI INDUSTRIALI SANTORO S.R.L.", "ELETTROFORNITURE BIANCO S.N.C.",
                                       "OFFICINE MECCANICHE SALA S.P.A."};
        const QStringList names = {"MOTORE ASINCRONO TRIFASE 0,75 KW 4 POLI B3", "CUSCINETTO A RULLI CONICI 30205 J2/Q",
                                   "KIT GUARNIZIONI CILINDRO PNEUMATICO 80X400"};
        for (int i = 0; i < 3; ++i) {
            const int sup = supplier(QString("S%1").arg(i), suppliers.at(i));
            // Stock 4, level 5 and lot 12 suggest 13 pieces, so the amount is 13 × 1234.56 =
            // 16049.28, wide enough to test that column too.
            const int spp = part(QString("MOT-0001%1").arg(i), 4.0, 5.0, 12.0, 1234.56);
            // part() derives the name from the code, so the long name is set afterwards.
            exec(own(), "update SPARE_PART set \"name\" = ? where ID_SPP = ?", {names.at(i), spp});
            supplies(sup, spp, QString("COD-%1").arg(900000 + i));
            // The second supplier decides what is listed, since the first by name wins. For i = 0
            // "ELETTROFORNITURE … BIS" sorts before "MANUTENZIONI …", so the row shows the longer
            // BIS name and the code X0; for i = 1 the supplier linked first stays in front.
            supplies(supplier(QString("T%1").arg(i), suppliers.at((i + 1) % 3) + QStringLiteral(" BIS")), spp, QString("X%1").arg(i));
        }
        dm->commit();
        ReorderDlg dlg(nullptr, dm.get());
        QVERIFY(dlg.prepare());
        if (size.isValid())
            dlg.resize(size);
        QVERIFY(GuiTest::showActive(&dlg));
        // Lets pending events run, so that the column widths are measured after the window has
        // been laid out.
        QTest::qWait(20);
        // Only the opening size is the dialog's own choice, so only then is its width held to the
        // laptop area.
        QVERIFY(size.isValid() || dlg.width() <= CmmsDialog::laptopArea().width());
        const QFontMetrics cells = dlg.Grid->fontMetrics();
        // Item views leave the focus margin plus one pixel free on both sides of a cell's text.
        // With a margin of 2 that makes 2 × (2 + 1) = 6 pixels that the text cannot use.
        const int margins = 2 * (dlg.Grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, dlg.Grid) + 1);
        // OTHER_SUPPLIERS is left out on purpose: it is the column allowed to be cut.
        for (const char *field : {"SUPPLIER", "name", "code", "SUPPLIER_CODE", "AMOUNT"}) {
            const int column = dlg.Grid->recordModel()->columnOf(QLatin1String(field));
            for (int r = 0; r < dlg.Grid->model()->rowCount(); ++r) {
                const QString text = dlg.Grid->model()->index(r, column).data().toString();
                QVERIFY2(cells.horizontalAdvance(text) <= dlg.Grid->columnWidth(column) - margins, qPrintable(text));
            }
        }
        GuiTest::grabIfAsked(&dlg, QStringLiteral("riordino-nomi"));
    }

    // Sorted by stock and filtered on screen, the window still prints and sums up the whole list
    // in its own order: each supplier once, by name, its parts by code, then the parts without one.
    void printIgnoresTheSortAndFilterOnScreen()
    {
        const int alfa = supplier(QStringLiteral("A"), QStringLiteral("ALFA SRL")),
                  zeta = supplier(QStringLiteral("Z"), QStringLiteral("ZETA SPA"));
        // Stocks that interleave the suppliers when sorted by them.
        supplies(zeta, part(QStringLiteral("Z2"), 3.0, 5.0, 1.0), QStringLiteral("Z-2"));
        // By stock the parts run A1, Z1, A2, Z2, N1, alternating between the suppliers. A print
        // that followed the grid would open the sections of ALFA and ZETA twice each.
        supplies(alfa, part(QStringLiteral("A2"), 2.0, 5.0, 1.0), QStringLiteral("ALFA-2"));
        supplies(zeta, part(QStringLiteral("Z1"), 1.0, 5.0, 1.0), QStringLiteral("Z-1"));
        supplies(alfa, part(QStringLiteral("A1"), 0.0, 5.0, 1.0), QStringLiteral("ALFA-1"));
        part(QStringLiteral("N1"), 4.0, 5.0, 1.0);
        dm->commit();

        ReorderDlg dlg(nullptr, dm.get());
        QVERIFY(dlg.prepare());
        QVERIFY(GuiTest::showActive(&dlg));
        dlg.Grid->sortBy(dlg.Grid->recordModel()->columnOf(QStringLiteral("quantity")), Qt::AscendingOrder);
        // The text occurs only in ALFA's name, so A1 and A2 remain. list() follows the view: its
        // count and its row 0 are those of the filtered, sorted grid.
        dlg.Grid->setFilterText(QStringLiteral("SRL"));
        QCOMPARE(dlg.list()->recordCount(), 2);
        QCOMPARE(dlg.list()->value(0, QStringLiteral("code")).toString(), QStringLiteral("A1"));
        QTest::mouseClick(dlg.RefreshBtn, Qt::LeftButton);
        // The refresh happens with the filter still on, yet the summary counts all 5 parts and
        // both suppliers.
        QVERIFY(dlg.Summary->text().startsWith(QStringLiteral("Ricambi da riordinare: 5 — fornitori: 2 —")));

        if (!PrintedPdf::available())
            QSKIP("pdftotext/pdfinfo (poppler-utils) not installed");
        PrintedPdf::Dialog pdf{dir.filePath(QStringLiteral("riordino-vista.pdf"))};
        PrintSupport::setPrintDialog(pdf.function());
        QTest::keyClick(GuiTest::focused(&dlg), Qt::Key_P, Qt::ControlModifier);
        QTRY_COMPARE(pdf.shown, 1);   // the button's shortcut clicks it a moment later
        const QString text = PrintedPdf::pages(pdf.pdf).join(QLatin1Char(' ')).replace(QRegularExpression(QStringLiteral("\\s+")),
                                                                                         QStringLiteral(" "));
        // Each heading must occur exactly once; a section broken up by the screen order would
        // repeat it.
        for (const char *heading : {"ALFA SRL Telefono", "ZETA SPA Telefono", "Ricambi senza fornitore"})
            QVERIFY2(text.count(QLatin1String(heading)) == 1, qPrintable(heading + QStringLiteral("\n---\n") + text));
        qsizetype at = 0;
        for (const char *next : {"ALFA SRL Telefono", "RICAMBIO A1", "RICAMBIO A2", "Totale (ricambi: 2)", "ZETA SPA Telefono",
                                 "RICAMBIO Z1", "RICAMBIO Z2", "Totale (ricambi: 2)", "Ricambi senza fornitore", "RICAMBIO N1",
                                 "Totale (ricambi: 1)", "Ricambi: 5"}) {
            // Each search starts where the previous text was found, so the texts must follow one
            // another in this order. That is why "Totale (ricambi: 2)" can stand in the list
            // twice: the second search starts at ZETA's heading, past ALFA's total.
            at = text.indexOf(QLatin1String(next), at);
            QVERIFY2(at >= 0, qPrintable(next + QStringLiteral("\n---\n") + text));
        }
        // What the user chose on screen stays.
        QCOMPARE(dlg.list()->recordCount(), 2);
        // Printing and refreshing use the list's own order without resetting the grid, so the sort
        // column must still be the stock.
        QCOMPARE(dlg.Grid->sortColumn(), dlg.Grid->recordModel()->columnOf(QStringLiteral("quantity")));
        QVERIFY(messages->log.isEmpty());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after
// it.
QTEST_MAIN(TestPurchasing)
#include "tst_purchasing.moc"
