// The spare-part store: the catalogue with its details, stock movements and installed parts,
// driven as a user drives them on a fresh embedded database, and the movement rules on their own.

#include "StoreFixture.h"

#include "support/GuiTest.h"
#include "support/DeskFixture.h"
#include "support/MessageRecorder.h"
#include "support/TestDatabase.h"

#include "app/AreaRegistration.h"
#include "app/Navigator.h"
#include "app/TMAINdlg.h"
#include "app/TileWidget.h"
#include "app/RecordGrid.h"
#include "data/DbError.h"
#include "data/PasswordHash.h"
#include "stores/KeyLookupBox.h"
#include "app/CheckedEdit.h"
#include "stores/StockMovement.h"
#include "stores/TADD_PICKDlg.h"
#include "stores/TSPPDlg.h"
#include "stores/TSPP_MCHNDlg.h"
#include "stores/TSPPadvDlg.h"
#include "stores/TSPPstatDlg.h"
#include "app/LongWork.h"
#include "app/PrintSupport.h"
#include "data/Clock.h"

#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

using GuiTest::press;
using GuiTest::type;

namespace {

// The tests compare these texts whole, so they have to match the dialogs' messages letter for
// letter.
const QString NotPosted = QStringLiteral("I dati non sono stati inviati correttamente!");
const QString Reorder = QStringLiteral("Attenzione la quantità prelevata ha reso le scorte sotto il punto di riordino!");
const QString TooMuch = QStringLiteral("La quantità prelevata è maggiore di quella presente!");
// The operator box lists first and second name together; this is the operator that
// StoreFixture::basics() inserts.
const QString Operator = QStringLiteral("MARIO ROSSI");

// The text of a PDF, pages separated by form feeds; empty when pdftotext is missing or fails.
QString pdfText(const QString &path)
{
    QProcess p;
    // The final "-" sends the text to standard output, where it is read below, so no second file
    // is needed.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path,
                                          QStringLiteral("-")});
    // waitForFinished() also returns false when the program could not be started, which is how a
    // missing tool ends in an empty string.
    return p.waitForFinished(60000) && p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

// Text put into a field as a user pasting it (the number fields take only digits when typed).
void paste(QLineEdit *edit, const QString &text)
{
    // Focus and full selection come first so that the paste replaces the old content instead of
    // adding to it.
    edit->setFocus();
    edit->selectAll();
    QApplication::clipboard()->setText(text);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    // insert() replaces the selection and still applies the field's validator, which setText()
    // would bypass. With an empty text it simply deletes what was selected.
    if (edit->text() != text) {   // no clipboard on this platform
        edit->selectAll();
        edit->insert(text);
    }
}

} // namespace

// Qt Test runs init(), one test slot and cleanup() for each test and each data row, so every case
// starts from the same committed seed. The tests press the dialogs' own buttons and fields, then
// compare three things: the recorded messages, the state of the record sets, and the rows read by
// SQL through the store fixture. That fixture shares the desk's connection, so it sees movements
// that are posted but not yet committed. Where a commit is what matters, a test opens a second
// connection.
class TestStores : public QObject, public DeskFixture {
    Q_OBJECT

    std::unique_ptr<StoreFixture> store;

    // A failing QVERIFY returns from this helper and marks the test as failed, but the calling
    // test continues with its next statement.
    void open(CmmsDialog &dlg)
    {
        QVERIFY(dlg.prepare());
        QVERIFY(GuiTest::showActive(&dlg));
    }

    // A movement as a user enters it: Insert, the choices and the typing, Post. kind: 0 "Prelievo",
    // 1 "Inserimento", -1 none. True when it posted.
    bool move(TADD_PICKDlg &dlg, const QString &part, int kind, const QString &quantity,
              const QString &price = QString(), bool withOperator = true, const QString &typeName = QString())
    {
        // The result reports the record set's state, not the button press: a refused Post leaves
        // the set in Insert, and the caller has to correct the row or press Cancel before starting
        // another movement.
        if (!press(dlg.navigator(), Navigator::Insert))
            return false;
        // The type is derived from the part's name: "CUSCINETTO 6204" gives CUSCINETTI, any other
        // name CINGHIE. A caller testing a missing part passes the type itself, so that the part
        // is the one thing left out.
        QString typeOfPart = typeName;
        if (typeOfPart.isEmpty() && !part.isEmpty())
            typeOfPart = part.startsWith(QLatin1String("CUSCINETTO")) ? QStringLiteral("CUSCINETTI") : QStringLiteral("CINGHIE");
        // The type has to be chosen before the part, because changing it narrows the part list and
        // can empty a part already chosen.
        if (!typeOfPart.isEmpty())
            dlg.Tipologia->choose(typeOfPart);
        if (!part.isEmpty())
            dlg.Modello->choose(part);
        // The operation comes before the price: the price box is enabled for a receipt and
        // disabled for a withdrawal.
        if (kind >= 0)
            GuiTest::toggle(dlg.DBRG1->button(kind));
        if (!quantity.isEmpty())
            paste(dlg.Quantity, quantity);
        if (!price.isEmpty())
            paste(dlg.Price, price);
        if (withOperator)
            dlg.Operator->choose(Operator);
        press(dlg.navigator(), Navigator::Post);
        return dlg.recordSet()->state() == RecordSet::Browse;
    }

    // Reads the average from the shared record set by row number, so the current row, and with it
    // what the open dialog shows, does not move. The row is -1 for a code not in the list; the
    // callers ask for seeded parts.
    double averageOf(const QString &code)
    {
        RecordSet *parts = dm->ZQuery_SPARE_PART;
        const int row = [&] {
            for (int r = 0; r < parts->recordCount(); ++r)
                if (parts->value(r, QStringLiteral("code")).toString() == code)
                    return r;
            return -1;
        }();
        return parts->value(row, QStringLiteral("average_cost")).toDouble();
    }

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    // The order matters: the desk provides the connection that the fixture borrows, and the
    // fixture seeds it. The commit makes the seed the point to which a rollback in a test returns,
    // and makes it visible to second connections.
    void init()
    {
        openDesk();
        store = std::make_unique<StoreFixture>(StoreFixture{dm->ZConnection(), {}});
        store->basics();
        dm->commit();
    }
    // Checks the store's invariants after each test, whatever the test was about. A test that
    // changes stock or price by SQL therefore also has to write the movement that explains it.
    void cleanup()
    {
        // The print hook installed by statisticsPrintWithTheirPeriod() refers to local variables
        // of that test, so it must not outlive it.
        PrintSupport::setPrintDialog({});
        // The store is null when init() did not get as far as creating it. The comparison has to
        // come before closeDesk(), while the connection is still open.
        if (store)
            QCOMPARE(store->invariantFaults(), QString());
        store.reset();
        closeDesk();
    }

    // ---- the movement rules without a window -------------------------------------------------

    void remainingStock_data()
    {
        QTest::addColumn<double>("stock");
        QTest::addColumn<double>("taken");
        QTest::addColumn<double>("reorderPoint");
        QTest::addColumn<double>("remaining");
        QTest::addColumn<bool>("warns");
        // 10 - 7 leaves 3, which is under the level of 4.
        QTest::newRow("below the reorder level") << 10.0 << 7.0 << 4.0 << 3.0 << true;
        // Emptying the shelf leaves 0, also under 4, yet no warning is expected: zero is excluded
        // on purpose from the reorder check.
        QTest::newRow("the whole stock: no warning") << 3.0 << 3.0 << 4.0 << 0.0 << false;
        // A negative remainder means too little stock. It is reported by isShort() and must not
        // raise the reorder warning as well.
        QTest::newRow("more than the stock") << 0.0 << 1.0 << 4.0 << -1.0 << false;
        // The comparison is strict: 4 left at a level of 4 is still enough.
        QTest::newRow("at the reorder level") << 10.0 << 6.0 << 4.0 << 4.0 << false;
        // A reorder level of 0 stands for no level.
        QTest::newRow("no reorder level") << 10.0 << 9.0 << 0.0 << 1.0 << false;
        // In doubles 0.1 + 0.2 is slightly more than 0.3, so a plain subtraction leaves about
        // 5.6e-17. The remainder has to be exactly 0, since QCOMPARE's relative tolerance gives no
        // room around zero.
        QTest::newRow("decimals that do not add up exactly") << (0.1 + 0.2) << 0.3 << 0.0 << 0.0 << false;
    }
    void remainingStock()
    {
        QFETCH(double, stock);
        QFETCH(double, taken);
        QFETCH(double, reorderPoint);
        QFETCH(double, remaining);
        QFETCH(bool, warns);
        const double left = StockMovement::remainingAfter(stock, taken);
        QCOMPARE(left, remaining);
        // Shortage is derived from the expected remainder, so the data rows need no column for it.
        QCOMPARE(StockMovement::isShort(left), remaining < 0);
        QCOMPARE(StockMovement::belowReorderPoint(left, reorderPoint), warns);
    }

    // The part's change and the row stand or fall together, and the stock is the database's own.
    void movementStandsOrFallsWhole()
    {
        Connection &c = dm->ZConnection();
        const int part = store->ids.value(QStringLiteral("B6204"));
        const int before = store->movements();
        // The row is refused after the part changed: the part's change is undone too.
        QVERIFY_THROWS_EXCEPTION(DbError, StockMovement::apply(c, StockMovement::Withdrawal, part, 4, 0, [&] {
            // The null operator is what makes the insert fail. It runs as the callback of apply(),
            // after the part went from 10 to 6, so the stock of 10 below proves that the update
            // was undone too.
            store->exec(QStringLiteral("insert into ADD_PICK (ID_SPP, ID_OP, \"A_date\", QUANTITY, ADDPICK) "
                                       "values (?, null, ?, 4, 'P')"), {part, Clock::today()});
        }));
        QCOMPARE(store->stock(QStringLiteral("B6204")), 10.0);
        QCOMPARE(store->movements(), before);
        // More than the shelf holds now: nothing written, the row not even tried.
        bool tried = false;
        // Half a unit more than the stock of 10 is enough to be refused. The callback merely
        // records that it ran, which shows whether apply() checks the stock before it tries the
        // row.
        QCOMPARE(StockMovement::apply(c, StockMovement::Withdrawal, part, 10.5, 0, [&] { tried = true; }),
                 StockMovement::NotEnoughStock);
        QVERIFY(!tried);
        QCOMPARE(store->stock(QStringLiteral("B6204")), 10.0);
        // A key that no seeded part has: the outcome is a return value, not an exception, and
        // again the callback must not run.
        QCOMPARE(StockMovement::apply(c, StockMovement::Receipt, 999999, 1, 1, [&] { tried = true; }),
                 StockMovement::PartMissing);
        QVERIFY(!tried);
        // A receipt adds to what is stored (changed meanwhile) and sets the price.
        store->exec(QStringLiteral("update SPARE_PART set \"quantity\" = 12 where ID_SPP = ?"), {part});
        // This receipt of 2 explains the step from 10 to 12 made just above by SQL. Without it the
        // check in cleanup() would find 12 in stock against movements of 10.
        store->exec(QStringLiteral("insert into ADD_PICK (ID_SPP, ID_OP, \"A_date\", QUANTITY, ADDPICK, PRICE) "
                                   "values (?, ?, ?, 2, 'A', 2)"), {part, store->ids.value(QStringLiteral("OP")), Clock::today()});
        // apply() changes the part and leaves the movement row to the callback, so quantity and
        // price are given twice and have to agree. The addition starts from the stored 12, giving
        // 15. This receipt shares its date with the one before, and its higher key makes 7.25 the
        // latest price.
        QCOMPARE(StockMovement::apply(c, StockMovement::Receipt, part, 3, 7.25, [&] {
                     store->exec(QStringLiteral("insert into ADD_PICK (ID_SPP, ID_OP, \"A_date\", QUANTITY, ADDPICK, PRICE) "
                                                "values (?, ?, ?, 3, 'A', 7.25)"),
                                 {part, store->ids.value(QStringLiteral("OP")), Clock::today()});
                 }),
                 StockMovement::Posted);
        QCOMPARE(store->stock(QStringLiteral("B6204")), 15.0);
        QCOMPARE(store->price(QStringLiteral("B6204")).toDouble(), 7.25);
    }

    // ---- stock movements -----------------------------------------------------------------------

    // 10 in stock, reorder level 4: take 7 (warned), take 3 (no warning), take 1 (refused),
    // receive 20 at 12,50.
    void workedExample()
    {
        TADD_PICKDlg dlg;
        open(dlg);
        // 10 - 7 = 3 falls under the level of 4. The warning does not stop the movement: it is
        // posted all the same.
        QVERIFY(move(dlg, QStringLiteral("CUSCINETTO 6204"), 0, QStringLiteral("7")));
        QCOMPARE(messages->texts(), QStringList{Reorder});
        QCOMPARE(store->stock(QStringLiteral("B6204")), 3.0);
        QCOMPARE(dlg.StockQuantity->text(), QStringLiteral("3"));

        messages->clear();
        // Taking the remaining 3 leaves 0, which is posted without a warning.
        QVERIFY(move(dlg, QStringLiteral("CUSCINETTO 6204"), 0, QStringLiteral("3")));
        QCOMPARE(messages->texts(), QStringList());
        QCOMPARE(store->stock(QStringLiteral("B6204")), 0.0);

        const int before = store->movements();
        // With nothing on the shelf even 1 is too much. The refused row stays in Insert with its
        // typed quantity, so it has to be cancelled before the next movement.
        QVERIFY(!move(dlg, QStringLiteral("CUSCINETTO 6204"), 0, QStringLiteral("1")));
        QCOMPARE(messages->last(), TooMuch);
        QCOMPARE(GuiTest::focused(&dlg), dlg.Quantity);
        QCOMPARE(dlg.Quantity->text(), QStringLiteral("1"));
        QCOMPARE(store->movements(), before);
        press(dlg.navigator(), Navigator::Cancel);

        messages->clear();
        // Numbers are typed with a decimal comma. The stock starts from 0 here, so it becomes
        // exactly the 20 received.
        QVERIFY(move(dlg, QStringLiteral("CUSCINETTO 6204"), 1, QStringLiteral("20"), QStringLiteral("12,50")));
        QCOMPARE(messages->texts(), QStringList());
        QCOMPARE(store->stock(QStringLiteral("B6204")), 20.0);
        QCOMPARE(store->price(QStringLiteral("B6204")).toDouble(), 12.5);
        // The catalogue's record set shows the new price and average at once: (10·2 + 20·12,5) / 30.
        QCOMPARE(averageOf(QStringLiteral("B6204")), 9.0);
        // locate() moves the current row of the shared record set, because asDouble() reads from
        // the current row.
        QVERIFY(dm->ZQuery_SPARE_PART->locate(QStringLiteral("code"), QStringLiteral("B6204")));
        QCOMPARE(dm->ZQuery_SPARE_PART->asDouble(QStringLiteral("unit_cost")), 12.5);
        // The expected text is built with the same locale the application runs under, so the test
        // does not depend on one currency format.
        QCOMPARE(dlg.CurrentPrice->text(), QLocale().toCurrencyString(12.5));
        GuiTest::grabIfAsked(&dlg, QStringLiteral("TADD_PICKDlg"));
        // Withdrawals leave the price empty; the receipt carries its own.
        QCOMPARE(store->scalar(QStringLiteral("select count(*) from ADD_PICK where ADDPICK = 'P' and PRICE is not null")).toInt(), 0);
        // The quantity of 20 singles out this receipt from the seeded ones of 10 and 5.
        QCOMPARE(store->scalar(QStringLiteral("select PRICE from ADD_PICK where ADDPICK = 'A' and QUANTITY = 20")).toDouble(), 12.5);
        QVERIFY(GuiTest::clickButton(&dlg, QStringLiteral("OK")));
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    // Each row breaks one rule and leaves the rest of the movement valid, so the message can come
    // from one check alone. An empty part, a kind of -1 or a false withOperator leaves that choice
    // out.
    void refusedMovements_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("withOperator");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");   // object name or accessible name
        // The seed gives this part 5 in stock at 3.0 and no reorder level, so no reorder warning
        // can mix with the expected message.
        const QString bearing = QStringLiteral("CUSCINETTO 6205");
        QTest::newRow("no quantity") << bearing << 0 << "" << "" << true << "Inserire la quantità !" << "QUANTITY";
        QTest::newRow("zero") << bearing << 0 << "0" << "" << true << "Inserire una quantità maggiore di zero!" << "QUANTITY";
        // Entered as a receipt with a price, so that neither the stock check nor a missing price
        // can be the reason for the refusal.
        QTest::newRow("negative") << bearing << 1 << "-2" << "3" << true << "Inserire una quantità maggiore di zero!" << "QUANTITY";
        QTest::newRow("letters") << bearing << 0 << "due" << "" << true << TADD_PICKDlg::notANumberMessage() << "QUANTITY";
        QTest::newRow("decimal point") << bearing << 0 << "1.5" << "" << true << TADD_PICKDlg::notANumberMessage() << "QUANTITY";
        // Just above the stock of 5, and with a decimal comma, so the number itself is well
        // formed.
        QTest::newRow("more than the stock") << bearing << 0 << "5,5" << "" << true << TooMuch << "QUANTITY";
        QTest::newRow("no operator") << bearing << 0 << "1" << "" << false << "Inserire un operatore!" << "ID_OP";
        QTest::newRow("no part") << "" << 0 << "1" << "" << true << "Inserire la parte di ricambio!" << "ID_SPP";
        // No record field gets the focus here but the first radio button, which the test
        // recognises by its text.
        QTest::newRow("no operation") << bearing << -1 << "1" << "" << true << "Inserire l'operazione da eseguire!" << "Prelievo";
        QTest::newRow("receipt without price") << bearing << 1 << "1" << "" << true << "Inserire il prezzo !" << "PRICE";
        QTest::newRow("price in letters") << bearing << 1 << "1" << "dieci" << true << TADD_PICKDlg::priceNotANumberMessage() << "PRICE";
        QTest::newRow("price with thousands point") << bearing << 1 << "1" << "1.250,50" << true
                                                    << TADD_PICKDlg::priceNotANumberMessage() << "PRICE";
        QTest::newRow("negative price") << bearing << 1 << "1" << "-3" << true << TADD_PICKDlg::negativePriceMessage() << "PRICE";
        // What no number field takes: an exponent, twenty digits, "nan", a thousands point, a
        // quantity of a million or a price of ten million.
        for (const char *bad : {"1e3", "99999999999999999999", "1e308", "nan", "1.000,5", "1000000"})
            QTest::addRow("receipt of %s", bad) << bearing << 1 << bad << "2" << true << TADD_PICKDlg::notANumberMessage()
                                                << "QUANTITY";
        // The price limit lies higher than the quantity limit: 1000000 is refused above as a
        // quantity, while the price is tried with 10000000.
        for (const char *bad : {"1e3", "1e308", "inf", "10000000"})
            QTest::addRow("price %s", bad) << bearing << 1 << "1" << bad << true << TADD_PICKDlg::priceNotANumberMessage()
                                           << "PRICE";
    }
    // A receipt of 10^308 stored before typed numbers had limits: the store still opens, its
    // average prices read, and other parts still move.
    void hugeStoredReceiptKeepsTheStoreWorking()
    {
        // The receipt and the update below belong together: the stock has to equal the sum of the
        // movements, and the unit cost the price of the latest receipt. In doubles 5 + 1e308 is
        // 1e308 again, so both sides stay equal.
        store->exec(QStringLiteral("insert into ADD_PICK (ID_SPP, ID_OP, \"A_date\", QUANTITY, ADDPICK, PRICE) "
                                   "values (?, ?, ?, 1e308, 'A', 2)"),
                    {store->ids.value(QStringLiteral("B6205")), store->ids.value(QStringLiteral("OP")), Clock::today()});
        store->exec(QStringLiteral("update SPARE_PART set \"quantity\" = \"quantity\" + 1e308, \"unit_cost\" = 2 "
                                   "where \"code\" = 'B6205'"));
        TADD_PICKDlg dlg;
        open(dlg);
        QVERIFY(dm->ZQuery_SPARE_PART->isActive());
        // The largest double is about 1.8e308, so the plain product of 1e308 and the price 2 would
        // overflow. The average still has to come out as 2, the 5 older pieces at 3 being too few
        // to count.
        QCOMPARE(averageOf(QStringLiteral("B6205")), 2.0);
        QCOMPARE(averageOf(QStringLiteral("B6204")), 2.0);
        // On failure the recorded messages are printed, since they say why the movement was
        // refused.
        QVERIFY2(move(dlg, QStringLiteral("CUSCINETTO 6204"), 1, QStringLiteral("3"), QStringLiteral("4")),
                 qPrintable(messages->texts().join(QLatin1Char('|'))));
        QCOMPARE(store->stock(QStringLiteral("B6204")), 13.0);
        QVERIFY(messages->log.isEmpty());
    }

    // The same store: a list of the parts with their average prices sorts by them and finds
    // typed text in the database, the huge receipt's part among the ordinary ones.
    void catalogueSortsAndFindsBesideAHugeReceipt()
    {
        // Price 7 sets this part's average apart from the others, which makes the sort order
        // unambiguous.
        store->exec(QStringLiteral("insert into ADD_PICK (ID_SPP, ID_OP, \"A_date\", QUANTITY, ADDPICK, PRICE) "
                                   "values (?, ?, ?, 1e308, 'A', 7)"),
                    {store->ids.value(QStringLiteral("B6205")), store->ids.value(QStringLiteral("OP")), Clock::today()});
        store->exec(QStringLiteral("update SPARE_PART set \"quantity\" = \"quantity\" + 1e308, \"unit_cost\" = 7 "
                                   "where \"code\" = 'B6205'"));
        // The details dialog is handed over by pointer and declared first, so it is destroyed
        // after the catalogue that refers to it.
        TSPPadvDlg details;
        TSPPDlg dlg(&details);
        // The extra column has to exist before the dialog opens and before columnOf() looks it up
        // below.
        dlg.grid()->addColumn(QStringLiteral("average_cost"), QStringLiteral("Costo medio"), 90);
        open(dlg);
        RecordSet *parts = dm->ZQuery_SPARE_PART;
        // Lists the codes in the order of the record set, so one comparison covers both which
        // parts are shown and how they are sorted.
        auto codes = [parts] {
            QStringList shown;
            for (int r = 0; r < parts->recordCount(); ++r)
                shown << parts->value(r, QStringLiteral("code")).toString();
            return shown;
        };
        const int average = dlg.grid()->recordModel()->columnOf(QStringLiteral("average_cost"));
        dlg.grid()->sortBy(average, Qt::DescendingOrder);
        // Sorting has to be done by the database, not on rows held in memory.
        QVERIFY(!parts->viewInMemory());
        QCOMPARE(codes(), QStringList({"B6205", "B6204", "V100"}));   // 7, 2, 0
        QCOMPARE(parts->value(0, QStringLiteral("average_cost")).toDouble(), 7.0);
        dlg.grid()->sortBy(average, Qt::AscendingOrder);
        QCOMPARE(codes(), QStringList({"V100", "B6204", "B6205"}));
        dlg.grid()->setFilterText(QStringLiteral("6204"));
        QVERIFY(!parts->viewInMemory());
        QCOMPARE(codes(), QStringList({"B6204"}));
        // The filter matches numbers as they are displayed, with comma and two decimals: 7 is
        // found as "7,00".
        dlg.grid()->setFilterText(QStringLiteral("7,00"));
        QCOMPARE(codes(), QStringList({"B6205"}));
        // A price beyond what a money column's text holds: found by its digits, the others as shown.
        store->exec(QStringLiteral("update SPARE_PART set \"unit_cost\" = 1e308 where \"code\" = 'V100'"));
        // The code filter has to work while a price of 1e308 is among the rows it searches. V100
        // has no receipts, so the price written above by SQL does not disturb the check in
        // cleanup().
        dlg.grid()->setFilterText(QStringLiteral("V10"));
        QCOMPARE(codes(), QStringList({"V100"}));
        // The ascending sort is still in force, so V100 with no average comes before B6205 with 7.
        dlg.grid()->setFilterText(QStringLiteral("e+308"));
        QCOMPARE(codes(), QStringList({"V100", "B6205"}));   // the price, and the quantity above
        QCOMPARE(messages->texts(), QStringList());
    }

    // Each refusal: its message, the focus, the movement still being inserted as typed, and
    // nothing written; correcting and posting again counts the movement once.
    void refusedMovements()
    {
        QFETCH(QString, part);
        QFETCH(int, kind);
        QFETCH(QString, quantity);
        QFETCH(QString, price);
        QFETCH(bool, withOperator);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        TADD_PICKDlg dlg;
        open(dlg);
        const int before = store->movements();
        // The type is passed explicitly because one row has no part from which move() could derive
        // it.
        QVERIFY(!move(dlg, part, kind, quantity, price, withOperator, QStringLiteral("CUSCINETTI")));
        QCOMPARE(messages->last(), message);
        QCOMPARE(messages->lastKind(), Messages::Warning);
        // A record field is recognised by its object name and a radio button by its text, so the
        // data column can hold either.
        QWidget *focused = GuiTest::focused(&dlg);
        QVERIFY(focused);
        QVERIFY2(focused->objectName() == focus || (qobject_cast<QAbstractButton *>(focused)
                                                     && qobject_cast<QAbstractButton *>(focused)->text() == focus),
                 qPrintable(focused->objectName()));
        QCOMPARE(dlg.recordSet()->state(), RecordSet::Insert);
        QCOMPARE(dlg.Quantity->text(), quantity);
        QCOMPARE(store->movements(), before);
        // The data rows use this part or none, so its seeded 5 at 3.0 is what a refused movement
        // could have changed.
        QCOMPARE(store->stock(QStringLiteral("B6205")), 5.0);
        QCOMPARE(store->price(QStringLiteral("B6205")).toDouble(), 3.0);

        // Corrected: posted once.
        if (part.isEmpty())
            dlg.Modello->choose(QStringLiteral("CUSCINETTO 6205"));
        // The choices are corrected where the data row left them out; quantity and price are then
        // overwritten in all cases. A row without an operation becomes a withdrawal.
        if (kind < 0)
            GuiTest::toggle(dlg.DBRG1->button(0));
        if (!withOperator)
            dlg.Operator->choose(Operator);
        paste(dlg.Quantity, QStringLiteral("2"));
        // The price box is enabled for receipts alone. The currency sign and space show that a
        // pasted amount is accepted in its displayed form.
        if (dlg.Price->isEnabled())
            paste(dlg.Price, QStringLiteral("€ 4,50"));
        messages->clear();
        QVERIFY(press(dlg.navigator(), Navigator::Post));
        QCOMPARE(dlg.recordSet()->state(), RecordSet::Browse);
        // Exactly one more row: the refused attempt must not be written along with the corrected
        // one.
        QCOMPARE(store->movements(), before + 1);
        const bool receipt = dlg.Price->isEnabled();
        // Starting from 5 at 3.0, a receipt of 2 gives 7 and the new price 4.5, while a withdrawal
        // of 2 gives 3 and leaves the price alone.
        QCOMPARE(store->stock(QStringLiteral("B6205")), receipt ? 7.0 : 3.0);
        QCOMPARE(store->price(QStringLiteral("B6205")).toDouble(), receipt ? 4.5 : 3.0);
    }

    // "Cancella" ends the showing; the main window rolls back every movement of it and the
    // stock and prices they changed.
    void cancelRollsBackTheShowing()
    {
        TADD_PICKDlg dlg;
        open(dlg);
        const int before = store->movements();
        // One withdrawal and one receipt on different parts, so that the rollback has to restore
        // two stocks and a price.
        QVERIFY(move(dlg, QStringLiteral("CUSCINETTO 6204"), 0, QStringLiteral("2")));
        QVERIFY(move(dlg, QStringLiteral("CUSCINETTO 6205"), 1, QStringLiteral("5"), QStringLiteral("9")));
        QCOMPARE(store->movements(), before + 2);
        QVERIFY(GuiTest::clickButton(&dlg, QStringLiteral("Cancella")));
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        // Closing with "Cancella" just sets the result. The rollback belongs to whoever showed the
        // dialog, a role the test plays here.
        dm->rollback();
        QCOMPARE(store->movements(), before);
        QCOMPARE(store->stock(QStringLiteral("B6204")), 10.0);
        QCOMPARE(store->stock(QStringLiteral("B6205")), 5.0);
        QCOMPARE(store->price(QStringLiteral("B6205")).toDouble(), 3.0);
        // Opened again: none of them is listed.
        open(dlg);
        // The seed was committed in init(), so its two receipts survive the rollback and the
        // reopened list shows them again.
        QCOMPARE(dlg.recordSet()->recordCount(), before);
    }

    // The price box follows the operation; the date picker shows the current movement's date
    // from the first paint and is usable only while inserting (a new movement starts today right
    // after opening, at the day shown after a move); the type box narrows the part box.
    void pickerPriceAndTypeBoxes()
    {
        TADD_PICKDlg dlg;
        open(dlg);
        QCOMPARE(dlg.recordSet()->asDate(QStringLiteral("A_date")), QDate(2024, 1, 10));
        QCOMPARE(dlg.DatePicker->text(), QStringLiteral("10/01/2024"));
        QVERIFY(!dlg.DatePicker->isEnabled());
        QVERIFY(!dlg.Price->isEnabled());
        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        // Nothing has been navigated since opening, so the new movement takes today although the
        // picker was showing the seeded date.
        QCOMPARE(dlg.DatePicker->date(), Clock::today());
        QVERIFY(press(dlg.navigator(), Navigator::Cancel));
        QCOMPARE(dlg.DatePicker->date(), QDate(2024, 1, 10));
        // Moving to a row is what changes the starting date of the next Insert: from here on it
        // keeps the day shown, 10 January 2024.
        QVERIFY(press(dlg.navigator(), Navigator::Last));
        QCOMPARE(dlg.DatePicker->date(), QDate(2024, 1, 10));
        QVERIFY(!dlg.DatePicker->isEnabled());
        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        QVERIFY(dlg.DatePicker->isEnabled());
        QCOMPARE(dlg.DatePicker->date(), QDate(2024, 1, 10));
        QVERIFY(!dlg.Time->text().trimmed().isEmpty());   // the time of the change

        QVERIFY(dlg.Tipologia->choose(QStringLiteral("CINGHIE")));
        // The seed has one belt and two bearings, which is where the counts of 1 and 2 come from.
        QCOMPARE(dlg.Modello->count(), 1);
        QVERIFY(dlg.Modello->choose(QStringLiteral("CINGHIA V100")));
        QVERIFY(dlg.Tipologia->choose(QStringLiteral("CUSCINETTI")));
        QCOMPARE(dlg.Modello->count(), 2);
        QCOMPARE(dlg.Modello->currentIndex(), -1);   // the belt is not a bearing
        QVERIFY(dlg.Modello->choose(QStringLiteral("CUSCINETTO 6205")));

        GuiTest::toggle(dlg.DBRG1->button(1));
        QVERIFY(dlg.Price->isEnabled());
        GuiTest::toggle(dlg.DBRG1->button(0));
        QVERIFY(!dlg.Price->isEnabled());
        // Left on receipt, since the price typed below needs the box enabled.
        GuiTest::toggle(dlg.DBRG1->button(1));
        // The quantity of 1 identifies this movement in the queries at the end.
        type(dlg.Quantity, QStringLiteral("1"));
        type(dlg.Price, QStringLiteral("2"));
        // A time the user writes stays, whatever is chosen after it.
        dlg.Time->setFocus();
        dlg.Time->selectAll();
        // The digits are typed without the colon and are stored as 07:15. Operator and date are
        // set afterwards because those changes are the ones that could overwrite the time.
        QTest::keyClicks(dlg.Time, QStringLiteral("0715"));
        dlg.Operator->choose(Operator);
        // The day has to be later than the seeded receipt's. With an earlier one the seeded price
        // 3 would remain the latest, and the check in cleanup() would not accept the new unit cost
        // of 2.
        dlg.DatePicker->setDate(QDate(2025, 3, 4));
        QVERIFY(press(dlg.navigator(), Navigator::Post));
        QCOMPARE(store->scalar(QStringLiteral("select \"A_date\" from ADD_PICK where QUANTITY = 1")).toDate(), QDate(2025, 3, 4));
        QCOMPARE(store->scalar(QStringLiteral("select \"time\" from ADD_PICK where QUANTITY = 1")).toTime(), QTime(7, 15));
        QVERIFY(!dlg.DatePicker->isEnabled());
    }

    // The four dialogs are registered at start-up; the movements tile, open to plain users too,
    // commits what the dialog posted when it closes with OK and rolls it back otherwise.
    void movementTileEndsTheTransaction_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancella") << false;
    }
    void movementTileEndsTheTransaction()
    {
        QFETCH(bool, ok);
        // The 'U' permission makes this a plain user, so the test also covers who may open the
        // tile.
        store->exec(QStringLiteral("insert into SYSUSERS (FIRST_NAME, SECOND_NAME, USERNAME, PASSWORD, PERMISSION) "
                                   "values ('LUCA', 'NERI', 'LUCA', ?, 'U')"),
                    {PasswordHash::hash(QStringLiteral("pw"))});
        // Commits the user so that a rollback at the end of the showing undoes the movement alone.
        dm->commit();
        TMAINdlg w;
        registerStoreDialogs(w);
        for (const char *name : {"TSPPDlg", "TSPPadvDlg", "TADD_PICKDlg", "TSPP_MCHNDlg"})
            QVERIFY2(w.dialogs().contains(QLatin1String(name)), name);
        // The tile is searched by its dialog's name, which keeps the test valid when tiles are
        // rearranged. 0 is no tile number and means not found.
        int tile = 0;
        for (int t = 1; t <= TMAINdlg::TileCount; ++t)
            if (TMAINdlg::dialogOfTile(t) == QLatin1String("TADD_PICKDlg"))
                tile = t;
        QVERIFY(tile > 0);
        w.show();
        QVERIFY(w.logIn(QStringLiteral("LUCA"), QStringLiteral("pw")));
        // The runner takes the place of the modal showing: it opens the dialog, posts a movement,
        // presses the button and returns whether it was accepted. Commit or rollback is left to
        // the main window, which is what is being tested.
        w.setDialogRunner([&](CmmsDialog &d) {
            // The cast holds because the tile clicked below was chosen as the one that opens
            // TADD_PICKDlg.
            auto &dlg = static_cast<TADD_PICKDlg &>(d);
            // Clears the result first, so that a value left from before cannot pass for an
            // accepted showing.
            d.setResult(0);
            if (!d.prepare() || !GuiTest::showActive(&d))
                return false;
            move(dlg, QStringLiteral("CUSCINETTO 6205"), 0, QStringLiteral("2"));
            GuiTest::clickButton(&d, ok ? QStringLiteral("OK") : QStringLiteral("Cancella"));
            d.hide();
            return d.result() == QDialog::Accepted;
        });
        QTest::mouseClick(w.tile(tile), Qt::LeftButton);
        // A separate connection sees committed data alone. The withdrawal of 2 shows there as 3
        // after OK, and the stock stays 5 after "Cancella".
        Connection other;
        other.open(dm->ZConnection().settings());
        Query stock(other, QStringLiteral("select \"quantity\" from SPARE_PART where \"code\" = 'B6205'"));
        QCOMPARE(stock.scalar().toDouble(), ok ? 3.0 : 5.0);
        // Ends the reading transaction before the desk is closed.
        other.commit();
    }

    // ---- the catalogue -------------------------------------------------------------------------

    void refusedParts_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reorder");
        QTest::addColumn<bool>("withType");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // Name and code are both empty, and the name's message is expected: the row fixes the
        // order of the checks.
        QTest::newRow("no name, checked before the code") << "" << "" << "" << true << "Inserire un nome valido!" << "name";
        QTest::newRow("no code") << "" << "dado" << "" << true << "Inserire un codice valido!" << "code";
        QTest::newRow("slash") << "a/b" << "dado" << "" << true << "Inserire un codice valido [/]!" << "code";
        // The seeded code is B6204, so this passes only if the typed text is upper-cased before
        // the comparison.
        QTest::newRow("code in use, typed in lower case") << "b6204" << "dado" << "" << true
                                                          << "Il codice inserito è gia in uso!" << "code";
        QTest::newRow("reorder level with a decimal point") << "D1" << "dado" << "1.5" << true
                                                            << "Livello di riordino non valido! Scrivere un numero, es: 2,53"
                                                            << "reorder_point";
        QTest::newRow("reorder level in letters") << "D1" << "dado" << "tre" << true
                                                  << "Livello di riordino non valido! Scrivere un numero, es: 2,53"
                                                  << "reorder_point";
        for (const char *bad : {"1e3", "99999999999999999999", "1000000"})
            QTest::addRow("reorder level %s", bad) << "D1" << "dado" << bad << true
                                                   << "Livello di riordino non valido! Scrivere un numero, es: 2,53"
                                                   << "reorder_point";
        // Everything but the type is filled in, so the earlier checks pass and the type's own
        // check is reached.
        QTest::newRow("no type") << "D1" << "dado" << "" << false << TSPPDlg::noTypeMessage() << "ID_SPPTP";
    }
    void refusedParts()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, reorder);
        QFETCH(bool, withType);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        TSPPadvDlg details;
        TSPPDlg dlg(&details);
        open(dlg);
        const int before = store->scalar(QStringLiteral("select count(*) from SPARE_PART")).toInt();
        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        type(dlg.Code, code);
        type(dlg.Name, name);
        if (withType)
            QVERIFY(dlg.Type->choose(QStringLiteral("CINGHIE")));
        GuiTest::toggle(dlg.ElectricMechanic->button(0));
        // Pasted, because the number field does not take letters as typed keys. An empty reorder
        // level is left untouched, as that is a valid entry.
        if (!reorder.isEmpty())
            paste(dlg.ReorderPoint, reorder);
        press(dlg.navigator(), Navigator::Post);
        QCOMPARE(messages->last(), message);
        QCOMPARE(GuiTest::focused(&dlg)->objectName(), focus);
        QCOMPARE(dlg.recordSet()->state(), RecordSet::Insert);
        // The box shows the code in upper case, so "a/b" reads "A/B", and the refusal keeps it
        // there for correction.
        QCOMPARE(dlg.Code->text(), code.toUpper());
        QCOMPARE(store->scalar(QStringLiteral("select count(*) from SPARE_PART")).toInt(), before);
    }

    // New parts start with stock 0; codes with quotes and wildcards are stored and compared as
    // typed; an edit keeping its code passes, one taking another part's code does not.
    void partsAreStoredAsTyped()
    {
        TSPPadvDlg details;
        TSPPDlg dlg(&details);
        open(dlg);
        // Adds a belt with the given code and returns whether it was posted. After a refusal the
        // row is still being inserted, so the caller has to press Cancel.
        auto insertPart = [&](const QString &code) {
            press(dlg.navigator(), Navigator::Insert);
            type(dlg.Code, code);
            type(dlg.Name, QStringLiteral("parte ") + code);
            dlg.Type->choose(QStringLiteral("CINGHIE"));
            GuiTest::toggle(dlg.ElectricMechanic->button(1));
            type(dlg.ReorderPoint, QStringLiteral("2,5"));
            press(dlg.navigator(), Navigator::Post);
            return dlg.recordSet()->state() == RecordSet::Browse;
        };
        // The code contains a quote, a pattern character and a "%1" marker, each of which would be
        // altered or misread if the code were pasted into SQL text instead of being bound as a
        // parameter. Under pattern matching the next code would count as a duplicate of this one,
        // and "B62%" as a duplicate of B6204.
        QVERIFY(insertPart(QStringLiteral("O'HARE_%1")));
        QVERIFY(insertPart(QStringLiteral("O'HAREX%1")));   // "_" is no wildcard
        QVERIFY(insertPart(QStringLiteral("B62%")));        // nor is "%"
        QCOMPARE(store->scalar(QStringLiteral("select count(*) from SPARE_PART where \"code\" = ?"), {QStringLiteral("O'HARE_%1")}).toInt(), 1);
        QCOMPARE(store->scalar(QStringLiteral("select \"quantity\" from SPARE_PART where \"code\" = ?"), {QStringLiteral("B62%")}).toDouble(), 0.0);
        QCOMPARE(store->scalar(QStringLiteral("select \"reorder_point\" from SPARE_PART where \"code\" = ?"), {QStringLiteral("B62%")}).toDouble(), 2.5);
        // The exact same code is still refused, so treating the characters literally has not
        // switched the check off.
        QVERIFY(!insertPart(QStringLiteral("O'HARE_%1")));
        QCOMPARE(messages->last(), QStringLiteral("Il codice inserito è gia in uso!"));
        press(dlg.navigator(), Navigator::Cancel);

        // The over-long code: the box takes no more than the column holds.
        press(dlg.navigator(), Navigator::Insert);
        type(dlg.Code, QString(120, QLatin1Char('X')));
        QCOMPARE(dlg.Code->text().size(), 100);
        press(dlg.navigator(), Navigator::Cancel);

        QVERIFY(dm->ZQuery_SPARE_PART->locate(QStringLiteral("code"), QStringLiteral("B62%")));
        QVERIFY(press(dlg.navigator(), Navigator::Edit));
        QCOMPARE(GuiTest::focused(&dlg), dlg.Model);
        type(dlg.Model, QStringLiteral("x1"));
        // The code is unchanged, so the check for duplicates has to leave out the row being edited
        // or it would find the part itself.
        QVERIFY(press(dlg.navigator(), Navigator::Post));
        QCOMPARE(dlg.recordSet()->state(), RecordSet::Browse);
        QVERIFY(press(dlg.navigator(), Navigator::Edit));
        GuiTest::retype(dlg.Code, QStringLiteral("B6205"));
        press(dlg.navigator(), Navigator::Post);
        QCOMPARE(messages->last(), QStringLiteral("Il codice inserito è gia in uso!"));
        // A refused edit stays in Edit, as a refused new part stays in Insert, and needs Cancel in
        // the same way.
        QCOMPARE(dlg.recordSet()->state(), RecordSet::Edit);
        press(dlg.navigator(), Navigator::Cancel);
        // Stock and price are not typed here.
        QVERIFY(dlg.Quantity->isReadOnly());
        QVERIFY(dlg.UnitCost->isReadOnly());
    }

    // "Dettagli": the lists follow the current part; the details commit on OK and roll back on
    // Cancella, a part posted before it included.
    void detailsEndTheTransaction()
    {
        TSPPadvDlg details;
        TSPPDlg dlg(&details);
        bool closeWithOk = true;
        // Takes the place of the modal showing of the details: it adds a variable and a supplier
        // to the part, then closes with the button chosen by closeWithOk. That flag is captured by
        // reference, so changing it later steers the second showing.
        dlg.setDetailsRunner([&](TSPPadvDlg &d, int partId) {
            if (!d.prepareFor(partId) || !GuiTest::showActive(&d))
                return false;
            press(d.DBNavigator1, Navigator::Insert);
            d.Variable->choose(QStringLiteral("DIAMETRO"));
            // The value is kept as the text typed, comma included, while the supplier's code below
            // is stored in upper case as "A-77". The queries compare exactly these forms.
            type(d.Value, QStringLiteral("2,53"));
            press(d.DBNavigator1, Navigator::Post);
            press(d.DBNavigator2, Navigator::Insert);
            d.Supplier->choose(QStringLiteral("ALFA SRL"));
            type(d.SupplierCode, QStringLiteral("a-77"));
            press(d.DBNavigator2, Navigator::Post);
            GuiTest::grabIfAsked(&d, QStringLiteral("TSPPadvDlg"));
            const bool ok = closeWithOk;
            GuiTest::clickButton(&d, ok ? QStringLiteral("OK") : QStringLiteral("Cancella"));
            d.hide();
            return ok;
        });
        open(dlg);
        // A part inserted just before: "Dettagli" gives it its key first.
        press(dlg.navigator(), Navigator::Insert);
        type(dlg.Code, QStringLiteral("N1"));
        type(dlg.Name, QStringLiteral("nuova"));
        dlg.Type->choose(QStringLiteral("CINGHIE"));
        GuiTest::toggle(dlg.ElectricMechanic->button(0));
        // Posting comes before "Dettagli", since the variables and suppliers refer to the part's
        // key.
        QVERIFY(press(dlg.navigator(), Navigator::Post));
        QTest::mouseClick(dlg.Button1, Qt::LeftButton);
        QCOMPARE(messages->texts(), QStringList());
        Connection other;
        other.open(dm->ZConnection().settings());
        // Counts through the second connection, so a row is found only if the transaction was
        // committed and not merely posted.
        auto committed = [&other](const QString &sql) { return Query(other, sql).scalar().toInt(); };
        QCOMPARE(committed(QStringLiteral("select count(*) from PART_VAR v join SPARE_PART p on p.ID_SPP = v.ID_SPP "
                                          "where p.\"code\" = 'N1' and v.\"a_value\" = '2,53'")), 1);
        QCOMPARE(committed(QStringLiteral("select count(*) from PART_SUPPLY where \"code\" = 'A-77'")), 1);
        QCOMPARE(dlg.DBGrid2->model()->rowCount(), 1);
        QCOMPARE(dlg.DBGrid3->model()->rowCount(), 1);
        GuiTest::grabIfAsked(&dlg, QStringLiteral("TSPPDlg"));
        // Ends the second connection's reading transaction before the desk goes on changing the
        // same tables.
        other.commit();

        // Moving to another part shows its (empty) lists.
        QVERIFY(dm->ZQuery_SPARE_PART->locate(QStringLiteral("code"), QStringLiteral("V100")));
        QCOMPARE(dlg.DBGrid2->model()->rowCount(), 0);

        // Cancella: the part posted before and the details are rolled back.
        press(dlg.navigator(), Navigator::Insert);
        type(dlg.Code, QStringLiteral("N2"));
        type(dlg.Name, QStringLiteral("altra"));
        dlg.Type->choose(QStringLiteral("CINGHIE"));
        GuiTest::toggle(dlg.ElectricMechanic->button(0));
        QVERIFY(press(dlg.navigator(), Navigator::Post));
        // From here the runner presses "Cancella". The part N2 was posted before the details
        // opened, so its disappearance shows that the rollback covers the whole transaction.
        closeWithOk = false;
        QTest::mouseClick(dlg.Button1, Qt::LeftButton);
        QCOMPARE(store->scalar(QStringLiteral("select count(*) from SPARE_PART where \"code\" = 'N2'")).toInt(), 0);
        // The list shown has to be refreshed after the rollback, not just the table.
        QVERIFY(!dm->ZQuery_SPARE_PART->locate(QStringLiteral("code"), QStringLiteral("N2")));
        // The one variable left is N1's, committed by the first showing.
        QCOMPARE(store->scalar(QStringLiteral("select count(*) from PART_VAR")).toInt(), 1);
    }

    // A part deleted by another desk while the catalogue shows it: "Dettagli" says so and opens
    // nothing, never the details of the part that took its place in the list.
    void detailsOfAPartDeletedElsewhere()
    {
        TSPPadvDlg details;
        TSPPDlg dlg(&details);
        // Holds the key handed to the runner; 0 means that the details were not opened.
        int opened = 0;
        dlg.setDetailsRunner([&](TSPPadvDlg &, int partId) {
            opened = partId;
            return false;
        });
        open(dlg);
        QVERIFY(dm->ZQuery_SPARE_PART->locate(QStringLiteral("code"), QStringLiteral("V100")));
        Connection other;
        other.open(dm->ZConnection().settings());
        // V100 is the seeded part without a receipt, so no movement refers to it when it is
        // deleted.
        Query(other, QStringLiteral("delete from SPARE_PART where \"code\" = 'V100'")).exec();
        // The deletion has to be committed before the click, or the desk's connection would not
        // see it.
        other.commit();
        QTest::mouseClick(dlg.Button1, Qt::LeftButton);
        QCOMPARE(opened, 0);
        QCOMPARE(messages->texts(), QStringList{EditorDialog::rowGoneMessage()});
        // The list as it is now; "Dettagli" works again on a part that exists.
        QVERIFY(!dm->ZQuery_SPARE_PART->locate(QStringLiteral("code"), QStringLiteral("V100")));
        QVERIFY(dm->ZQuery_SPARE_PART->locate(QStringLiteral("code"), QStringLiteral("B6205")));
        QTest::mouseClick(dlg.Button1, Qt::LeftButton);
        // Checks the key as well as the opening: the details must be those of the part located,
        // not of its former position in the list.
        QCOMPARE(opened, store->ids.value(QStringLiteral("B6205")));
    }

    // The first column selects the list under test. An empty choice leaves the box unset and an
    // empty text leaves the field blank.
    void refusedDetails_data()
    {
        QTest::addColumn<bool>("variables");   // the variables' list, or the suppliers'
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("no value") << true << "DIAMETRO" << "" << "Inserisci un valore !" << "a_value";
        QTest::newRow("letters") << true << "DIAMETRO" << "dieci" << "Formato non corretto! es: 2,53 per Due virgola cinquantatre" << "a_value";
        QTest::newRow("decimal point") << true << "DIAMETRO" << "1.5" << "Formato non corretto! es: 2,53 per Due virgola cinquantatre" << "a_value";
        for (const char *bad : {"1e3", "nan", "1.000,5", "1000000000000"})
            QTest::addRow("value %s", bad) << true << "DIAMETRO" << bad
                                           << "Formato non corretto! es: 2,53 per Due virgola cinquantatre" << "a_value";
        QTest::newRow("no variable") << true << "" << "3" << TSPPadvDlg::noVariableMessage() << "ID_VAR";
        // LUNGHEZZA and ALFA SRL are already assigned to the part by refusedDetails() itself,
        // which is what makes these choices duplicates; DIAMETRO and BETA SPA are free.
        QTest::newRow("variable used") << true << "LUNGHEZZA" << "3" << "La  variabile scelta è gia stata usata!" << "ID_VAR";
        QTest::newRow("no supplier code") << false << "BETA SPA" << "" << "Inserisci un valore per il codice fornitore !" << "code";
        QTest::newRow("no supplier") << false << "" << "X1" << TSPPadvDlg::noSupplierMessage() << "ID_SUP";
        QTest::newRow("supplier present") << false << "ALFA SRL" << "X1" << "Il fornitore scelto  è gia presente!" << "ID_SUP";
    }
    void refusedDetails()
    {
        QFETCH(bool, variables);
        QFETCH(QString, choice);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        const int part = store->ids.value(QStringLiteral("B6204"));
        store->exec(QStringLiteral("insert into PART_VAR (\"a_value\", ID_SPP, ID_VAR) values ('4', ?, ?)"),
                    {part, store->ids.value(QStringLiteral("LEN"))});
        store->exec(QStringLiteral("insert into PART_SUPPLY (\"code\", ID_SUP, ID_SPP) values ('Z', ?, ?)"),
                    {store->ids.value(QStringLiteral("SUP1")), part});
        // The catalogue dialog is not shown in this test, so the record set of parts is opened by
        // hand before the details are prepared.
        dm->ZQuery_SPARE_PART->open();
        TSPPadvDlg d;
        QVERIFY(d.prepareFor(part));
        QVERIFY(GuiTest::showActive(&d));
        // Both lists follow the same steps, so navigator and record set are picked once and the
        // rest of the test is shared.
        Navigator *nav = variables ? d.DBNavigator1 : d.DBNavigator2;
        RecordSet *set = variables ? dm->ZQuery_PART_VAR : dm->ZQuery_PART_SUPPLY;
        QVERIFY(press(nav, Navigator::Insert));
        if (!choice.isEmpty())
            QVERIFY(variables ? d.Variable->choose(choice) : d.Supplier->choose(choice));
        type(variables ? d.Value : d.SupplierCode, text);
        press(nav, Navigator::Post);
        QCOMPARE(messages->last(), message);
        QCOMPARE(GuiTest::focused(&d)->objectName(), focus);
        QCOMPARE(set->state(), RecordSet::Insert);
        // One row in each table is what was inserted above, so a count of 1 means that the refused
        // row was not written.
        QCOMPARE(store->scalar(QStringLiteral("select count(*) from PART_VAR")).toInt(), 1);
        QCOMPARE(store->scalar(QStringLiteral("select count(*) from PART_SUPPLY")).toInt(), 1);
        // With a row still being inserted, OK neither posts nor discards it: the dialog reports it
        // and stays open.
        QVERIFY(GuiTest::clickButton(&d, QStringLiteral("OK")));
        QCOMPARE(messages->last(), NotPosted);
        QVERIFY(d.isVisible());
    }

    // ---- installed parts -----------------------------------------------------------------------

    void installedTargetsSwitch()
    {
        store->plant();
        TSPP_MCHNDlg dlg;
        open(dlg);
        QCOMPARE(dlg.target(), TSPP_MCHNDlg::None);
        QCOMPARE(dlg.grid()->model()->rowCount(), 0);
        // Installs a bearing at the place currently chosen, with the target deciding which table
        // receives the row. After a refusal the row stays in Insert until Cancel is pressed.
        auto install = [&](const QString &partName, const QString &quantity) {
            press(dlg.DBNav2, Navigator::Insert);
            dlg.TypeBox->choose(QStringLiteral("CUSCINETTI"));
            dlg.Part->choose(partName);
            type(dlg.Quantity, quantity);
            press(dlg.DBNav2, Navigator::Post);
            return dlg.recordSet()->state() == RecordSet::Browse;
        };
        QVERIFY(dlg.box(0)->choose(QStringLiteral("PRESSA")));
        QCOMPARE(dlg.target(), TSPP_MCHNDlg::Machine);
        // The list below the machine holds its first-level parts, and PRESSA has just MOTORE.
        QCOMPARE(dlg.box(1)->count(), 1);
        QVERIFY(install(QStringLiteral("CUSCINETTO 6204"), QStringLiteral("2")));
        // A part may be installed once at each place; the quantity does not matter to that check.
        // Further down the same part is accepted on MOTORE and on TORNIO.
        QVERIFY(!install(QStringLiteral("CUSCINETTO 6204"), QStringLiteral("1")));
        QCOMPARE(messages->last(), QStringLiteral("La parte di ricambio è già presente!"));
        press(dlg.DBNav2, Navigator::Cancel);
        QCOMPARE(dlg.grid()->model()->rowCount(), 1);
        QCOMPARE(dlg.grid()->model()->index(0, 0).data().toString(), QStringLiteral("CUSCINETTI"));

        QVERIFY(dlg.box(1)->choose(QStringLiteral("MOTORE")));
        QCOMPARE(dlg.target(), TSPP_MCHNDlg::Level1);
        QCOMPARE(dlg.grid()->model()->rowCount(), 0);
        QVERIFY(install(QStringLiteral("CUSCINETTO 6204"), QStringLiteral("1")));   // the same part one level down
        QVERIFY(press(dlg.DBNav2, Navigator::Edit));
        GuiTest::retype(dlg.Quantity, QStringLiteral("4"));
        // The machine again: its rows; the level-1 edit stays pending and OK is refused.
        QVERIFY(dlg.box(0)->choose(QStringLiteral("PRESSA")));
        QCOMPARE(dlg.target(), TSPP_MCHNDlg::Machine);
        QCOMPARE(dlg.grid()->model()->rowCount(), 1);
        // Each target has a record set of its own, so moving to the machine leaves the level-1
        // edit open while the grid shows other rows.
        QCOMPARE(dm->ZQuerySPP_LV1->state(), RecordSet::Edit);
        QVERIFY(GuiTest::clickButton(&dlg, QStringLiteral("OK")));
        QCOMPARE(messages->last(), NotPosted);
        QVERIFY(dlg.isVisible());
        // Level 1 chosen again drops the pending edit.
        QVERIFY(dlg.box(1)->choose(QStringLiteral("MOTORE")));
        QCOMPARE(dm->ZQuerySPP_LV1->state(), RecordSet::Browse);
        // The pending 4 was dropped, and the stored quantity is still the 1 that was installed.
        QCOMPARE(store->scalar(QStringLiteral("select \"quantity\" from SPP_LV1")).toDouble(), 1.0);

        // Level 3: insert, edit, delete.
        QVERIFY(dlg.box(2)->choose(QStringLiteral("ROTORE")));
        QVERIFY(dlg.box(3)->choose(QStringLiteral("ALBERO")));
        QCOMPARE(dlg.target(), TSPP_MCHNDlg::Level3);
        QVERIFY(install(QStringLiteral("CUSCINETTO 6205"), QStringLiteral("3")));
        QVERIFY(!install(QStringLiteral("CUSCINETTO 6205"), QStringLiteral("3")));
        press(dlg.DBNav2, Navigator::Cancel);
        QVERIFY(press(dlg.DBNav2, Navigator::Edit));
        GuiTest::retype(dlg.Quantity, QStringLiteral("6"));
        type(dlg.Criticality, QStringLiteral("2,5"));
        QVERIFY(press(dlg.DBNav2, Navigator::Post));
        QCOMPARE(store->scalar(QStringLiteral("select \"criticality\" from SPP_LV3 where ID_LV3 = ?"), {store->ids.value("C")}).toDouble(), 2.5);
        // Queues the answer to the confirmation question; it has to be there before Delete is
        // pressed.
        messages->answers.enqueue(true);
        QVERIFY(press(dlg.DBNav2, Navigator::Delete));
        QCOMPARE(store->scalar(QStringLiteral("select count(*) from SPP_LV3")).toInt(), 0);
        QVERIFY(GuiTest::clickButton(&dlg, QStringLiteral("OK")));
        QCOMPARE(dlg.result(), int(QDialog::Accepted));

        // Another machine: its own table rows, the same part accepted there.
        open(dlg);
        QCOMPARE(dlg.target(), TSPP_MCHNDlg::Level3);   // the target stays across showings
        QVERIFY(dlg.box(0)->choose(QStringLiteral("TORNIO")));
        QVERIFY(install(QStringLiteral("CUSCINETTO 6204"), QStringLiteral("1")));
        // One row for PRESSA and one for TORNIO, both of the same part.
        QCOMPARE(store->scalar(QStringLiteral("select count(*) from SPP_MCHN")).toInt(), 2);
        GuiTest::grabIfAsked(&dlg, QStringLiteral("TSPP_MCHNDlg"));
        // A machine without parts: the level lists below it are closed.
        QVERIFY(dlg.box(0)->choose(QStringLiteral("FRESA")));
        // The first list is open but empty, as FRESA has no levels, while the two below it are
        // closed because no parent is chosen for them.
        QVERIFY(dm->ZQueryLV11->isEmpty());
        QVERIFY(!dm->ZQueryLV22->isActive());
        QVERIFY(!dm->ZQueryLV33->isActive());
    }

    // A box whose parent changed is emptied with the boxes below it: after PRESSA down to its
    // level 3, choosing TORNIO leaves no part of PRESSA in the boxes, so nothing can be
    // installed on PRESSA's parts while "Macchina" says TORNIO.
    void lowerBoxesFollowTheirParent()
    {
        store->plant();
        TSPP_MCHNDlg dlg;
        open(dlg);
        QVERIFY(dlg.box(0)->choose(QStringLiteral("PRESSA")));
        QVERIFY(dlg.box(1)->choose(QStringLiteral("MOTORE")));
        QVERIFY(dlg.box(2)->choose(QStringLiteral("ROTORE")));
        QVERIFY(dlg.box(3)->choose(QStringLiteral("ALBERO")));
        QVERIFY(dlg.box(0)->choose(QStringLiteral("TORNIO")));
        QCOMPARE(dlg.target(), TSPP_MCHNDlg::Machine);
        // Key and text are both checked, since a box could look empty and still hold the key of a
        // PRESSA part.
        for (int level = 1; level <= 3; ++level) {
            QVERIFY2(!dlg.box(level)->hasKey(), qPrintable(QString::number(level)));
            QCOMPARE(dlg.box(level)->currentText(), QString());
        }
        QCOMPARE(dlg.box(1)->count(), 1);   // MANDRINO
        // The names of PRESSA's parts are no longer in the lists, so choosing them fails and the
        // target remains the machine.
        QVERIFY(!dlg.box(2)->choose(QStringLiteral("ROTORE")));
        QVERIFY(!dlg.box(3)->choose(QStringLiteral("ALBERO")));
        QCOMPARE(dlg.target(), TSPP_MCHNDlg::Machine);

        // One level up only: the boxes below the changed one are emptied, those above stay.
        QVERIFY(dlg.box(0)->choose(QStringLiteral("PRESSA")));
        QVERIFY(dlg.box(1)->choose(QStringLiteral("MOTORE")));
        QVERIFY(dlg.box(2)->choose(QStringLiteral("ROTORE")));
        QVERIFY(dlg.box(3)->choose(QStringLiteral("ALBERO")));
        // A box clears those below it when its key changes, not whenever it is used, so picking
        // MOTORE again keeps ROTORE and ALBERO.
        QVERIFY(dlg.box(1)->choose(QStringLiteral("MOTORE")));   // the same part again: nothing changed
        QCOMPARE(dlg.box(3)->currentText(), QStringLiteral("ALBERO"));
        QCOMPARE(dlg.box(0)->currentText(), QStringLiteral("PRESSA"));
        // Choosing the same machine again keeps its parts too.
        QVERIFY(dlg.box(0)->choose(QStringLiteral("PRESSA")));
        QCOMPARE(dlg.box(2)->currentText(), QStringLiteral("ROTORE"));
    }

    // The focus column holds object names of the dialog's widgets. CUSCINETTO 6205 is free at the
    // chosen place, while 6204 is installed there by the test before the dialog opens.
    void refusedInstalledRows_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("no quantity") << "CUSCINETTO 6205" << "" << "Inserire la quantità!" << "DBEditQuantity";
        QTest::newRow("letters") << "CUSCINETTO 6205" << "tre" << "Formato quantità non corretto!" << "DBEditQuantity";
        QTest::newRow("decimal point") << "CUSCINETTO 6205" << "1.5" << "Formato quantità non corretto!" << "DBEditQuantity";
        for (const char *bad : {"1e3", "99999999999999999999", "1000000"})
            QTest::addRow("quantity %s", bad) << "CUSCINETTO 6205" << bad << "Formato quantità non corretto!"
                                              << "DBEditQuantity";
        QTest::newRow("no part") << "" << "1" << TSPP_MCHNDlg::noPartMessage() << "DBLookupComboBox6";
        QTest::newRow("part present") << "CUSCINETTO 6204" << "1" << "La parte di ricambio è già presente!" << "DBLookupComboBox6";
    }
    void refusedInstalledRows()
    {
        QFETCH(QString, part);
        QFETCH(QString, quantity);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        store->plant();
        // Installs B6204 on ROTORE, the place chosen below, which makes the "part present" row a
        // duplicate.
        store->exec(QStringLiteral("insert into SPP_LV2 (\"quantity\", ID_SPP, ID_LV2) values (1, ?, ?)"),
                    {store->ids.value(QStringLiteral("B6204")), store->ids.value(QStringLiteral("B"))});
        TSPP_MCHNDlg dlg;
        open(dlg);
        QVERIFY(dlg.box(0)->choose(QStringLiteral("PRESSA")));
        QVERIFY(dlg.box(1)->choose(QStringLiteral("MOTORE")));
        QVERIFY(dlg.box(2)->choose(QStringLiteral("ROTORE")));
        QCOMPARE(dlg.grid()->model()->rowCount(), 1);
        QVERIFY(press(dlg.DBNav2, Navigator::Insert));
        dlg.TypeBox->choose(QStringLiteral("CUSCINETTI"));
        if (!part.isEmpty())
            QVERIFY(dlg.Part->choose(part));
        // Pasted so that letters and a decimal point reach the check made at Post; the field would
        // not take them as typed keys.
        paste(dlg.Quantity, quantity);
        press(dlg.DBNav2, Navigator::Post);
        QCOMPARE(messages->last(), message);
        QCOMPARE(GuiTest::focused(&dlg)->objectName(), focus);
        QCOMPARE(dlg.Quantity->text(), quantity);
        QCOMPARE(dm->ZQuerySPP_LV2->state(), RecordSet::Insert);
        // The one row is the one inserted by SQL at the start.
        QCOMPARE(store->scalar(QStringLiteral("select count(*) from SPP_LV2")).toInt(), 1);
    }

    // A work order's closure registers the parts it used in the same table: the larger of the
    // installed and the used quantity. A hand-entered row and a closure meet in one row.
    // "Stampa…" of the statistics prints the parts with the period their figures were computed
    // for: a period stored by "Calcola" without a new reading (nothing chosen) does not apply.
    void statisticsPrintWithTheirPeriod()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) not installed");
        TSPPstatDlg dlg;
        open(dlg);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("statistiche.pdf"));
        // The hook replaces the print dialog: it points the printer at a PDF file and returns true
        // as if the user had confirmed.
        PrintSupport::setPrintDialog([&](QPrinter &printer, QWidget *) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        // Prints through the grid's context menu and returns the text of the PDF. The old file is
        // removed first, so a print that fails cannot be mistaken for the one before. If the menu
        // is not as expected the result is empty, and the comparisons below fail.
        auto print = [&] {
            QFile::remove(pdf);
            std::unique_ptr<QMenu> menu(dlg.DBGrid1->createContextMenu(nullptr));
            const QList<QAction *> actions = menu->actions();
            if (actions.size() != 3 || actions.at(2)->text() != QStringLiteral("Stampa…"))
                return QString();
            actions.at(2)->trigger();
            return pdfText(pdf);
        };
        dlg.CheckBox1->click();   // "Tutti i Ricambi"
        dlg.DateFrom->setDate(QDate(2024, 1, 1));
        dlg.DateTo->setDate(QDate(2024, 1, 31));
        QTest::mouseClick(dlg.Button2, Qt::LeftButton);
        QString text = print();
        // CINGHIA V100 has no movements at all, so finding it shows that the list covers all parts
        // and not just those that moved.
        for (const QString &expected : {QStringLiteral("Statistiche Parti di Ricambio"),
                                        QStringLiteral("Periodo: dal 01/01/2024 al 31/01/2024"), QStringLiteral("Criticità MAX"),
                                        QStringLiteral("CUSCINETTO 6204"), QStringLiteral("CINGHIA V100")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral("\n") + text));

        // The second click clears the box again, so "Calcola" stores the new period but has
        // nothing to read.
        dlg.CheckBox1->click();   // nothing chosen: the list stays
        dlg.DateTo->setDate(QDate(2024, 2, 29));
        QTest::mouseClick(dlg.Button2, Qt::LeftButton);
        // The stored period has moved to 29 February while the figures on screen are still
        // January's. The printout has to follow the figures.
        QCOMPARE(dm->statisticsEnd(), QDate(2024, 2, 29));
        text = print();
        QVERIFY2(text.contains(QStringLiteral("Periodo: dal 01/01/2024 al 31/01/2024")), qPrintable(text));
        QVERIFY(messages->log.isEmpty());
    }

    // "Calcola" stopped with "Annulla" at any point of its reading leaves the window as it was:
    // the same rows and figures, the same period for printing, no message.
    void stoppedStatisticsKeepTheWindow_data()
    {
        // The number is handed to LongWork::setStopAt(); the two rows stop the work at its very
        // start and while the figures are being read.
        QTest::addColumn<int>("stopAt");
        QTest::newRow("first statement") << 1;
        QTest::newRow("reading the figures") << 3;
    }
    void stoppedStatisticsKeepTheWindow()
    {
        QFETCH(int, stopAt);
        TSPPstatDlg dlg;
        open(dlg);
        // Flattens the grid into one list of texts, so a single comparison covers the rows, their
        // order and all figures.
        auto shown = [&dlg] {
            QStringList cells;
            const QAbstractItemModel *model = dlg.DBGrid1->model();
            for (int r = 0; r < model->rowCount(); ++r)
                for (int c = 0; c < model->columnCount(); ++c)
                    cells << model->index(r, c).data().toString();
            return cells;
        };
        dlg.CheckBox1->click();   // "Tutti i Ricambi"
        dlg.DateFrom->setDate(QDate(2024, 1, 1));
        dlg.DateTo->setDate(QDate(2024, 1, 31));
        QTest::mouseClick(dlg.Button2, Qt::LeftButton);
        const QStringList before = shown();
        QVERIFY(before.contains(QStringLiteral("CUSCINETTO 6204")));

        // A different period from the one already computed, so a period taken over by the stopped
        // run would show in the checks below.
        dlg.DateFrom->setDate(QDate(2023, 1, 1));
        dlg.DateTo->setDate(QDate(2024, 12, 31));
        LongWork::setStopAt(stopAt);
        // Resets the stop point even when a failing check leaves the test early, because the
        // setting is global and would stop later tests too.
        auto restore = qScopeGuard([] { LongWork::setStopAt(0); });
        QTest::mouseClick(dlg.Button2, Qt::LeftButton);
        // Reset at once as well, so that nothing after the click is stopped by it.
        LongWork::setStopAt(0);
        QCOMPARE(shown(), before);
        QCOMPARE(dm->statisticsStart(), QDate(2024, 1, 1));
        QCOMPARE(dm->statisticsEnd(), QDate(2024, 1, 31));
        QVERIFY(messages->log.isEmpty());
    }

    // A row entered by hand is raised by a work order's closure, here imitated with SQL, and the
    // dialog then has to show that same row with its new quantity and refuse a second one for the
    // same part and machine.
    void closureAndHandEnteredRowMeet()
    {
        store->plant();
        TSPP_MCHNDlg dlg;
        open(dlg);
        QVERIFY(dlg.box(0)->choose(QStringLiteral("TORNIO")));
        QVERIFY(press(dlg.DBNav2, Navigator::Insert));
        dlg.TypeBox->choose(QStringLiteral("CUSCINETTI"));
        dlg.Part->choose(QStringLiteral("CUSCINETTO 6205"));
        type(dlg.Quantity, QStringLiteral("2"));
        QVERIFY(press(dlg.DBNav2, Navigator::Post));
        // The closure of a work order on M2 that used 5 of them, as the closure writes it.
        const QVariantList keys = {store->ids.value(QStringLiteral("B6205")), store->ids.value(QStringLiteral("M2"))};
        // maxvalue() keeps the larger figure: 2 installed and 5 used give 5, where adding them
        // would give 7.
        store->exec(QStringLiteral("update SPP_MCHN set \"quantity\" = maxvalue(\"quantity\", 5) where ID_SPP = ? and ID_MCHN = ?"), keys);
        // Choosing the same machine again reads its rows anew, which is how the value written by
        // SQL reaches the grid.
        QVERIFY(dlg.box(0)->choose(QStringLiteral("TORNIO")));
        QCOMPARE(dlg.grid()->model()->rowCount(), 1);
        QCOMPARE(dm->ZQuerySPP_MCHN->asDouble(QStringLiteral("quantity")), 5.0);
        // Entered by hand once more: refused, the closure's row stays.
        QVERIFY(press(dlg.DBNav2, Navigator::Insert));
        dlg.TypeBox->choose(QStringLiteral("CUSCINETTI"));
        dlg.Part->choose(QStringLiteral("CUSCINETTO 6205"));
        type(dlg.Quantity, QStringLiteral("1"));
        press(dlg.DBNav2, Navigator::Post);
        QCOMPARE(messages->last(), QStringLiteral("La parte di ricambio è già presente!"));
        // Still 5: the refused entry of 1 neither replaced the quantity nor added to it.
        QCOMPARE(store->scalar(QStringLiteral("select \"quantity\" from SPP_MCHN where ID_SPP = ? and ID_MCHN = ?"), keys).toDouble(), 5.0);
    }
};

// Provides main() with an application object and runs the private slots. The moc file is included
// after it because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestStores)
#include "tst_stores.moc"
