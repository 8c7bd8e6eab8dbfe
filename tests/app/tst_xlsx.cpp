// "Esporta Excel…": the workbook read back cell by cell (the sheet's XML, unzipped) has the list's
// title and period, bold frozen titles, numbers, money, days and times as typed cells, texts as
// texts (never a formula), widths that fit; LibreOffice opens it with the same values; a workbook
// (or a CSV file) that cannot be written leaves an older file as it was.

#include "support/GuiTest.h"
#include "support/DeskFixture.h"
#include "support/MessageRecorder.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"

#include "app/RecordGrid.h"
#include "app/XlsxExport.h"
#include "data/DataModule.h"
#include "data/RecordSet.h"
#include "data/TableCatalogue.h"

#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cmath>
#include <memory>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// One cell as the sheet's XML gives it. A lookup of a reference that is not in the sheet returns a
// default one, so a test that must tell a missing cell from an empty one asks cells.contains().
struct Cell {
    QString type;    // the t attribute: "inlineStr", "s", "str", "" for a number
    // Position in the cellXfs list of the styles, so the index into Workbook::numFmt and fontOf. A
    // cell without the attribute gets 0, the first style.
    int style = 0;
    QString value;   // the number, or the text
    // Set by an f element inside the cell. A text that merely begins with "=" leaves it false, and
    // that is the difference the tests look for.
    bool formula = false;
};

// The parts of a workbook the tests ask about. A cell's look is found in two steps: its style
// gives a format id and a font number, and these give the code and the boldness.
struct Workbook {
    QHash<QString, Cell> cells;           // by reference ("A5")
    QList<QPair<int, double>> widths;     // column (from 1), width
    QString frozen;                       // the pane's top left cell when frozen
    // Both grow together, one entry for each xf inside cellXfs, so the same style number is good
    // for either list.
    QList<int> numFmt, fontOf;            // per cell style: number format id, font
    // Holds the formats the styles declare themselves. An id that is not declared there gives an
    // empty code.
    QHash<int, QString> formats;          // number format id -> code
    QList<bool> boldFont;
    // Stays false when the sheet or the styles could not be unzipped. Check it first, since the
    // other members are then just empty.
    bool read = false;

    // A cell of style 2 takes the id in numFmt[2] and looks that id up in formats. A style out of
    // range falls back to id 0 instead of failing.
    QString format(const Cell &c) const { return formats.value(numFmt.value(c.style)); }
    bool bold(const Cell &c) const { return boldFont.value(fontOf.value(c.style)); }
};

// The -p option writes the member's bytes to the standard output and nothing else. A member that
// is not in the archive gives an empty array, which is how readBack notices it.
QByteArray unzipped(const QString &file, const QString &member)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, member});
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

// Reads the shared texts first, because the sheet's cells refer to them by number, then the sheet,
// then the styles. Cells keep their style number, and it is resolved when format() or bold() is
// asked.
Workbook readBack(const QString &file)
{
    Workbook book;
    const QByteArray sheet = unzipped(file, QStringLiteral("xl/worksheets/sheet1.xml"));
    const QByteArray styles = unzipped(file, QStringLiteral("xl/styles.xml"));
    if (sheet.isEmpty() || styles.isEmpty())
        return book;
    // The position in this list is the number a cell of type "s" holds. Every t element adds one
    // entry, so the numbers agree as long as a shared text is a single t. A workbook with inline
    // texts leaves the list empty.
    QStringList shared;
    for (QXmlStreamReader x(unzipped(file, QStringLiteral("xl/sharedStrings.xml"))); !x.atEnd();)
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("t"))
            shared << x.readElementText();
    QXmlStreamReader x(sheet);
    // The reference of the c element met last. The v, t and f elements inside a cell carry no
    // reference of their own and are stored under this one.
    QString ref;
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = x.attributes();
        if (x.name() == QLatin1String("c")) {
            ref = a.value(QLatin1String("r")).toString();
            // The [] operator makes the entry even when the cell has a style and no value, so such
            // a cell is in the hash with an empty value.
            book.cells[ref].type = a.value(QLatin1String("t")).toString();
            book.cells[ref].style = a.value(QLatin1String("s")).toInt();
        } else if (x.name() == QLatin1String("v") || x.name() == QLatin1String("t")) {
            // The type was stored when the c element began, so it is known here whether the value
            // is a number, a text or a position in the shared texts.
            Cell &c = book.cells[ref];
            c.value = x.readElementText();
            if (c.type == QLatin1String("s"))
                c.value = shared.value(c.value.toInt());
        } else if (x.name() == QLatin1String("f")) {
            book.cells[ref].formula = true;
        } else if (x.name() == QLatin1String("col")) {
            // One col element can stand for a run of equal columns: min 2 and max 4 add three
            // entries, for columns 2, 3 and 4.
            for (int col = a.value(QLatin1String("min")).toInt(); col <= a.value(QLatin1String("max")).toInt(); ++col)
                book.widths << qMakePair(col, a.value(QLatin1String("width")).toDouble());
        } else if (x.name() == QLatin1String("pane") && a.value(QLatin1String("state")) == QLatin1String("frozen")) {
            // A pane that is split without being frozen is passed over, so the member stays empty
            // for it.
            book.frozen = a.value(QLatin1String("topLeftCell")).toString();
        }
    }
    QXmlStreamReader s(styles);
    // The styles hold xf and font elements outside these two lists as well, for named styles and
    // conditional formats. Counting those would shift the positions that the cells' style numbers
    // and the font numbers refer to.
    bool inXfs = false, inFonts = false;
    while (!s.atEnd()) {
        const auto token = s.readNext();
        // The end of a list must switch its flag off again, otherwise the elements of the lists
        // after it would be added.
        if (token == QXmlStreamReader::EndElement) {
            if (s.name() == QLatin1String("cellXfs"))
                inXfs = false;
            if (s.name() == QLatin1String("fonts"))
                inFonts = false;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const auto a = s.attributes();
        if (s.name() == QLatin1String("numFmt"))
            book.formats.insert(a.value(QLatin1String("numFmtId")).toInt(), a.value(QLatin1String("formatCode")).toString());
        else if (s.name() == QLatin1String("cellXfs"))
            inXfs = true;
        else if (s.name() == QLatin1String("fonts"))
            inFonts = true;
        else if (inXfs && s.name() == QLatin1String("xf")) {
            // The two values are added in the same step to keep the lists aligned.
            book.numFmt << a.value(QLatin1String("numFmtId")).toInt();
            book.fontOf << a.value(QLatin1String("fontId")).toInt();
        } else if (inFonts && s.name() == QLatin1String("font"))
            book.boldFont << false;
        else if (inFonts && s.name() == QLatin1String("b"))
            book.boldFont.last() = true;
    }
    // Says that both members were found, not that their XML was well formed: a reading error ends
    // the loops above just as the end of the data does.
    book.read = true;
    return book;
}

} // namespace

// Every test gets its own folder, record set and grid from init(), and cleanup() drops them again.
// The same object serves all tests, so whatever is added here must be reset there too.
class TestXlsx : public QObject, public DeskFixture {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<RecordSet> set;
    std::unique_ptr<RecordGrid> grid;
    QWidget window;

    void addSkill(const QString &code, const QString &name) { SeedRows::skill(own(), code, name); }

private slots:
    void initTestCase()
    {
        TestDatabase::setUpEnvironment();
        // A skip in initTestCase passes over all tests of the class, since none of them could read
        // a workbook back without unzip.
        if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
            QSKIP("unzip not installed (scripts/install-deps installs it)");
    }
    void init()
    {
        openDesk(Desk::Unwatched);
        dir = std::make_unique<QTemporaryDir>();
        // The name looks like a formula on purpose: it must reach the workbook as a text. The
        // three skills are added out of order, and the select below sorts them to ELE, IDR, MEC,
        // the row order the tests count on.
        addSkill(QStringLiteral("MEC"), QStringLiteral("=SOMMA(A1:A3)"));
        addSkill(QStringLiteral("ELE"), QStringLiteral("ELETTRICISTA DI TURNO"));
        addSkill(QStringLiteral("IDR"), QStringLiteral("IDRAULICO"));
        set = std::make_unique<RecordSet>(dm->ZConnection(), QStringLiteral("exported"),
                                          QStringLiteral("select * from SKILL order by \"code\""));
        set->setColumns(*TableCatalogue::table(QStringLiteral("SKILL")));
        // The calculated fields add a column of each remaining type, without a table that has them
        // all.
        set->addCalculated(QStringLiteral("amount"), FieldType::Double).format = DisplayFormat::Money;
        FieldDef &hours = set->addCalculated(QStringLiteral("hours"), FieldType::Double);
        hours.format = DisplayFormat::Digits;
        // The handler below gives a value with twelve decimals, more than the eight shown here, so
        // the test can tell whether the workbook holds the value itself or its displayed text.
        hours.digits = 8;
        set->addCalculated(QStringLiteral("count"), FieldType::Integer);
        set->addCalculated(QStringLiteral("day"), FieldType::Date);
        set->addCalculated(QStringLiteral("at"), FieldType::Time);
        // The ELE row gets the awkward values: a negative amount, a leap day, a late hour. The
        // other two rows share theirs, apart from the amount.
        set->setCalcHandler([](RecordSet &s, int row) {
            const QString code = s.value(row, QStringLiteral("code")).toString();
            const bool ele = code == QLatin1String("ELE"), idr = code == QLatin1String("IDR");
            // Three cases: -1234.5 for ELE, no value at all for IDR, 23630 for MEC. The null one
            // shows what the export does with a missing amount.
            s.setCalculatedValue(row, QStringLiteral("amount"), ele ? QVariant(-1234.5) : idr ? QVariant() : QVariant(23630.0));
            s.setCalculatedValue(row, QStringLiteral("hours"), ele ? 0.25 : 171.428571428571);
            s.setCalculatedValue(row, QStringLiteral("count"), ele ? 3 : 1000000);
            s.setCalculatedValue(row, QStringLiteral("day"), ele ? QDate(2024, 2, 29) : QDate(2026, 3, 29));
            s.setCalculatedValue(row, QStringLiteral("at"), ele ? QTime(23, 45) : QTime(7, 5));
        });
        // Opened last, when the columns, the calculated fields and their handler are all in place.
        set->open();
        // A list that is not printable takes this title for cell A1.
        window.setWindowTitle(QStringLiteral("Specializzazioni"));
        grid = std::make_unique<RecordGrid>(set.get(), &window);
        grid->addColumn(QStringLiteral("code"), QStringLiteral("Codice"));
        grid->addColumn(QStringLiteral("name"), QStringLiteral("Nome"));
        // The two leading blanks are deliberate: the workbook is expected to have "Totale" without
        // them.
        grid->addColumn(QStringLiteral("amount"), QStringLiteral("  Totale"));
        grid->addColumn(QStringLiteral("hours"), QStringLiteral("MTBF (ore)"));
        grid->addColumn(QStringLiteral("count"), QStringLiteral("Guasti"));
        grid->addColumn(QStringLiteral("day"), QStringLiteral("Giorno"));
        grid->addColumn(QStringLiteral("at"), QStringLiteral("Ora"));
        // Part of the grid, but it must not reach the workbook. The tests look for it in the
        // column after the last title.
        grid->addHiddenColumn(QStringLiteral("ID_SK"));
    }
    void cleanup()
    {
        // The file chooser and the list actions are not tied to one grid, so they would still be
        // in force in the next test if they were left here.
        XlsxExport::setSaveFileChooser({});
        RecordGrid::clearListActions();
        // The reverse of the order in init(): the grid was built on the record set, and the set on
        // the connection of the desk closed last.
        grid.reset();
        set.reset();
        dir.reset();
        closeDesk();
    }

    // The titles above the list: a printable list's own title and period, else the window's title.
    void workbookReadBack_data()
    {
        QTest::addColumn<bool>("printable");
        QTest::newRow("printable list") << true;
        QTest::newRow("any list") << false;
    }
    void workbookReadBack()
    {
        QFETCH(bool, printable);
        if (printable)
            grid->setPrintable([] { return QStringLiteral("Indicatori delle macchine"); },
                               [] { return QStringLiteral("Periodo dal 01/01/2026 al 31/03/2026"); });
        const QString file = dir->filePath(QStringLiteral("elenco.xlsx"));
        QVERIFY(XlsxExport::write(*grid, file));
        QVERIFY(messages->log.isEmpty());
        // Keeps a copy for looking at, export-1.xlsx for the printable list and export-0.xlsx for
        // the other. QFile::copy does not overwrite, so a copy from an earlier run stays.
        if (!qEnvironmentVariable("CMMS_GRAB").isEmpty())
            QFile::copy(file, QDir(qEnvironmentVariable("CMMS_GRAB")).filePath(QStringLiteral("export-%1.xlsx").arg(printable)));
        const Workbook book = readBack(file);
        QVERIFY(book.read);
        // The period takes row 2 of a printable list and pushes the titles down by one. The values
        // start in the row below them, so in row 5 or row 4.
        const int header = printable ? 4 : 3;   // the row of the column titles, from 1
        QCOMPARE(book.cells.value(QStringLiteral("A1")).value,
                 printable ? QStringLiteral("Indicatori delle macchine") : QStringLiteral("Specializzazioni"));
        QVERIFY(book.bold(book.cells.value(QStringLiteral("A1"))));
        if (printable)
            QCOMPARE(book.cells.value(QStringLiteral("A2")).value, QStringLiteral("Periodo dal 01/01/2026 al 31/03/2026"));
        const QStringList titles{"Codice", "Nome", "Totale", "MTBF (ore)", "Guasti", "Giorno", "Ora"};
        for (int c = 0; c < titles.size(); ++c) {
            // The reference is put together from letter and row: c = 2 with header 4 gives "C4".
            // This works for up to 26 columns.
            const Cell title = book.cells.value(QChar(char('A' + c)) + QString::number(header));
            QCOMPARE(title.value, titles.at(c));
            QVERIFY2(book.bold(title), qPrintable(titles.at(c)));
        }
        // Seven titles end at column G, so the cell asked for is H4 or H3.
        QVERIFY(!book.cells.contains(QChar(char('A' + titles.size())) + QString::number(header)));   // the hidden key
        // The pane's top left cell is the first one that scrolls, just below the titles: "A5" for
        // a printable list, "A4" for any other.
        QCOMPARE(book.frozen, QStringLiteral("A%1").arg(header + 1));
        // Rows in the list's order: ELE, IDR, MEC.
        auto cell = [&](char column, int row) { return book.cells.value(QChar(column) + QString::number(header + row)); };
        // The third row of the list is MEC, so this is cell B7 or B6.
        const Cell formula = cell('B', 3);
        QCOMPARE(formula.value, QStringLiteral("=SOMMA(A1:A3)"));
        // Both halves are needed: an empty type would be a number, and a formula with a text as
        // its result has a type as well.
        QVERIFY(!formula.type.isEmpty() && !formula.formula);   // a text, never a formula
        QCOMPARE(cell('C', 1).value.toDouble(), -1234.5);
        QVERIFY(cell('C', 1).type.isEmpty());
        QVERIFY2(book.format(cell('C', 1)).contains(QStringLiteral("€")) && book.format(cell('C', 1)).contains(QStringLiteral("0.00")),
                 qPrintable(book.format(cell('C', 1))));
        // The cell may be left out or be there without a value. A zero would fail, since it would
        // read as an amount.
        QVERIFY(!book.cells.contains(QStringLiteral("C%1").arg(header + 2)) || cell('C', 2).value.isEmpty());   // no amount
        QCOMPARE(cell('D', 3).value.toDouble(), 171.428571428571);
        // Compared as text, so that "1e+06" or a number with separators does not pass.
        QCOMPARE(cell('E', 3).value, QStringLiteral("1000000"));
        // Day 45292 is 1 January 2024, and 59 days more (31 of January and 28 of February) lead to
        // 29 February.
        QCOMPARE(cell('F', 1).value.toDouble(), 45351.0);   // 29/02/2024 as Excel counts days
        QCOMPARE(book.format(cell('F', 1)), QStringLiteral("dd/mm/yyyy"));
        // A time is stored as a part of the day: 23:45 is minute 1425 of 1440, about 0.98958. The
        // tolerance allows for rounding when the number is written as text.
        QVERIFY(std::abs(cell('G', 1).value.toDouble() - (23 * 60 + 45) / 1440.0) < 1e-9);
        QCOMPARE(book.format(cell('G', 1)), QStringLiteral("hh:mm"));
        // Widths: as wide as the longest value or the title, never less.
        for (const auto &w : book.widths)
            if (w.first == 2)
                QVERIFY2(w.second >= QStringLiteral("ELETTRICISTA DI TURNO").size(), qPrintable(QString::number(w.second)));
            else if (w.first == 4)
                QVERIFY(w.second >= QStringLiteral("MTBF (ore)").size());
        // One entry for each visible column, so the hidden key has no width either.
        QCOMPARE(book.widths.size(), titles.size());
    }

    // LibreOffice opens the workbook and finds the same values.
    void libreOfficeOpensIt()
    {
        const QString office = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
        if (office.isEmpty())
            QSKIP("LibreOffice not installed (scripts/install-deps installs libreoffice-calc-nogui)");
        const QString file = dir->filePath(QStringLiteral("elenco.xlsx"));
        QVERIFY(XlsxExport::write(*grid, file));
        // In the filter options, 59 and 34 are the character codes of the semicolon and the double
        // quote, so the lines compared below have semicolons between the values.
        QProcess p;
        // A profile of its own, so that tests running side by side never share one.
        p.start(office, {QStringLiteral("-env:UserInstallation=file://") + dir->filePath(QStringLiteral("profile")),
                         QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                         QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76,1,,1033,false,false,false,false"),
                         QStringLiteral("--outdir"), dir->path(), file});
        // The wait is long because LibreOffice starts with an empty profile and has to set it up
        // first.
        QVERIFY(p.waitForFinished(120000));
        QFile csv(dir->filePath(QStringLiteral("elenco.csv")));
        QVERIFY2(csv.open(QIODevice::ReadOnly), qPrintable(QString::fromUtf8(p.readAllStandardError())));
        // Values as LibreOffice reads them (in its own English formats), without its quotes.
        const QStringList lines = QString::fromUtf8(csv.readAll()).remove(QLatin1Char('"')).split(QStringLiteral("\n"), Qt::SkipEmptyParts);
        // Six semicolons make seven columns. The blank row under the title also comes out as
        // semicolons, so it is not skipped as an empty part: the column titles are at index 2 and
        // the rows start at index 3.
        QCOMPARE(lines.value(0).trimmed(), QStringLiteral("Specializzazioni;;;;;;"));
        QCOMPARE(lines.value(2).trimmed(), QStringLiteral("Codice;Nome;Totale;MTBF (ore);Guasti;Giorno;Ora"));
        QCOMPARE(lines.value(3).trimmed(), QStringLiteral("ELE;ELETTRICISTA DI TURNO;-1234.5;0.25;3;02/29/2024;11:45:00 PM"));
        // Index 4 is the IDR row, which is not compared, so MEC is at index 5.
        QCOMPARE(lines.value(5).trimmed(), QStringLiteral("MEC;=SOMMA(A1:A3);23630;171.428571428571;1000000;03/29/2026;07:05:00 AM"));
    }

    // The menu of every list offers it right after "Esporta CSV…"; a file that cannot be written
    // is told and an older file of that name stays as it was.
    void fromTheMenu()
    {
        XlsxExport::addToEveryList();
        XlsxExport::addToEveryList();   // once, however often asked
        // Made without a parent, so the test has to delete the menu itself.
        std::unique_ptr<QMenu> menu(grid->createContextMenu(nullptr));
        QStringList texts;
        for (QAction *a : menu->actions())
            texts << a->text();
        QCOMPARE(texts.mid(0, 3), (QStringList{QStringLiteral("Copia"), QStringLiteral("Esporta CSV…"),
                                               QStringLiteral("Esporta Excel…")}));
        QCOMPARE(texts.count(QStringLiteral("Esporta Excel…")), 1);
        // Given without an ending: the menu action is expected to add ".xlsx".
        const QString file = dir->filePath(QStringLiteral("dal menu"));
        // Answers in place of the file dialog, which would wait for a user. It refers to the local
        // file name, so it must not be called after this test, and cleanup() takes it away.
        XlsxExport::setSaveFileChooser([&file](QWidget *) { return file; });
        menu->actions().at(2)->trigger();
        QVERIFY(readBack(file + QStringLiteral(".xlsx")).read);

        // A folder that is not there: told, nothing written.
        QVERIFY(!XlsxExport::write(*grid, dir->filePath(QStringLiteral("manca/elenco.xlsx"))));
        // The log covers the whole test, so a single message also means that the export from the
        // menu reported nothing.
        QCOMPARE(messages->log.size(), 1);
        QVERIFY(messages->last().startsWith(QStringLiteral("Impossibile scrivere il file")));
        QVERIFY(!QFileInfo::exists(dir->filePath(QStringLiteral("manca"))));
    }

    // A disk that fills up while a list is exported: told, and an older file of the same name
    // stays whole (a small file system mounted for the test, root only).
    void aFullDiskKeepsTheOlderFile_data()
    {
        QTest::addColumn<bool>("excel");
        QTest::newRow("Excel") << true;
        QTest::newRow("CSV") << false;
    }
    void aFullDiskKeepsTheOlderFile()
    {
        QFETCH(bool, excel);
        const QString folder = dir->filePath(QStringLiteral("pieno"));
        QDir().mkpath(folder);
        // The mount is tried only as root. The file system hands out whole pages, so where a page
        // has 4k the few bytes of the older file use it up and nothing is left for a new one.
        if (::geteuid() != 0 || ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=4k") != 0)
            QSKIP("a small file system cannot be mounted here (root only)");
        // Unmounts however the test ends, since a failed check returns at once. It has to happen
        // before cleanup() removes the folder. MNT_DETACH lets it succeed even while something
        // there is still in use.
        struct Unmount {
            QString path;
            ~Unmount() { ::umount2(QFile::encodeName(path).constData(), MNT_DETACH); }
        } unmount{folder};
        const QString older = folder + (excel ? QStringLiteral("/elenco.xlsx") : QStringLiteral("/elenco.csv"));
        {
            // The inner block closes the file, so its content is written out before the export
            // starts.
            QFile f(older);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("older");
        }
        QVERIFY(!(excel ? XlsxExport::write(*grid, older) : grid->exportCsv(older)));
        QCOMPARE(messages->log.size(), 1);
        QVERIFY2(messages->last().contains(QStringLiteral("No space left on device")), qPrintable(messages->last()));
        QFile f(older);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("older"));
        // Hidden files are listed too, so a half-written temporary file left behind would show up
        // here.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(older).fileName()});
    }
};

QTEST_MAIN(TestXlsx)
#include "tst_xlsx.moc"
