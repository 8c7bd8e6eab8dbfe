// Labels: every label of a sheet read back from the PDF with a barcode reader, from the first
// free label on and over to the next sheet, on the three sheets and the label printer's label;
// long codes and names fitted to their label; the label window opened from "Macchine", the
// selector and the catalogue, what its buttons tick, the first free label it remembers, and the
// word before a name is printed shortened.
//
// The plant (WorkOrderFixture): M1 - A (M1/A) - B (M1/A/B) - C (M1/A/B/C), M2; spare parts P1 and
// P2 (CUSCINETTI), P3 (GUARNIZIONI).

#include "LabelPdf.h"
#include "LabelsPlant.h"

#include "support/GuiTest.h"
#include "support/MessageRecorder.h"
#include "support/PrintedPdf.h"
#include "support/TestDatabase.h"
#include "workorders/WorkOrderFixture.h"

#include "app/AreaRegistration.h"
#include "app/PrintSupport.h"
#include "app/RecordGrid.h"
#include "app/SearchLine.h"
#include "app/TMAINdlg.h"
#include "assets/TFLdlg.h"
#include "assets/TFLselectDlg.h"
#include "data/DataModule.h"
#include "labels/Barcode.h"
#include "labels/LabelDlg.h"
#include "labels/LabelPrinter.h"
#include "stores/TSPPDlg.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {

// The longest codes the tables hold: a spare part's code of 100 characters, a level-3 part's
// full code of four codes of 8; the longest names: 255 characters of a machine or part.
const QString LongPartCode = QStringLiteral("RIC-%1").arg(QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ").repeated(3)).left(100);
const QString LongFullCode = QStringLiteral("PRESSA12/GRUPPO12/MOTORE12/ALBERO12");
const QString LongName = QStringLiteral("GRUPPO DI ALIMENTAZIONE IDRAULICA DELLA PRESSA PRINCIPALE CON POMPA A PISTONI ASSIALI, "
                                        "ACCUMULATORE, VALVOLE DI SICUREZZA E CIRCUITO DI RAFFREDDAMENTO DELL'OLIO MONTATO "
                                        "SUL LATO OPERATORE DELLA LINEA DI STAMPAGGIO NUMERO DUE DEL REPARTO LAMIERA")
                             .left(255);

QList<LabelItem> numbered(int count)
{
    QList<LabelItem> items;
    for (int i = 1; i <= count; ++i)
        items << LabelItem{QStringLiteral("M%1/GRUPPO%1/MOTORE").arg(i), QStringLiteral("POMPA CENTRIFUGA N. %1").arg(i)};
    return items;
}

} // namespace

class TestLabels : public QObject, LabelsPlant {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> folder;

    // Every label of every page: the code read in its place, nothing where no label was printed,
    // and its box holding the code and the name whole.
    void checkPrinted(const QString &pdf, const LabelFormat &format, int firstFree, const QList<LabelItem> &items)
    {
        int slot = format.isSheet() ? firstFree - 1 : 0, page = 1, next = 0;
        const int pages = format.pagesFor(int(items.size()), firstFree);
        QCOMPARE(PrintedPdf::pages(pdf).size(), pages);
        for (page = 1; page <= pages; ++page) {
            const QImage picture = LabelPdf::page(pdf, page, folder->path());
            QVERIFY(!picture.isNull());
            for (int s = 0; s < format.perPage(); ++s) {
                const QRectF label = format.labelRect(s);
                const bool printed = (page > 1 || s >= slot) && next < items.size();
                const QStringList read = LabelPdf::codesIn(picture, label, folder->path());
                if (!printed) {
                    QVERIFY2(read.isEmpty(), qPrintable(QStringLiteral("page %1 label %2 holds %3").arg(page).arg(s + 1)
                                                            .arg(read.join(QLatin1Char(',')))));
                    continue;
                }
                const LabelItem &item = items.at(next++);
                QCOMPARE(read, QStringList{item.code});
                const QRectF box = LabelPrinter::textBox(format.label, format.isSheet()).translated(label.topLeft());
                QCOMPARE(LabelPdf::joined(LabelPdf::textIn(pdf, page, box)), LabelPdf::joined(item.code + item.name));
            }
        }
        QCOMPARE(next, int(items.size()));
    }

    static QStringList tickedIn(const LabelDlg &dlg)
    {
        QStringList codes;
        for (const LabelItem &item : dlg.chosen())
            codes << item.code;
        return codes;
    }

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    void init()
    {
        setUp();
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
    }
    void cleanup()
    {
        LabelDlg::setRunner({});
        LabelDlg::setShared(nullptr);
        PrintSupport::setPrintDialog({});
        tearDown();
    }

    // ---- the printed labels, read back

    void sheetsReadBack_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("firstFree");
        QTest::addColumn<QList<LabelItem>>("items");
        QTest::newRow("3x8, a whole sheet") << "A4-3x8" << 1 << numbered(24);
        QTest::newRow("3x8 from label 5, over to a second sheet") << "A4-3x8" << 5 << numbered(24);
        QTest::newRow("3x7 from its last label") << "A4-3x7" << 21 << numbered(3);
        QTest::newRow("2x7, the second half of a sheet") << "A4-2x7" << 8 << numbered(7);
        QTest::newRow("62x29, a label a page") << "62x29" << 1 << numbered(3);
        // The longest names that fit the smallest label whole: a spare part's (100 characters).
        const QList<LabelItem> longOnes{{LongPartCode, LongName.left(100)},
                                        {LongFullCode, LongName.left(100)},
                                        {QStringLiteral("M1"), QStringLiteral("PRESSA")}};
        QTest::newRow("long codes and names, 62x29") << "62x29" << 1 << longOnes;
        QTest::newRow("long codes and names, 3x7") << "A4-3x7" << 1 << longOnes;
        QTest::newRow("long codes and names, 3x8") << "A4-3x8" << 2 << longOnes;
    }
    void sheetsReadBack()
    {
        QFETCH(QString, format);
        QFETCH(int, firstFree);
        QFETCH(QList<LabelItem>, items);
        if (!LabelPdf::available())
            QSKIP("pdftoppm, pdftotext or zbarimg missing (poppler-utils, zbar-tools)");
        const LabelFormat *f = LabelFormat::byId(format);
        QVERIFY(f);
        PrintedPdf::Dialog dialog{folder->filePath(QStringLiteral("labels.pdf"))};
        PrintSupport::setPrintDialog(dialog.function());
        QVERIFY(LabelPrinter::print(items, *f, firstFree));
        QCOMPARE(dialog.shown, 1);
        const QSizeF points = f->page * (72 / 25.4);
        const QSizeF size = PrintedPdf::pageSize(dialog.pdf);
        QVERIFY2(qAbs(size.width() - points.width()) < 1 && qAbs(size.height() - points.height()) < 1,
                 qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
        checkPrinted(dialog.pdf, *f, firstFree, items);
        QVERIFY(messages->log.isEmpty());
    }

    // The shared printer prints the next sheet or list on the paper it had.
    void printerPaperPutBack()
    {
        QPrinter &printer = PrintSupport::sharedPrinter();
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
        const QPageLayout before = printer.pageLayout();
        const bool fullPage = printer.fullPage();
        for (const bool confirmed : {true, false}) {
            PrintedPdf::Dialog dialog{folder->filePath(QStringLiteral("one.pdf"))};
            dialog.accept = confirmed;
            PrintSupport::setPrintDialog(dialog.function());
            QCOMPARE(LabelPrinter::print(numbered(1), *LabelFormat::byId(QStringLiteral("62x29")), 1), confirmed);
            QVERIFY(printer.pageLayout().isEquivalentTo(before));
            QCOMPARE(printer.fullPage(), fullPage);
        }
    }

    // ---- texts fitted to their label

    void textsFit_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shortened");
        QTest::addColumn<double>("codeAtLeast");   // points
        QTest::newRow("short, on the label printer") << "62x29" << "M1" << "PRESSA" << false << 13.0;
        QTest::newRow("short, on 3x8") << "A4-3x8" << "M1/A" << "GRUPPO" << false << 15.0;
        QTest::newRow("full code of four levels, 62x29") << "62x29" << LongFullCode << "ALBERO" << false << 7.0;
        QTest::newRow("spare part code of 100, 62x29") << "62x29" << LongPartCode << "CUSCINETTO" << false << 6.5;
        QTest::newRow("code and name of 100, 62x29") << "62x29" << LongPartCode << LongName.left(100) << false << 6.5;
        QTest::newRow("name of 255, 2x7") << "A4-2x7" << LongFullCode << LongName << false << 7.0;
        QTest::newRow("name of 255, 3x7") << "A4-3x7" << QStringLiteral("M1/A") << LongName << false << 7.0;
        // The name is cut, the code stays large.
        QTest::newRow("name of 255, 62x29") << "62x29" << LongFullCode << LongName << true << 7.0;
        QTest::newRow("name beyond any column, 3x8") << "A4-3x8" << "M1/A" << LongName.repeated(2) << true << 8.0;
        QTest::newRow("one word too long for a line") << "A4-3x8" << "P1" << QString(60, QLatin1Char('W')) << false << 10.0;
    }
    void textsFit()
    {
        QFETCH(QString, format);
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(bool, shortened);
        QFETCH(double, codeAtLeast);
        const LabelFormat *f = LabelFormat::byId(format);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const double mm = printer.resolution() / 25.4;
        const QRectF box = LabelPrinter::textBox(f->label, f->isSheet());
        const QSizeF size(box.width() * mm, box.height() * mm);
        const LabelPrinter::Text text = LabelPrinter::fit({code, name}, size, &printer);
        QCOMPARE(text.shortened, shortened);
        QCOMPARE(text.codeLines.join(QString()), code);   // never cut, whatever its length
        QVERIFY2(text.codeFont.pointSizeF() >= codeAtLeast, qPrintable(QString::number(text.codeFont.pointSizeF())));
        QVERIFY(text.height(&printer) <= size.height() + 1);
        const QFontMetricsF codeMetrics(text.codeFont, &printer), nameMetrics(text.nameFont, &printer);
        for (const QString &line : text.codeLines)
            QVERIFY2(codeMetrics.horizontalAdvance(line) <= size.width() + 1, qPrintable(line));
        for (const QString &line : text.nameLines)
            QVERIFY2(nameMetrics.horizontalAdvance(line) <= size.width() + 1, qPrintable(line));
        if (shortened)
            QVERIFY(text.nameLines.last().endsWith(QChar(0x2026)));
        else
            QCOMPARE(LabelPdf::joined(text.nameLines.join(QString())), LabelPdf::joined(name.simplified()));
    }

    void barcodeOfEveryCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("machine") << "M1";
        QTest::newRow("full code") << LongFullCode;
        QTest::newRow("spare part of 100") << LongPartCode;
        QTest::newRow("accents and blanks") << "CAFFÈ 2/À";
    }
    void barcodeOfEveryCode()
    {
        QFETCH(QString, code);
        if (!LabelPdf::available())
            QSKIP("zbarimg missing (zbar-tools)");
        const Barcode qr = Barcode::qrCode(code);
        QVERIFY2(qr.isValid(), qPrintable(qr.error()));
        QImage image(400, 400, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        QVERIFY(qr.draw(p, QRectF(0, 0, 400, 400)));
        p.end();
        QCOMPARE(LabelPdf::codesIn(image, QRectF(0, 0, 400 * 25.4 / LabelPdf::Dpi, 400 * 25.4 / LabelPdf::Dpi),
                                   folder->path()),
                 QStringList{code});
    }

    // ---- the window

    // Opened from each place with the row the user stood on ticked; its buttons tick that one
    // alone, it with its parts (by their keys: a part whose full code still carries an old
    // machine code is below its machine all the same), the parts of a type, all, none.
    void windowTicks_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("ticked");
        const QStringList assets{"M1", "M1/A", "M1/A/B", "M1/A/B/C", "M2", "OLD/A/B/X"};
        QTest::newRow("Macchine, level 1 part") << "TFLdlg" << "" << QStringList{"M1/A"};
        QTest::newRow("Macchine, with its parts") << "TFLdlg" << "WithParts"
                                                  << QStringList{"M1/A", "M1/A/B", "M1/A/B/C", "OLD/A/B/X"};
        QTest::newRow("Macchine, all") << "TFLdlg" << "All" << assets;
        QTest::newRow("Macchine, none") << "TFLdlg" << "None" << QStringList{};
        QTest::newRow("selector, level 2 part") << "TFLselectDlg" << "" << QStringList{"M1/A/B"};
        QTest::newRow("selector, with its parts") << "TFLselectDlg" << "WithParts"
                                                  << QStringList{"M1/A/B", "M1/A/B/C", "OLD/A/B/X"};
        QTest::newRow("catalogue, the part") << "TSPPDlg" << "" << QStringList{"P2"};
        QTest::newRow("catalogue, its type") << "TSPPDlg" << "OfType" << QStringList{"P1", "P2"};
        QTest::newRow("catalogue, only this after all") << "TSPPDlg" << "All,OnlyThis" << QStringList{"P2"};
    }
    void windowTicks()
    {
        QFETCH(QString, from);
        QFETCH(QString, button);
        QFETCH(QStringList, ticked);
        // A part posted under M1/A/B before M1's code changed from OLD: its full code says OLD.
        WorkOrderFixture::exec(own(), QStringLiteral("insert into LEVEL3 (\"code\", \"code_prefix\", \"name\", ID_LV2) "
                                                     "values ('X', 'OLD/A/B/X', 'VECCHIA', ?)"),
                               {plant.id["B"]});
        dm->commit();
        main = std::make_unique<TMAINdlg>();
        registerAllDialogs(*main);
        QStringList seen;
        int runs = 0;
        LabelDlg::setRunner([&](LabelDlg &dlg) {
            ++runs;
            for (const QString &name : button.split(QLatin1Char(','), Qt::SkipEmptyParts))
                QTest::mouseClick(dlg.findChild<QPushButton *>(name), Qt::LeftButton);
            seen = tickedIn(dlg);
            dlg.show();
            GuiTest::grabIfAsked(&dlg, QStringLiteral("labels-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
            dlg.hide();
            return false;
        });
        CmmsDialog *window = main->dialogs().dialog(from);
        QVERIFY(window->prepare());
        QVERIFY(GuiTest::showActive(window));
        GuiTest::grabIfAsked(window, QStringLiteral("from-") + from);
        if (auto *editor = qobject_cast<TFLdlg *>(window)) {
            editor->levelGrid(1)->setFocus(Qt::MouseFocusReason);   // the level-1 page in front, on A
            QTest::mouseClick(editor->LabelsBtn, Qt::LeftButton);
        } else if (auto *selector = qobject_cast<TFLselectDlg *>(window)) {
            selector->levelGrid(2)->setFocus(Qt::MouseFocusReason);   // the level-2 list, on B
            QTest::mouseClick(selector->LabelsBtn, Qt::LeftButton);
        } else if (auto *catalogue = qobject_cast<TSPPDlg *>(window)) {
            QVERIFY(dm->ZQuery_SPARE_PART->locate(QStringLiteral("ID_SPP"), plant.id["CUSCINETTO 6305"]));
            QTest::mouseClick(catalogue->LabelsBtn, Qt::LeftButton);
        }
        window->hide();
        QCOMPARE(runs, 1);
        QCOMPARE(seen, ticked);
        QCOMPARE(LabelDlg::shared(nullptr), main->dialogs().get<LabelDlg>(QStringLiteral("LabelDlg")));
    }

    // By the keyboard: the filter finds a row, Invio goes to the list, Invio (or Space) there
    // ticks the row and prints nothing; ticks stay on rows the filter hides.
    void keyboardTicks()
    {
        LabelDlg dlg;
        PrintedPdf::Dialog dialog{folder->filePath(QStringLiteral("never.pdf"))};
        PrintSupport::setPrintDialog(dialog.function());
        QStringList seen;
        LabelDlg::setRunner([&](LabelDlg &d) {
            if (!GuiTest::showActive(&d))
                return false;
            GuiTest::type(d.Filter, QStringLiteral("motore"));
            QTest::keyClick(d.Filter, Qt::Key_Return);
            if (QApplication::focusWidget() != d.List)
                return false;
            QTest::keyClick(d.List, Qt::Key_Return);
            seen = tickedIn(d);
            QTest::keyClick(d.List, Qt::Key_Space);
            seen << tickedIn(d);
            d.hide();
            return true;
        });
        QVERIFY(dlg.printAssets(0, plant.id["M2"]));
        QCOMPARE(seen, (QStringList{"M1/A/B", "M2", "M2"}));
        QCOMPARE(dialog.shown, 0);
    }

    // A row being typed is posted or cancelled first: the labels print what is stored.
    void editedRowFirst()
    {
        main = std::make_unique<TMAINdlg>();
        registerAllDialogs(*main);
        int runs = 0;
        LabelDlg::setRunner([&](LabelDlg &) { return ++runs, false; });
        auto *editor = main->dialogs().get<TFLdlg>(QStringLiteral("TFLdlg"));
        QVERIFY(editor->prepare());
        QVERIFY(GuiTest::showActive(editor));
        QVERIFY(GuiTest::press(editor->levelNavigator(0), Navigator::Edit));
        QTest::mouseClick(editor->LabelsBtn, Qt::LeftButton);
        QCOMPARE(runs, 0);
        QCOMPARE(messages->lastKind(), Messages::Warning);
        GuiTest::press(editor->levelNavigator(0), Navigator::Cancel);
        QTest::mouseClick(editor->LabelsBtn, Qt::LeftButton);
        QCOMPARE(runs, 1);
        editor->hide();
    }

    // Printed from the window from its first free label; the next print goes on from the label
    // after the last one printed, on each format by itself; a new sheet after a full one.
    void windowPrintsFromTheFirstFreeLabel()
    {
        if (!LabelPdf::available())
            QSKIP("pdftoppm, pdftotext or zbarimg missing (poppler-utils, zbar-tools)");
        LabelDlg dlg;
        PrintedPdf::Dialog dialog{folder->filePath(QStringLiteral("window.pdf"))};
        PrintSupport::setPrintDialog(dialog.function());
        QList<int> firstFree;
        QString format;
        LabelDlg::setRunner([&](LabelDlg &d) {
            d.setFormat(format);
            firstFree << d.FirstFree->value();
            if (firstFree.size() == 1)
                d.FirstFree->setValue(23);
            d.chooseWithParts();
            if (!d.PrintBtn->isEnabled())
                return false;
            QTest::mouseClick(d.PrintBtn, Qt::LeftButton);
            return d.result() == QDialog::Accepted;
        });
        format = QStringLiteral("A4-3x8");
        QVERIFY(dlg.printAssets(1, plant.id["A"]));   // M1/A, M1/A/B, M1/A/B/C from label 23
        checkPrinted(dialog.pdf, *LabelFormat::byId(format), 23,
                     {{"M1/A", "GRUPPO"}, {"M1/A/B", "MOTORE"}, {"M1/A/B/C", "ALBERO"}});
        QVERIFY(dlg.printAssets(0, plant.id["M2"]));   // on the second sheet's label 2
        checkPrinted(dialog.pdf, *LabelFormat::byId(format), 2, {{"M2", "TORNIO"}});
        format = QStringLiteral("A4-2x7");
        QVERIFY(dlg.printAssets(0, plant.id["M2"]));   // another paper: its own first label
        QCOMPARE(firstFree, (QList<int>{1, 2, 1}));
        QVERIFY(messages->log.isEmpty());
    }

    // A name that does not fit whole is said before printing: "No" prints nothing and keeps the
    // window open, "Sì" prints it shortened.
    void shortenedNameAsked()
    {
        WorkOrderFixture::exec(own(), QStringLiteral("update MACHINE set \"name\" = ?"), {LongName});
        dm->commit();
        LabelDlg dlg;
        PrintedPdf::Dialog dialog{folder->filePath(QStringLiteral("cut.pdf"))};
        PrintSupport::setPrintDialog(dialog.function());
        bool printedAtNo = true;
        LabelDlg::setRunner([&](LabelDlg &d) {
            d.setFormat(QStringLiteral("62x29"));
            d.chooseAll();
            messages->answers.enqueue(false);
            printedAtNo = d.PrintBtnClick() || d.result() == QDialog::Accepted;
            messages->answers.enqueue(true);
            return d.PrintBtnClick();
        });
        QVERIFY(dlg.printAssets(0, plant.id["M2"]));
        QVERIFY(!printedAtNo);
        QCOMPARE(dialog.shown, 1);
        QCOMPARE(messages->log.size(), 2);
        const QString question = messages->log.at(0).second;
        QVERIFY2(question.startsWith(QStringLiteral("Il nome di 2 etichette non entra per intero")), qPrintable(question));
        QVERIFY(question.contains(QStringLiteral("\nM1\n")) && question.contains(QStringLiteral("\nM2\n")));
        QCOMPARE(PrintedPdf::pages(dialog.pdf).size(), 5);
    }
};

QTEST_MAIN(TestLabels)
#include "tst_labels.moc"
