// Importing a plant from CSV files: reading the files (encodings, separators, quotes, the
// export's protective apostrophe), every reason a row is refused, what an accepted row writes
// (the hierarchy from full codes, new specialisations and types, opening receipts through the
// store's movement), a second import adding nothing, the program's own lists recognised, the
// sample plant exported through its lists and imported into an empty plant unchanged, and the
// import window from the menu.

#include "ImportFixture.h"

#include "support/GuiTest.h"
#include "support/DeskFixture.h"
#include "support/MessageRecorder.h"
#include "support/TestClock.h"
#include "support/TestDatabase.h"

#include "app/LongWork.h"
#include "app/AreaRegistration.h"
#include "app/RecordGrid.h"
#include "app/TMAINdlg.h"
#include "data/DataModule.h"
#include "data/PasswordHash.h"
#include "data/RecordSet.h"
#include "data/SamplePlant.h"
#include "import/CsvFile.h"
#include "import/ImportDlg.h"
#include "import/ImportFormat.h"
#include "import/PlantImport.h"
#include "import/PlantLists.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace ImportFixture;
using Kind = ImportFormat::Kind;

// Lets Kind travel as a column of the data tables below, since QtTest stores those values through
// QMetaType. The macro has to stand at global scope and before the first addColumn<Kind> or QFETCH
// of a Kind.
Q_DECLARE_METATYPE(ImportFormat::Kind)

namespace {

// Gives the parser a QString as UTF-8 bytes without a byte-order mark. No problem pointer is
// passed, so text the parser cannot read raises nothing here; it would show only in what analyse
// makes of the result.
CsvFile csv(const QString &text)
{
    return CsvFile::parse(text.toUtf8());
}

// The sample plant's lists, in the order an empty plant takes them.
const QList<Kind> everyKind{Kind::Skills,     Kind::Operators,     Kind::Suppliers, Kind::PartTypes,
                            Kind::SpareParts, Kind::PartSuppliers, Kind::Assets};

} // namespace

// Each test function, and each row of a data table, runs between init and cleanup: a desk is
// opened, the small plant is created and committed, and id holds the keys of its rows. The tests
// then go through the same chain as the program: text or bytes to CsvFile, PlantImport::analyse
// for a plan, PlantImport::write with that plan and the same file and options, and a commit by the
// caller.
class TestImport : public QObject, public DeskFixture {
    Q_OBJECT

    QHash<QString, int> id;
    // One directory for the whole run, so files written by one test are still there in the next. A
    // name can be reused, as refused.csv is for each data row, because writeFile opens with
    // WriteOnly and so truncates.
    QTemporaryDir dir;

    // Reads id, so it is of use only after init has run. Day and time are fixed because
    // writesAndTheSecondTimeAddsNothing compares them with the stored receipt, 2024-01-15 and
    // 08:30:00.000.
    PlantImport::Options withOperator() const
    {
        PlantImport::Options o;
        o.receiptOperator = id.value(QStringLiteral("OP1"));
        o.receiptDate = QDate(2024, 1, 15);
        o.receiptTime = QTime(8, 30);
        return o;
    }
    // Analyses and writes, then commits; the plan written.
    PlantImport::Plan importText(Kind kind, const QString &text, const PlantImport::Options &options)
    {
        const CsvFile file = csv(text);
        const PlantImport::Plan plan = PlantImport::analyse(own(), kind, file, options);
        // QVERIFY leaves with a bare return, which does not compile in a function that returns a
        // Plan; the lambda gives it a void function to leave. A failed write is therefore recorded
        // as a failure of the test, but this helper still goes on to the commit and returns the
        // plan.
        [&] { QVERIFY(PlantImport::write(own(), plan, file, options)); }();
        // write works inside the caller's transaction and leaves it open. Without this commit the
        // imported rows would stay invisible to other connections.
        dm->commit();
        return plan;
    }
    // The refused rows as text for failure messages, one to a line, such as "3: ripetuto: già alla
    // riga 2". It shares its name with the test slot refusals(), and the argument tells the two
    // apart; QtTest runs only the slot.
    QString refusals(const PlantImport::Plan &plan) const
    {
        QStringList l;
        for (const auto &r : plan.refused)
            l << QStringLiteral("%1: %2").arg(r.line).arg(r.note);
        return l.join(QLatin1Char('\n'));
    }
    // Every row of a list of the plant, exported as its grid exports it.
    QByteArray exported(Connection &c, Kind kind, const QString &name)
    {
        // Declared before the grid that is built on it. Locals are destroyed in reverse order, so
        // the grid goes first and never outlives its record set.
        std::unique_ptr<RecordSet> set(PlantLists::createRecordSet(c, kind));
        set->open();
        RecordGrid grid(set.get());
        PlantLists::setColumns(&grid, kind);
        const QString path = dir.filePath(name);
        // A failed export comes back as an empty array. The round trip would find two empty arrays
        // equal, which is why it first checks that the source export starts with the byte-order
        // mark and has more than one line.
        if (!grid.exportCsv(path))
            return {};
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private slots:
    // Runs once, before the first init, so the environment is set before any database is opened.
    void initTestCase()
    {
        TestDatabase::setUpEnvironment();
        QVERIFY(dir.isValid());
    }
    // The commit matters to the tests that open a second connection: failedWriteLeavesNothing, for
    // one, expects that connection to count machine M1. It also starts each test with no work
    // pending on the desk's own transaction.
    void init()
    {
        openDesk();
        id = createPlant(own());
        dm->commit();
    }
    // Runs after a failed test too. The chooser is static and importWindow leaves its own lambda
    // in it, so it is emptied here to keep one test's path from answering for another.
    void cleanup()
    {
        ImportDlg::setOpenFileChooser({});
        closeDesk();
    }

    // Encodings, separators, quotes, line breaks inside quotes, blanks and empty lines, the
    // apostrophe the export puts before what a spreadsheet would take for a formula.
    void readsTheFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QStringList>("row");     // the first data row
        QTest::addColumn<int>("line");            // where it starts
        // The literal is split after the mark because a hexadecimal escape takes every hex digit
        // that follows: "\xBFCodice" would read the C of Codice as part of the escape. The same
        // split is needed below before A1.
        QTest::newRow("UTF-8 with BOM, ;") << QByteArray("\xEF\xBB\xBF" "Codice;Nome\r\nA1;Perch\xC3\xA9 cos\xC3\xAC\r\n")
                                           << "UTF-8" << ";" << QStringList{"A1", "Perché così"} << 2;
        QTest::newRow("UTF-8, comma, quoted comma") << QByteArray("Codice,Nome\nA1,\"Rossi, Mario\"\n") << "UTF-8" << ","
                                                    << QStringList{"A1", "Rossi, Mario"} << 2;
        // The byte E0 followed by a blank is not valid UTF-8, so the text has to be read another
        // way. The bytes 80, 93 and 94 are the euro sign and the curly quotes in Windows-1252 but
        // control characters in Latin-1, so the expected text tells those two encodings apart.
        QTest::newRow("Windows-1252") << QByteArray("Codice;Nome\r\nA1;Citt\xE0 \x80 \x93x\x94\r\n") << "Windows-1252" << ";"
                                      << QStringList{"A1", "Città € “x”"} << 2;
        QTest::newRow("line break and quotes inside quotes")
            << QByteArray("Codice;Note\n\"1\";\"riga uno\nriga \"\"due\"\"\";\n2;x\n") << "UTF-8" << ";"
            << QStringList{"1", "riga uno\nriga \"due\"", ""} << 2;
        QTest::newRow("blanks and empty lines") << QByteArray("\n Codice ; Nome \n\n  A ;  B  \n") << "UTF-8" << ";"
                                                << QStringList{"A", "B"} << 4;
        // The apostrophe goes only where it stands before =, - or @. Before ordinary text, as in
        // 'ok, or alone in the field, it is content and has to stay.
        QTest::newRow("protective apostrophe") << QByteArray("A;B;C;D;E\n'=1+2;'-5;'@x;'ok;'\n") << "UTF-8" << ";"
                                               << QStringList{"=1+2", "-5", "@x", "'ok", "'"} << 2;
        // A spreadsheet's "Unicode text": UTF-16 with its byte-order mark, tabs between fields.
        const QString unicodeText = QStringLiteral("Codice\tNome, cognome\r\nA1\t\"Perché; così\"\r\n");
        // Each text starts with the mark of its byte order, FF FE for little-endian and FE FF for
        // big-endian, which is what tells the parser how to pair the bytes that follow.
        QByteArray little("\xFF\xFE"), big("\xFE\xFF");
        for (const QChar c : unicodeText) {
            // The bytes are split by hand so that the result does not depend on the byte order of
            // the machine running the test. The é, U+00E9, becomes E9 00 in the first array and 00
            // E9 in the second.
            little.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
            big.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        }
        // The title "Nome, cognome" holds a comma and the quoted field a semicolon, so the row
        // passes only if the tab is preferred to both as the separator.
        QTest::newRow("UTF-16 little-endian, tab") << little << "UTF-16" << "\t" << QStringList{"A1", "Perché; così"} << 2;
        QTest::newRow("UTF-16 big-endian, tab") << big << "UTF-16" << "\t" << QStringList{"A1", "Perché; così"} << 2;
        // Here the tab has to win without a byte-order mark, although both the title and the price
        // 12,50 hold a comma. Splitting at the comma would cut the price in two.
        QTest::newRow("UTF-8, tab, comma in a title") << QByteArray("Codice\tCosto, unitario\nA1\t12,50\n") << "UTF-8" << "\t"
                                                      << QStringList{"A1", "12,50"} << 2;
        // C2 A0 is the no-break space in UTF-8. It is trimmed at both ends of a field like an
        // ordinary blank; left in place, a code copied from a spreadsheet or a web page would not
        // match the same code in the plant.
        QTest::newRow("no-break blanks around") << QByteArray("Codice;Nome\n\xC2\xA0" "A1 ;B\xC2\xA0\n") << "UTF-8" << ";"
                                                << QStringList{"A1", "B"} << 2;
    }

    // What the import does not read is refused at once, saying why, never taken for a file with
    // columns missing.
    void refusesWhatItDoesNotRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("said");
        QTest::newRow("empty") << QByteArray() << "è vuoto";
        QTest::newRow("empty lines only") << QByteArray("\r\n \r\n") << "è vuoto";
        // The length is given because the bytes hold zeros: from the pointer alone QByteArray
        // would stop at the first one and keep just "C". Eleven characters of two bytes make 22.
        QTest::newRow("UTF-16 without its mark") << QByteArray("C\0o\0d\0i\0c\0e\0;\0N\0o\0m\0e\0", 22) << "byte nulli";
        // PK 03 04 is how a ZIP archive begins, the container of current spreadsheet files. The
        // zero bytes further on are what gets it refused, so the length, 8, has to be given here
        // too.
        QTest::newRow("a spreadsheet's own file") << QByteArray("PK\x03\x04\x14\0\x06\0", 8) << "byte nulli";
        // The bar is not among the separators, so the whole header is read as one title. The
        // refusal names the single column instead of letting the import complain about missing
        // ones.
        QTest::newRow("another separator") << QByteArray("Codice|Nome|Turni al giorno\nM7|X|1\n") << "colonna sola";
    }
    // Checks both ways in: parse, which gives the bare reason, and load, which reads the same
    // bytes from disk and puts the file's name before that reason. If parse reported nothing,
    // problem would stay empty and the first check would fail.
    void refusesWhatItDoesNotRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, said);
        QString problem;
        CsvFile::parse(bytes, &problem);
        QVERIFY2(problem.contains(said), qPrintable(problem));
        const QString path = dir.filePath(QStringLiteral("refused.csv"));
        QVERIFY(writeFile(path, bytes));
        CsvFile file;
        QString error;
        QVERIFY(!CsvFile::load(path, &file, &error));
        QVERIFY2(error.startsWith(QStringLiteral("Il file refused.csv ")) && error.contains(said), qPrintable(error));
    }
    void readsTheFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, encoding);
        QFETCH(QString, separator);
        QFETCH(QStringList, row);
        QFETCH(int, line);
        const CsvFile file = CsvFile::parse(bytes);
        QCOMPARE(file.encoding, encoding);
        QCOMPARE(QString(file.separator), separator);
        // Checked before row(0) is read, so that a file parsed to no rows fails here rather than
        // in an access past the end.
        QVERIFY(file.rowCount() > 0);
        QCOMPARE(file.row(0).fields, row);
        QCOMPARE(file.row(0).line, line);
        QCOMPARE(file.header.first().trimmed(), file.header.first());
    }

    // Every refusal, with its reason, on the line it belongs to; nothing else of that line added.
    void refusals_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("reason");
        const QString assets = QStringLiteral("Codice completo;Nome;Turni al giorno\n");
        QTest::newRow("code longer than 8") << Kind::Assets << assets + "MACCHINA10;X;1" << 2 << "più lungo di 8 caratteri";
        QTest::newRow("part code longer than 8") << Kind::Assets << assets + "M1/PARTELUNGA;X;" << 2 << "PARTELUNGA è più lungo";
        // A full code is a machine followed by at most three part codes, one for each of LEVEL1,
        // LEVEL2 and LEVEL3. This one has four after M1.
        QTest::newRow("too many levels") << Kind::Assets << assets + "M1/A/B/C/D;X;" << 2 << "troppi livelli";
        QTest::newRow("empty piece") << Kind::Assets << assets + "M1//B;X;" << 2 << "codice vuoto";
        QTest::newRow("missing parent") << Kind::Assets << assets + "M2/B;X;" << 2 << "manca la parte superiore M2";
        QTest::newRow("parent refused") << Kind::Assets << assets + "M3/A9;Y;\nM3;X;5" << 2
                                        << "la parte superiore M3 è stata rifiutata (riga 3)";
        QTest::newRow("machine already there") << Kind::Assets << assets + "M1;X;1" << 2 << "già presente nell'impianto";
        QTest::newRow("part already there") << Kind::Assets << assets + "M1/A;X;" << 2 << "già presente nell'impianto";
        QTest::newRow("repeated in the file") << Kind::Assets << assets + "M5;X;1\nM5;Y;1" << 3 << "ripetuto: già alla riga 2";
        // The code of a level-1 part is unique in the whole plant, not just within its machine:
        // M5/A is refused although M5 is new, because M1/A already uses A. The next row has the
        // same clash between two lines of one file.
        QTest::newRow("level code used in the plant") << Kind::Assets << assets + "M5;X;1\nM5/A;Y;" << 3
                                                      << "il codice A è già usato nell'impianto da M1/A";
        QTest::newRow("level code used in the file") << Kind::Assets << assets + "M5;X;1\nM5/B;Y;\nM1/B;Z;" << 4
                                                     << "il codice B è già usato alla riga 3 da M5/B";
        QTest::newRow("no shifts") << Kind::Assets << assets + "M6;X;" << 2 << "mancano i turni al giorno";
        QTest::newRow("shifts not whole") << Kind::Assets << assets + "M6;X;1,5" << 2 << "deve essere un numero intero";
        QTest::newRow("shifts out of range") << Kind::Assets << assets + "M6;X;4" << 2 << "un numero intero da 1 a 3";
        QTest::newRow("shifts not a number") << Kind::Assets << assets + "M6;X;due" << 2 << "\"due\" non è un numero";
        QTest::newRow("name empty") << Kind::Assets << assets + "M6;;1" << 2 << "manca \"Nome\"";
        // 256 characters, one more than the limit. The rows with 21 characters against a limit of
        // 20 probe their boundaries in the same way.
        QTest::newRow("name too long") << Kind::Assets << assets + "M6;" + QString(256, 'N') + ";1" << 2
                                       << "\"Nome\" troppo lungo: al massimo 255 caratteri";
        QTest::newRow("slash in a code") << Kind::Skills << "Codice;Nome\nA/B;X" << 2 << "non può contenere \"/\"";
        // Written in lower case on purpose: "mec" has to be found equal to the plant's MEC.
        QTest::newRow("skill already there") << Kind::Skills << "Codice;Nome\nmec;X" << 2 << "già presente";
        const QString ops = QStringLiteral("Codice;Nome;Cognome;Specializzazione;Tariffa oraria\n");
        QTest::newRow("first name too long") << Kind::Operators << ops + "OP9;" + QString(21, 'A') + ";B;MEC;" << 2
                                             << "al massimo 20 caratteri";
        // With a single column for the full name, the text is divided at the first blank. MARIO
        // alone leaves nothing for the surname.
        QTest::newRow("no surname") << Kind::Operators << "Codice;Nome e cognome;Specializzazione\nOP9;MARIO;MEC" << 2
                                    << "manca il cognome";
        // A specialisation may be given by code or by name. E1 and E2 share the name ELETTRICISTA,
        // so the name does not say which one is meant, and the row is refused rather than given to
        // either.
        QTest::newRow("two skills of that name") << Kind::Operators << ops + "OP9;A;B;elettricista;" << 2
                                                 << "più di una specializzazione si chiama \"ELETTRICISTA\"";
        // Only the decimal comma is read. A point is refused both as a decimal sign, 12.50, and
        // between thousands, 1.200,50, so that a number cannot be taken for another of a different
        // size.
        QTest::newRow("decimal point") << Kind::Operators << ops + "OP9;A;B;MEC;12.50" << 2 << "\"12.50\" non è un numero";
        QTest::newRow("thousands separator") << Kind::Operators << ops + "OP9;A;B;MEC;1.200,50" << 2 << "non è un numero";
        QTest::newRow("negative rate") << Kind::Operators << ops + "OP9;A;B;MEC;-3" << 2 << "non può essere negativo";
        QTest::newRow("operator already there") << Kind::Operators << ops + "OP1;A;B;MEC;" << 2 << "già presente";
        QTest::newRow("e-mail too long") << Kind::Suppliers << "Codice;Ragione sociale;E-Mail\nS9;X;" + QString(21, 'm') << 2
                                         << "al massimo 20 caratteri";
        const QString parts = QStringLiteral("Codice;Nome;Tipologia;Classe;Quantità;Costo unitario;Fornitore\n");
        QTest::newRow("class not E or M") << Kind::SpareParts << parts + "P9;X;CUS;Idraulico;;;" << 2 << "Elettrico o Meccanico";
        QTest::newRow("stock without price") << Kind::SpareParts << parts + "P9;X;CUS;M;5;;" << 2 << "giacenza senza";
        QTest::newRow("unknown supplier") << Kind::SpareParts << parts + "P9;X;CUS;M;;;BETA" << 2 << "fornitore sconosciuto";
        QTest::newRow("part already there") << Kind::SpareParts << parts + "P1;X;CUS;M;;;" << 2 << "già presente";
        // The header has six titles, but the unquoted 12,50 splits in two and gives the row seven
        // fields. Read as it stands, the price would be 12 and the 50 would be lost, so the
        // refusal asks for quotes.
        QTest::newRow("unquoted decimal comma with comma separator")
            << Kind::SpareParts << "Codice,Nome,Tipologia,Classe,Quantità,Costo unitario\nP9,X,CUS,M,2,12,50" << 2
            << "tra virgolette";
        QTest::newRow("unknown part") << Kind::PartSuppliers << "Ricambio;Fornitore;Codice presso fornitore\nP9;S1;X" << 2
                                      << "ricambio sconosciuto";
        // S1 and ALFA SRL are the code and the name of the same supplier. The repetition is found
        // on the part and supplier the row leads to, not on the text of its fields.
        QTest::newRow("supply repeated") << Kind::PartSuppliers
                                         << "Ricambio;Fornitore;Codice presso fornitore\nP1;S1;X\nP1;ALFA SRL;Y" << 3
                                         << "ripetuto: già alla riga 2";
    }
    void refusals()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, text);
        QFETCH(int, line);
        QFETCH(QString, reason);
        // Only the analysis runs, nothing is written. The operator is always supplied, so a part
        // with stock is not refused for lack of one and the reason under test can show.
        const PlantImport::Plan plan = PlantImport::analyse(own(), kind, csv(text), withOperator());
        QVERIFY2(plan.problem.isEmpty(), qPrintable(plan.problem));
        QString found;
        for (const auto &r : plan.refused)
            if (r.line == line)
                found = r.note;
        QVERIFY2(found.contains(reason), qPrintable(QStringLiteral("line %1: '%2'\n%3").arg(line).arg(found, refusals(plan))));
        // A plan's added entries can include specialisations or types that a row calls for, marked
        // by reference. Such an entry may carry the line of a refused row; the row itself may not
        // be among the added.
        for (const auto &r : plan.added)
            QVERIFY(r.line != line || r.reference);
    }

    // A file that lacks a required column cannot be imported at all; the stock of a part needs
    // the operator of its opening receipt.
    void wholeFileRefusals()
    {
        // Both missing columns have to be named in the one message. The options are left out, and
        // that changes nothing here: with a problem of the whole file no row is accepted or
        // refused.
        PlantImport::Plan plan = PlantImport::analyse(own(), Kind::SpareParts, csv("Codice;Nome;Quantità\nP9;X;1"));
        QVERIFY2(plan.problem.contains(QStringLiteral("Tipologia")) && plan.problem.contains(QStringLiteral("Classe")),
                 qPrintable(plan.problem));
        QVERIFY(!plan.canWrite() && plan.added.isEmpty() && plan.refused.isEmpty());
        // The columns are complete this time, so the lack of an operator is a matter for the row:
        // a stock of 2 needs an opening receipt, and a receipt needs someone who recorded it.
        plan = PlantImport::analyse(own(), Kind::SpareParts,
                                    csv("Codice;Nome;Tipologia;Classe;Quantità;Costo unitario\nP9;X;CUS;M;2;3"));
        QCOMPARE(plan.refused.size(), 1);
        QVERIFY(plan.refused.first().note.startsWith(QStringLiteral("manca l'operatore del carico iniziale")));
    }

    // What accepted rows write: the hierarchy from full codes in any order, a new specialisation
    // and type added once, the stock of a part as one receipt through the store (stock, price,
    // movement row), a price without stock as the part's price, a supplier of the part; codes and
    // names in upper case. The same files again add nothing.
    void writesAndTheSecondTimeAddsNothing()
    {
        // The deepest part comes first and its machine second, with codes in mixed case, so the
        // rows cannot simply be written in file order. The quoted description holds a semicolon
        // that must not split the field.
        const QString assets = QStringLiteral("Codice completo;Nome;Descrizione;Turni al giorno\n"
                                              "m2/b/c;albero;;\nM2;Tornio;Lato nord; 2\nM2/B;Motore;\"Trifase; 4 kW\";\n");
        const QString operators = QStringLiteral("Codice;Nome e cognome;Specializzazione;Tariffa oraria\n"
                                                 "OP2;Gian Luca Bianchi;saldatore;22,5\nOP3;Anna Verdi;SALDATORE;\n"
                                                 "OP4;Ugo Neri;MECCANICO;\n");
        const QString parts = QStringLiteral("Codice;Nome;Tipologia;Classe;Quantità a magazzino;Costo unitario;Fornitore;"
                                             "Livello di riordino\n"
                                             "P7;Cinghia;TRASMISSIONI;Meccanico;4;12,5;alfa srl;2\n"
                                             "P8;Relè;cus;E;0;3,25;;\n");
        struct Step {
            Kind kind;
            QString text;
            // Counts the new specialisations and types as well as the rows of the file: three
            // operators and SALDATORE make 4, two parts and TRASMISSIONI make 3. SALDATORE is
            // written twice, in different case, but added once.
            int added;
        };
        const QList<Step> steps{{Kind::Assets, assets, 3}, {Kind::Operators, operators, 4}, {Kind::SpareParts, parts, 3}};
        for (const Step &step : steps) {
            const PlantImport::Plan plan = importText(step.kind, step.text, withOperator());
            QVERIFY2(plan.refused.isEmpty(), qPrintable(refusals(plan)));
            QCOMPARE(plan.added.size(), step.added);
        }
        auto value = [this](const char *sql) { return scalar(own(), QString::fromUtf8(sql)); };
        // The first row of a statement, its values as texts.
        auto row = [this](const char *sql) {
            Query q(own(), QString::fromUtf8(sql));
            q.exec();
            QStringList values;
            // With no row found the list stays empty, so the comparison fails and shows what was
            // expected instead of reading values from a missing row.
            if (q.next())
                for (int i = 0; i < q.columnCount(); ++i)
                    values << q.value(i).toString();
            return values;
        };
        QCOMPARE(row("select SHIFTS, \"description\" from MACHINE where \"code\" = 'M2'"), (QStringList{"2", "Lato nord"}));
        // The part keeps its own full code in code_prefix, and its parent's is M2/B, which shows
        // that it was hung on the right row. The name is put in upper case, while descriptions
        // such as "Lato nord" keep their case.
        QCOMPARE(row("select b.\"name\", b.\"description\", a.\"code_prefix\" from LEVEL2 b "
                     "join LEVEL1 a on a.ID_LV1 = b.ID_LV1 where b.\"code_prefix\" = 'M2/B/C'"),
                 (QStringList{"ALBERO", "", "M2/B"}));
        QCOMPARE(row("select a.\"description\" from LEVEL1 a join MACHINE m on m.ID_MCHN = a.ID_MCHN "
                     "where m.\"code\" = 'M2' and a.\"code\" = 'B'"),
                 (QStringList{"Trifase; 4 kW"}));
        QCOMPARE(value("select count(*) from SKILL where \"code\" = 'SALDATORE' and \"name\" = 'SALDATORE'").toInt(), 1);
        QCOMPARE(row("select o.\"first_name\", o.\"second_name\", o.\"hourly_cost\", k.\"code\" "
                     "from OPERATOR o join SKILL k on k.ID_SK = o.ID_SK where o.\"code\" = 'OP2'"),
                 (QStringList{"GIAN", "LUCA BIANCHI", "22.5", "SALDATORE"}));
        // Found by its name, MECCANICO, and tied to the existing row MEC instead of adding a
        // second specialisation.
        QCOMPARE(row("select k.\"code\" from OPERATOR o join SKILL k on k.ID_SK = o.ID_SK where o.\"code\" = 'OP4'"),
                 (QStringList{"MEC"}));
        QCOMPARE(row("select p.\"quantity\", p.\"unit_cost\", t.\"name\", p.ELETMECC, p.\"reorder_point\" "
                     "from SPARE_PART p join SPP_TYPE t on t.ID_SPPTP = p.ID_SPPTP where p.\"code\" = 'P7'"),
                 (QStringList{"4", "12.5", "TRASMISSIONI", "M", "2"}));
        // The whole receipt: the quantity and price of the file, and the day, time and operator
        // that withOperator supplied.
        QCOMPARE(row("select a.QUANTITY, a.PRICE, a.ADDPICK, a.\"A_date\", a.\"time\", a.ID_OP from ADD_PICK a "
                     "join SPARE_PART p on p.ID_SPP = a.ID_SPP where p.\"code\" = 'P7'"),
                 (QStringList{"4", "12.5", "A", "2024-01-15", "08:30:00.000", QString::number(id.value(QStringLiteral("OP1")))}));
        // The supplier is found by its name, in lower case in the file. The file gives no
        // supplier's code for the part, so the part's own code, P7, is stored in its place.
        QCOMPARE(row("select s.\"code\", ps.\"code\" from PART_SUPPLY ps join SUPPLIER s on s.ID_SUP = ps.ID_SUP "
                     "join SPARE_PART p on p.ID_SPP = ps.ID_SPP where p.\"code\" = 'P7'"),
                 (QStringList{"S1", "P7"}));
        // P8 has a price but a stock of 0, so the price goes straight to the part and no receipt
        // is made. That leaves P7's as the only movement, which the count of ADD_PICK confirms.
        QCOMPARE(row("select p.\"quantity\", p.\"unit_cost\", p.\"name\", t.\"code\" "
                     "from SPARE_PART p join SPP_TYPE t on t.ID_SPPTP = p.ID_SPPTP where p.\"code\" = 'P8'"),
                 (QStringList{"0", "3.25", "RELÈ", "CUS"}));
        QCOMPARE(value("select count(*) from ADD_PICK").toInt(), 1);
        // A file cannot bring in such a code, since a slash in a specialisation's code is refused,
        // so a row found here could only be one the write put there for itself.
        QCOMPARE(value("select count(*) from SKILL where \"code\" starting with '/'").toInt(), 0);   // no lock left

        // The specialisation and the type are now found in the plant as well, so added has to be
        // empty altogether and not just free of the file's own rows.
        for (const Step &step : steps) {
            const PlantImport::Plan again = PlantImport::analyse(own(), step.kind, csv(step.text), withOperator());
            QVERIFY(again.added.isEmpty() && !again.canWrite());
            for (const auto &r : again.refused)
                QVERIFY2(r.note == QStringLiteral("già presente nell'impianto"), qPrintable(r.note));
        }
    }

    // A write that fails half way (another desk has just added, not yet confirmed, a machine of
    // the file) undoes by itself the rows it had written and its mark: the transaction holds this
    // desk's own work from before, and goes on.
    void failedWriteLeavesNothing()
    {
        const CsvFile file = csv(QStringLiteral("Codice completo;Nome;Descrizione;Turni al giorno\nM2;Tornio;;2\nM2/B;Motore;;\nM3;Fresa;;1\n"));
        // Analysed before the other desk adds M3, so the plan accepts all three rows and the clash
        // can come to light only while writing.
        const PlantImport::Plan plan = PlantImport::analyse(own(), Kind::Assets, file, withOperator());
        QCOMPARE(plan.added.size(), 3);
        Connection other;
        other.open(settings);
        // Left uncommitted: own() cannot see this row when it reads, but the database still stops
        // a second M3.
        exec(other, "insert into MACHINE (\"code\", \"name\", SHIFTS) values ('M3', 'FRESA', 1)");
        // Work of this desk from before the import, in the same transaction. It is there to show
        // that the failed write undoes its own rows only, and not the whole transaction.
        exec(own(), "insert into SUPPLIER (\"code\", \"name\") values ('S2', 'BETA SRL')");
        try {
            PlantImport::write(own(), plan, file, withOperator());
            QFAIL("written over another desk's machine");
        } catch (const DbError &e) {
            QVERIFY2(e.text().startsWith(PlantImport::collisionMessage()), qPrintable(e.text()));
        }
        // Only M1 is left. M3 of the other desk is not counted because it was never committed.
        QCOMPARE(scalar(own(), "select count(*) from MACHINE").toInt(), 1);
        QCOMPARE(scalar(own(), "select count(*) from LEVEL1 where \"code_prefix\" starting with 'M2'").toInt(), 0);
        QCOMPARE(scalar(own(), "select count(*) from SKILL where \"code\" starting with '/'").toInt(), 0);
        dm->commit();
        // Drops the other desk's M3 and ends its transaction, so that the counts below start a new
        // one and see what own() has just committed: S2 is there, and M1 is still the only
        // machine.
        other.rollback();
        QCOMPARE(scalar(other, "select count(*) from SUPPLIER where \"code\" = 'S2'").toInt(), 1);
        QCOMPARE(scalar(other, "select count(*) from MACHINE").toInt(), 1);
    }

    // The exports of the program's own lists are recognised for what they hold.
    void recognisesTheProgramsLists_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QStringList>("keys");
        // Neither Tipologia nor Classe is among these titles, and an import of parts requires
        // both. Recognising the kind of a list is therefore separate from accepting it. The titles
        // have to match letter for letter what the list exports.
        QTest::newRow("spare parts") << "Codice;Nome;Costo Unitario;Quantità;Posizione;P.d.Rioridno;Lotto Riordino"
                                     << Kind::SpareParts
                                     << QStringList{"code", "name", "unit_cost", "quantity", "A_position", "reorder_point",
                                                    "min_reorder"};
        // Here the titles are field names and not captions, so the match has to know both forms.
        QTest::newRow("operators") << "code;fullname;mobile_phone" << Kind::Operators
                                   << QStringList{"code", "fullname", "mobile_phone"};
        QTest::newRow("suppliers") << "Codice;Nome;Telefono;Fax;e_mail" << Kind::Suppliers
                                   << QStringList{"code", "name", "phone", "fax", "e_mail"};
        QTest::newRow("part suppliers") << "Ricambio;Fornitore;Codice presso fornitore" << Kind::PartSuppliers
                                        << QStringList{"part", "supplier", "code"};
        QTest::newRow("machines") << "Codice completo;Nome;Descrizione;Turni al giorno" << Kind::Assets
                                  << QStringList{"code", "name", "description", "shifts"};
    }
    void recognisesTheProgramsLists()
    {
        QFETCH(QString, header);
        QFETCH(Kind, kind);
        QFETCH(QStringList, keys);
        const QStringList titles = header.split(QLatin1Char(';'));
        // Starts from a kind that no row of the table expects, so a guess that returned true
        // without setting it would fail the comparison.
        Kind guessed = Kind::Skills;
        QVERIFY(ImportFormat::guess(titles, &guessed));
        QCOMPARE(guessed, kind);
        const ImportFormat::HeaderMatch m = ImportFormat::match(ImportFormat::definition(kind), titles);
        QVERIFY2(m.ignored.isEmpty(), qPrintable(m.ignored.join(',')));
        // position goes from a field's key to its column. A key that was not matched reads as -1
        // and cannot equal an index.
        for (int i = 0; i < keys.size(); ++i)
            QCOMPARE(m.position.value(keys.at(i), -1), i);
        Kind none;
        QVERIFY(!ImportFormat::guess({QStringLiteral("Codice"), QStringLiteral("Nome")}, &none));   // too many kinds fit
    }

    // The sample plant exported through its lists and imported list by list into an empty plant:
    // nothing refused, and every list of the new plant exports the same file.
    void roundTripOfTheSamplePlant()
    {
        SamplePlant::Options options;
        options.users = false;
        const ConnectionSettings sampleSettings = TestDatabase::fresh(QStringLiteral("sample"));
        Connection sample;
        sample.open(sampleSettings);
        SamplePlant::generate(sample, options);
        sample.commit();

        const ConnectionSettings emptySettings = TestDatabase::fresh(QStringLiteral("empty"));
        Connection empty;
        empty.open(emptySettings);
        // The order of everyKind matters. Specialisations come before the operators who have them,
        // and types and operators before the parts, whose opening receipts need an operator. Each
        // list is committed before the next one is analysed.
        for (Kind kind : everyKind) {
            const QString name = ImportFormat::definition(kind).name;
            const QByteArray file = exported(sample, kind, name + QStringLiteral(".csv"));
            QVERIFY2(file.startsWith("\xEF\xBB\xBF") && file.count('\n') > 1, qPrintable(name));
            PlantImport::Options o;
            // Null for the first two lists, when the new plant has no operator yet. By the time
            // the parts are imported the operators are in, and any of them will do to sign the
            // receipts.
            o.receiptOperator = scalar(empty, "select min(ID_OP) from OPERATOR");
            const CsvFile csvFile = CsvFile::parse(file);
            const PlantImport::Plan plan = PlantImport::analyse(empty, kind, csvFile, o);
            QVERIFY2(plan.problem.isEmpty() && plan.refused.isEmpty(), qPrintable(name + ": " + plan.problem + refusals(plan)));
            // Equality also shows that no specialisation or type had to be created along the way,
            // since those would be counted in added on top of the file's rows.
            QCOMPARE(plan.added.size(), csvFile.rowCount());
            QVERIFY(PlantImport::write(empty, plan, csvFile, o));
            empty.commit();
            // Compared byte for byte, so the order of the rows, the number formats and the quoting
            // have to come out the same, not only the values.
            QCOMPARE(exported(empty, kind, name + QStringLiteral(" importati.csv")), file);
        }
        for (const char *table : {"MACHINE", "LEVEL1", "LEVEL2", "LEVEL3", "SPARE_PART", "OPERATOR", "SUPPLIER"})
            QCOMPARE(scalar(empty, QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).toInt(),
                     scalar(sample, QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).toInt());
        // The stock came in as one receipt a part; the store's value is the stock at its price.
        QCOMPARE(scalar(empty, "select count(*) from ADD_PICK").toInt(),
                 scalar(sample, "select count(*) from SPARE_PART where \"quantity\" > 0").toInt());
    }

    // One window, one file after another: operators imported there are at once there to record
    // the opening receipts of the parts imported next, one row is said as one, and a file that
    // cannot be read leaves nothing of the file before it.
    void oneFileAfterAnotherInOneWindow()
    {
        // Without OP1 the list of receipt operators starts empty, so the operator found there
        // later can only be the one imported in this window.
        exec(own(), "delete from OPERATOR");
        dm->commit();
        ImportDlg dlg(nullptr, dm.get());
        QVERIFY(dlg.prepare());
        QVERIFY(GuiTest::showActive(&dlg));
        QCOMPARE(dlg.ReceiptOperator->count(), 0);
        const QString operators = dir.filePath(QStringLiteral("operatori.csv"));
        QVERIFY(writeFile(operators, "Codice;Nome;Cognome;Specializzazione\nOP7;Anna;Verdi;MEC\n"));
        dlg.setKind(Kind::Operators);
        QVERIFY(dlg.setFile(operators));
        QVERIFY2(dlg.FileInfo->text().contains(QStringLiteral("1 riga di dati")), qPrintable(dlg.FileInfo->text()));
        // Queued before the click because the question is asked, and answered, while the click is
        // being handled.
        messages->answers.enqueue(true);
        QTest::mouseClick(dlg.ImportBtn, Qt::LeftButton);
        QCOMPARE(messages->texts(), (QStringList{QStringLiteral("Aggiungere all'impianto la riga accettata?"),
                                                 QStringLiteral("Importazione completata: 1 riga aggiunta all'impianto.")}));
        // Empties the record, so that first() after the next import is that import's question and
        // not this one's.
        messages->clear();

        const QString parts = dir.filePath(QStringLiteral("ricambi.csv"));
        // P9 is new, and P1 is already in the plant and will be refused. That gives one row of
        // each sort, for the wording in the singular.
        QVERIFY(writeFile(parts, "Codice;Nome;Tipologia;Classe;Quantità;Costo unitario\nP9;Cinghia;CUS;M;2;3,5\nP1;X;CUS;M;;\n"));
        dlg.setKind(Kind::SpareParts);
        QVERIFY(dlg.setFile(parts));
        // The window was not opened again: the import of the operators has refreshed the list and
        // OP7 is already selected.
        QCOMPARE(dlg.ReceiptOperator->currentText().contains(QStringLiteral("ANNA VERDI")), true);
        QVERIFY2(dlg.plan().refused.size() == 1 && dlg.plan().added.size() == 1,
                 qPrintable(dlg.plan().refused.first().note));
        messages->answers.enqueue(true);
        QTest::mouseClick(dlg.ImportBtn, Qt::LeftButton);
        QCOMPARE(messages->texts().first(), QStringLiteral("Aggiungere all'impianto la riga accettata? La riga rifiutata non "
                                                           "sarà importata."));
        QCOMPARE(scalar(own(), "select o.\"code\" from ADD_PICK a join OPERATOR o on o.ID_OP = a.ID_OP").toString(),
                 QStringLiteral("OP7"));
        messages->clear();

        const QString empty = dir.filePath(QStringLiteral("vuoto.csv"));
        QVERIFY(writeFile(empty, QByteArray()));
        QVERIFY(!dlg.setFile(empty));
        QCOMPARE(messages->log.size(), 1);
        QVERIFY(messages->last().contains(QStringLiteral("è vuoto")));
        QCOMPARE(dlg.FileEdit->text(), QFileInfo(empty).absoluteFilePath());
        QVERIFY2(dlg.FileInfo->text().contains(QStringLiteral("vuoto.csv è vuoto")), qPrintable(dlg.FileInfo->text()));
        // Both tables held a row from the parts file. If they kept it, the button could offer an
        // import that no longer matches the file shown above.
        QCOMPARE(dlg.AddedTable->model()->rowCount(), 0);
        QCOMPARE(dlg.RefusedTable->model()->rowCount(), 0);
        QVERIFY(!dlg.ImportBtn->isEnabled());
        dlg.hide();
    }

    // The window from the menu (administrators only): the preview of a file, the import after a
    // confirmation, committed; the same file again offers nothing to add.
    // The opening receipts' day is the day the window opens, in the program's first run past
    // midnight too (not the day the program started), until the user picks another one.
    void receiptDayFollowsTheDay()
    {
        // Half past midnight on the day the clocks change: an error of one hour in working out the
        // date would give the 27th.
        TestClock::At first(QDate(2027, 3, 28), QTime(0, 30));   // summer time started at 02:00
        ImportDlg dlg(nullptr, dm.get());
        QVERIFY(dlg.prepare());
        QCOMPARE(dlg.ReceiptDate->date(), QDate(2027, 3, 28));
        {
            TestClock::At next(QDate(2027, 3, 29), QTime(8, 0));
            QVERIFY(dlg.prepare());
            QCOMPARE(dlg.ReceiptDate->date(), QDate(2027, 3, 29));
            dlg.ReceiptDate->setFocus();
            // Selects the whole date so that the typing replaces it. Going through the keyboard,
            // and not setDate, makes this an edit by the user, which is what prepare has to
            // respect from then on.
            QTest::keyClick(dlg.ReceiptDate, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(dlg.ReceiptDate, QStringLiteral("1/3/2027"));
        }
        // The third opening keeps the typed 1 March, where the two before it took the day of the
        // clock.
        QVERIFY(dlg.prepare());
        QCOMPARE(dlg.ReceiptDate->date(), QDate(2027, 3, 1));
    }

    // Follows the window from its menu entry to the database: the entry is enabled by the user's
    // permission, the file comes through the chooser, its kind is told from the titles, and a
    // second connection confirms what was committed.
    void importWindow()
    {
        exec(own(), "insert into SYSUSERS (FIRST_NAME, SECOND_NAME, USERNAME, PASSWORD, PERMISSION) values "
                    "('A', 'A', 'CAPO', ?, 'A')", {PasswordHash::hash(QStringLiteral("pw"))});
        exec(own(), "insert into SYSUSERS (FIRST_NAME, SECOND_NAME, USERNAME, PASSWORD, PERMISSION) values "
                    "('U', 'U', 'UTENTE', ?, 'U')", {PasswordHash::hash(QStringLiteral("pw"))});
        dm->commit();
        TMAINdlg window;
        // Accepts any password, so the log-ins below turn on the user's row and its PERMISSION.
        window.setPasswordCheck([](const QString &, const QString &) { return true; });
        registerImportDialogs(window);
        registerPurchasingDialogs(window);
        const QList<QAction *> entries = window.areaMenu(QStringLiteral("Strumenti"))->actions();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0)->text(), QStringLiteral("Importa…"));
        QVERIFY(window.logIn(QStringLiteral("UTENTE"), QStringLiteral("pw")));
        // The same QAction objects are kept from before the log-in, so a change of user has to
        // switch them on and off in place and not rebuild the menu.
        QVERIFY(!entries.at(0)->isEnabled() && entries.at(1)->isEnabled());
        window.Logout1Click();
        QVERIFY(window.logIn(QStringLiteral("CAPO"), QStringLiteral("pw")));
        QVERIFY(entries.at(0)->isEnabled());

        auto *dlg = window.dialogs().get<ImportDlg>(QStringLiteral("ImportDlg"));
        QVERIFY(dlg);
        QVERIFY(dlg->prepare());
        QVERIFY(GuiTest::showActive(dlg));
        const QString path = dir.filePath(QStringLiteral("fornitori.csv"));
        // E0 and EC are à and ì in Windows-1252, one in a title and one in a value. S1 is already
        // in the plant, so the three rows divide into two to add and one to refuse.
        QVERIFY(writeFile(path, "Codice;Ragione sociale;Citt\xE0\r\nS2;Beta spa;Bologna\r\nS3;Gamma;Forl\xEC\r\nS1;Alfa;\r\n"));
        // Replaces the system's file dialog, which would wait for a user. The path is captured by
        // value, because the chooser stays set until cleanup.
        ImportDlg::setOpenFileChooser([path](QWidget *) { return path; });
        QTest::mouseClick(dlg->BrowseBtn, Qt::LeftButton);
        QCOMPARE(dlg->kind(), Kind::Suppliers);   // told by the columns
        QCOMPARE(dlg->AddedTable->model()->rowCount(), 2);
        QCOMPARE(dlg->RefusedTable->model()->rowCount(), 1);
        QCOMPARE(dlg->RefusedTable->model()->index(0, 2).data().toString(), QStringLiteral("già presente nell'impianto"));
        QCOMPARE(dlg->Tabs->tabText(0), QStringLiteral("Da aggiungere (2)"));
        QVERIFY2(dlg->FileInfo->text().contains(QStringLiteral("Windows-1252")), qPrintable(dlg->FileInfo->text()));
        GuiTest::grabIfAsked(dlg, QStringLiteral("importa"));
        QVERIFY(dlg->ImportBtn->isEnabled());
        messages->answers.enqueue(true);
        QTest::mouseClick(dlg->ImportBtn, Qt::LeftButton);
        QCOMPARE(messages->lastKind(), Messages::Information);
        // Opened after the import, so it sees only what was committed. FORLÌ also shows that the
        // accented letter was decoded properly and then put in upper case.
        Connection other;
        other.open(settings);
        QCOMPARE(scalar(other, "select \"city\" from SUPPLIER where \"code\" = 'S3'").toString(), QStringLiteral("FORLÌ"));
        // After the import the window analyses the same file again by itself: S2 and S3 join S1
        // among those already present, nothing is left to add and the button is disabled.
        QCOMPARE(dlg->AddedTable->model()->rowCount(), 0);
        QCOMPARE(dlg->RefusedTable->model()->rowCount(), 3);
        QVERIFY(!dlg->ImportBtn->isEnabled());
        // The third tab shows the plant's own list of this kind: S1, S2 and S3.
        dlg->Tabs->setCurrentIndex(2);
        QCOMPARE(dlg->PlantGrid->model()->rowCount(), 3);
        GuiTest::grabIfAsked(dlg, QStringLiteral("importa-elenco"));
        dlg->hide();
    }
};

// Supplies main with an application object fit for the windows opened above. The moc file is
// included after it because a class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TestImport)
#include "tst_import.moc"
