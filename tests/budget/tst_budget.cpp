// The extra costs and the budget summary on a fresh embedded database: the totals of a period
// (headless), the summary driven as a user drives it, the extra costs editor, and the summary
// staying open beside the main window while other dialogs commit and roll back.

#include "BudgetPlant.h"

#include "support/GuiTest.h"
#include "support/DeskFixture.h"
#include "support/MessageRecorder.h"
#include "support/TestDatabase.h"

#include "app/Navigator.h"
#include "app/RecordCounter.h"
#include "app/RecordGrid.h"
#include "app/TMAINdlg.h"
#include "app/TileWidget.h"
#include "data/DataModule.h"
#include "data/PasswordHash.h"

#include "app/AreaRegistration.h"
#include "budget/BudgetTotals.h"
#include "app/DatePicker.h"
#include "app/LongWork.h"
#include "budget/TBudgetDlg.h"
#include "budget/TEXTRAcostDlg.h"
#include "reference/TOPEdlg.h"
#include "data/Clock.h"

#include <QDateEdit>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <memory>

using GuiTest::press;

namespace {

// Both texts are compared character for character, so the two spaces before "fine" belong to the
// expected text. The format text serves the budget of the summary and the amount of an extra cost
// alike.
const QString formatMessage = QStringLiteral("Formato non corretto! es: 2,53 per Due virgola cinquantatre");
const QString periodMessage = QStringLiteral("Inserire la data d'inizio antecedente a quella  di fine!");

// The texts of one column of a grid, top to bottom.
QStringList columnTexts(RecordGrid *grid, int column)
{
    // The texts are what the cells display, so an empty value comes back as an empty string and
    // keeps its place. `column` counts the model's columns, hidden ones included, unlike the
    // positions in shownTitles().
    QStringList texts;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        texts << grid->model()->index(row, column).data().toString();
    return texts;
}

// The titles of the columns that are not hidden, in the model's order. A hidden column leaves no
// gap here, so a position in this list need not be the column number that columnTexts() wants.
QStringList shownTitles(RecordGrid *grid)
{
    QStringList titles;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (!grid->isColumnHidden(c))
            titles << grid->model()->headerData(c, Qt::Horizontal).toString();
    return titles;
}

// A click that comes through the window system, as a user's does: a window blocked by a modal
// dialog does not get it (a click sent to the widget itself would bypass that).
void clickThroughWindow(QWidget *widget)
{
    // The centre of the widget is translated to the coordinates of its top-level window, because
    // the click goes to that window's handle. The window must have been shown before, or it has no
    // handle yet. Pending events are processed at the end so that the effects are there when the
    // caller looks.
    QWidget *window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, widget->rect().center()));
    QCoreApplication::processEvents();
}

// A null field, as when nothing has the focus, or a field without a label gives an empty string. A
// comparison of labels then fails with a readable difference instead of a crash.
QString labelOf(QFormLayout *form, QWidget *field)
{
    auto *label = field ? qobject_cast<QLabel *>(form->labelForField(field)) : nullptr;
    return label ? label->text() : QString();
}

} // namespace

class TestBudget : public QObject, public DeskFixture {
    Q_OBJECT

private:
    // The keys of the seeded rows by name, such as "OP1" or "X24"; empty until seed() has run. An
    // unknown name gives 0 from value().
    QHash<QString, int> ids;

    // The same question on a second connection: what other desks see.
    QVariant peek(const QString &sql, const QVariantList &params = {}) { return Sql::committed(settings, sql, params); }
    void seed()
    {
        ids = BudgetPlant::seed(dm->ZConnection());
        dm->commit();
    }

    // The order of the members matters: the summary is built on a pointer to the extra costs
    // dialog, and members are destroyed in reverse order, so the summary goes first. Moving the
    // struct moves only the owning pointers; the dialogs stay at their addresses.
    struct Summary {
        std::unique_ptr<TEXTRAcostDlg> extraCosts;
        std::unique_ptr<TBudgetDlg> budget;
    };
    // Execute() shows the summary and returns at once, so the caller gets the open window back and
    // can work on it.
    Summary openSummary()
    {
        Summary s;
        s.extraCosts = std::make_unique<TEXTRAcostDlg>();
        s.budget = std::make_unique<TBudgetDlg>(s.extraCosts.get());
        s.budget->Execute();
        return s;
    }
    // Replaces what the budget field holds and clicks "Calcola Saldo". The click is sent to the
    // button itself, so this is no proof that the window takes a user's input;
    // clickThroughWindow() is for that.
    void calculate(TBudgetDlg &budget, const QString &typed)
    {
        GuiTest::retype(budget.Budget, typed);
        QTest::mouseClick(budget.Calcola, Qt::LeftButton);
    }
    // The order is suppliers, purchases, extra costs, balance. Expected lists must follow it, as
    // {"250", "31", "100", "619"} does for 23 March with a budget of 1000.
    static QStringList shownTotals(TBudgetDlg &budget)
    {
        return {budget.SuppliersTotal->text(), budget.PurchasesTotal->text(), budget.ExtrasTotal->text(),
                budget.Saldo->text()};
    }

    // Types a new expense into the extra costs dialog and posts it.
    // A new expense as typed; on `day` when given, else on the day the picker starts at.
    void postExpense(TEXTRAcostDlg &dlg, const QString &operatorName, const QString &amount, const QString &notes,
                     const QDate &day = QDate())
    {
        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        if (day.isValid())
            dlg.ExpenseDate->setDate(day);
        if (!operatorName.isEmpty())
            QVERIFY(dlg.Operator->choose(operatorName));
        GuiTest::type(dlg.Expense, amount);
        GuiTest::type(dlg.Notes, notes);
        QVERIFY(press(dlg.navigator(), Navigator::Post));
    }

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    void init()
    {
        openDesk();
        ids.clear();
    }
    void cleanup() { closeDesk(); }

    // ---- amounts -------------------------------------------------------------------------------

    void formatAmount_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 619.0 << "619";
        QTest::newRow("decimal comma, no zeros") << 563.5 << "563,5";
        QTest::newRow("no thousands separator") << 1234567.25 << "1234567,25";
        // The sum is stored as 0.30000000000000004; rounded to 15 significant digits it reads 0,3,
        // so binary noise does not reach the screen.
        QTest::newRow("15 significant digits") << 0.1 + 0.2 << "0,3";
        QTest::newRow("negative") << -571.0 << "-571";
        QTest::newRow("zero") << 0.0 << "0";
        // A negative zero compares equal to zero but carries a sign, which must not show up as
        // "-0".
        QTest::newRow("negative zero") << -0.0 << "0";
        // The 15 digits end in a rounded 7: 0.6666666666666666 becomes 0,666666666666667.
        QTest::newRow("long fraction") << 2.0 / 3.0 << "0,666666666666667";
    }
    void formatAmount()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(BudgetTotals::formatAmount(value), text);
    }

    // ---- the totals of a period, headless ---------------------------------------------------------

    // Each total is the sum of exactly the rows its list holds: suppliers' charges of the period's
    // work orders only (not of a work order whose key lies between theirs), purchases at what was
    // paid (not at today's price, and a part without a price does not stop it), never withdrawals.
    void totalsOfPeriod_data()
    {
        QTest::addColumn<int>("fromDay");   // days after 23 March 2005
        QTest::addColumn<int>("toDay");
        QTest::addColumn<double>("suppliers");
        QTest::addColumn<double>("purchases");
        QTest::addColumn<double>("extras");
        QTest::addColumn<int>("supplierRows");
        // 200 + 50 = 250 for the suppliers and 2 x 15,5 = 31 for the purchases. The charge without
        // an amount adds nothing to the sum but is still a row of the list, hence 3 rows.
        QTest::newRow("one day") << 0 << 0 << 250.0 << 31.0 << 100.0 << 3;
        // The day after adds 70 to the suppliers (320), 5 x 2 to the purchases (41) and 60 to the
        // extra costs (160). That purchase is of the part without a current price, so it counts
        // only if the price paid is used.
        QTest::newRow("two days") << 0 << 1 << 320.0 << 41.0 << 160.0 << 4;
        QTest::newRow("three days") << -1 << 1 << 1320.0 << 51.0 << 200.0 << 5;
        QTest::newRow("a day without expenses") << 5 << 5 << 0.0 << 0.0 << 0.0 << 0;
        // A reversed period is not an error at this level: the lists are empty and the totals 0.
        // The message to the user belongs to the summary window.
        QTest::newRow("end before start") << 1 << 0 << 0.0 << 0.0 << 0.0 << 0;
    }
    void totalsOfPeriod()
    {
        QFETCH(int, fromDay);
        QFETCH(int, toDay);
        QFETCH(double, suppliers);
        QFETCH(double, purchases);
        QFETCH(double, extras);
        QFETCH(int, supplierRows);
        seed();
        // Works on the data module alone, with no window open.
        BudgetTotals totals(*dm);
        const BudgetTotals::Totals t =
            totals.calculate(BudgetPlant::day().addDays(fromDay), BudgetPlant::day().addDays(toDay));
        QCOMPARE(t.suppliers, suppliers);
        QCOMPARE(t.purchases, purchases);
        QCOMPARE(t.extras, extras);
        // The sum cannot tell whether the charge without an amount was left out; the number of
        // rows can.
        QCOMPARE(totals.suppliers()->recordCount(), supplierRows);
        // For the one-day row this is 1000 - 250 - 31 - 100 = 619, the same balance that the
        // summary shows.
        QCOMPARE(BudgetTotals::balance(1000, t), 1000 - suppliers - purchases - extras);

        // Every row of every list lies in the period; the purchases are receipts.
        const QDate first = BudgetPlant::day().addDays(fromDay), last = BudgetPlant::day().addDays(toDay);
        // A supplier's charge has no day of its own in the list; its day is looked up from the
        // work order. The other two lists carry their own "A_date". For the one-day period this
        // check would catch the charge of key 2, which lies between the keys 1 and 3 of 23 March.
        for (RecordSet *set : {totals.suppliers(), totals.purchases(), totals.extras()}) {
            const QString dayField = set == totals.suppliers() ? QStringLiteral("Lookupdate") : QStringLiteral("A_date");
            for (int row = 0; row < set->recordCount(); ++row) {
                const QDate d = set->value(row, dayField).toDate();
                QVERIFY2(d >= first && d <= last, qPrintable(set->name() + QLatin1Char(' ') + d.toString()));
            }
        }
        // The withdrawals of 23 March are stored as 'P' in the same table as the receipts, so the
        // day alone does not keep them out.
        for (int row = 0; row < totals.purchases()->recordCount(); ++row)
            QCOMPARE(totals.purchases()->value(row, QStringLiteral("ADDPICK")).toString(), QStringLiteral("A"));
        // Adding up the rows now in the lists must give the same spending as the calculation did,
        // so totals and lists cannot drift apart.
        QCOMPARE(totals.totalsOfLists().spent(), t.spent());
    }

    // The totals add up as on paper: a thousand expenses of 0,105 (in binary a little less each)
    // are 105 spent, and what is left of the budget is exact too.
    void totalsAddUpAsOnPaper()
    {
        seed();
        const QDate day = BudgetPlant::day().addDays(10);
        for (int i = 0; i < 1000; ++i)
            scalar(QStringLiteral("insert into EXTRA_COST (ID_OP, \"expense_value\", \"A_date\") values (?, 0.105, ?)"),
                   {ids.value(QStringLiteral("OP1")), day});
        scalar(QStringLiteral("insert into ADD_PICK (ID_SPP, ID_OP, \"A_date\", QUANTITY, ADDPICK, PRICE) "
                              "values (?, ?, ?, 3, 'A', 4.025)"),
               {ids.value(QStringLiteral("P1")), ids.value(QStringLiteral("OP1")), day});
        BudgetTotals totals(*dm);
        const BudgetTotals::Totals t = totals.calculate(day, day);
        QCOMPARE(BudgetTotals::formatAmount(t.extras), QStringLiteral("105"));
        QCOMPARE(BudgetTotals::formatAmount(t.purchases), QStringLiteral("12,075"));
        QCOMPARE(BudgetTotals::formatAmount(t.spent()), QStringLiteral("117,075"));
        QCOMPARE(BudgetTotals::formatAmount(BudgetTotals::balance(1000.1, t)), QStringLiteral("883,025"));
    }

    // The look-ups of the lists do not depend on the catalogue's work order, supplier and part
    // record sets (closed, or filtered by another dialog); they are given back on destruction.
    void lookupsOfTheLists()
    {
        seed();
        // The catalogue's sets are put in the state other dialogs may leave them in: two closed,
        // and the parts open on a condition that matches no row. A look-up through any of them
        // would find nothing.
        dm->ZQuery_WORK_ORDER->close();
        dm->ZQuery_SUPPLIER->close();
        dm->ZQuery_SPARE_PART->setSql(QStringLiteral("select * from SPARE_PART where ID_SPP = -1"));
        dm->ZQuery_SPARE_PART->open();
        // Remembered before BudgetTotals exists, since it redirects the look-ups of the shared
        // lists while it lives.
        RecordSet *const workOrderSource = dm->ZQueryBUDGETsup->fieldDef(QStringLiteral("Lookupdate")).lookupSet;
        {
            // The inner block ends the life of this object, so that the checks after it see the
            // look-ups given back.
            BudgetTotals totals(*dm);
            totals.calculate(BudgetPlant::day(), BudgetPlant::day().addDays(1));
            RecordSet *sup = totals.suppliers();
            QCOMPARE(sup->recordCount(), 4);
            auto shown = [sup] {
                QStringList rows;
                for (int row = 0; row < sup->recordCount(); ++row)
                    rows << sup->value(row, QStringLiteral("Lookupdate")).toDate().toString(Qt::ISODate)
                                + QLatin1Char(' ') + sup->value(row, QStringLiteral("LookupSUPname")).toString();
                // Sorted because the order of the charges within the list is not what is tested
                // here.
                rows.sort();
                return rows;
            };
            const QStringList expected{"2005-03-23 ACME SPA", "2005-03-23 BETA SRL", "2005-03-23 BETA SRL",
                                       "2005-03-24 ACME SPA"};
            QCOMPARE(shown(), expected);
            RecordSet *buys = totals.purchases();
            QCOMPARE(buys->recordCount(), 2);
            // The rows are checked by position: the receipt of 23 March comes first, the one of 24
            // March second.
            QCOMPARE(buys->value(0, QStringLiteral("lookupsppname")).toString(), QStringLiteral("CUSCINETTO 6204"));
            QCOMPARE(buys->value(1, QStringLiteral("lookupsppname")).toString(), QStringLiteral("CINGHIA A40"));
            // Another dialog opening the catalogue's sets changes nothing here.
            dm->ZQuery_WORK_ORDER->open();
            // After the set has been opened and closed again the rows must still show their days
            // and names, which they would not if they read from it.
            dm->ZQuery_WORK_ORDER->close();
            QCOMPARE(shown(), expected);
        }
        QCOMPARE(dm->ZQueryBUDGETsup->fieldDef(QStringLiteral("Lookupdate")).lookupSet, workOrderSource);
        QCOMPARE(dm->ZQueryBUDGETsup->fieldDef(QStringLiteral("LookupSUPname")).lookupSet, dm->ZQuery_SUPPLIER);
        QCOMPARE(dm->ZQueryBUDGETaddpick->fieldDef(QStringLiteral("lookupsppname")).lookupSet, dm->ZQuery_SPARE_PART);
    }

    // ---- the budget summary ---------------------------------------------------------------------

    // The worked example at first opening: both pickers on 23 March 2005, a one-day period.
    void summaryWorkedExample()
    {
        seed();
        Summary s = openSummary();
        TBudgetDlg &b = *s.budget;
        QVERIFY(b.isVisible());
        QCOMPARE(b.windowTitle(), QStringLiteral("Sommario Budget"));
        // The two pickers are 11 seconds apart, yet the calculation below finds all expenses of 23
        // March, because the period is counted in whole days.
        QCOMPARE(b.StartPicker->value(), QDateTime(QDate(2005, 3, 23), QTime(3, 17, 4)));
        QCOMPARE(b.EndPicker->value(), QDateTime(QDate(2005, 3, 23), QTime(3, 17, 15)));
        QCOMPARE(b.Budget->text(), QString());
        // Before the first calculation the totals are blank, which differs from the "0" of a
        // period without expenses.
        QCOMPARE(shownTotals(b), QStringList({"", "", "", ""}));
        for (const char *text : {"Sommario Budget", "Dal", "al", "Budget", "Saldo:", "Totale spese   prestazioni esterne:",
                                 "Totale spese acquisto ricambi:", "Totale spese Extra:",
                                 "NB:Inserisci il Budget da dove verranno sottratte tutte le spese comprese nel periodo "
                                 "selezionato"}) {
            // The text must match a label exactly, inner spaces included, and that label must be
            // visible; one match among the window's labels is enough.
            bool found = false;
            for (QLabel *label : b.findChildren<QLabel *>())
                found = found || (label->text() == QLatin1String(text) && label->isVisible());
            QVERIFY2(found, text);
        }
        // The lists of the summary can be walked through and read again, but not changed: no
        // button to insert, delete, edit, post or cancel is shown.
        for (Navigator *n : {b.SuppliersNavigator, b.PurchasesNavigator, b.ExtrasNavigator})
            QCOMPARE(n->visibleButtons(), Navigator::Buttons({Navigator::First, Navigator::Prior, Navigator::Next,
                                                              Navigator::Last, Navigator::Refresh}));

        calculate(b, QStringLiteral("1000"));
        QCOMPARE(messages->texts(), QStringList());
        QCOMPARE(shownTotals(b), QStringList({"250", "31", "100", "619"}));

        QCOMPARE(shownTitles(b.SuppliersGrid), QStringList({"Data", "Fornitore", "Spesa"}));
        QCOMPARE(shownTitles(b.PurchasesGrid), QStringList({"Data", "Ricambio", "Quantità", "Spesa"}));
        QCOMPARE(shownTitles(b.ExtrasGrid), QStringList({"Data", "Spesa", "Note"}));
        QStringList names = columnTexts(b.SuppliersGrid, 1);
        names.sort();
        QCOMPARE(names, QStringList({"ACME SPA", "BETA SRL", "BETA SRL"}));
        // The number of dates is checked first, since an empty column would pass the next check
        // without proving anything. A look-up that failed would leave an empty text among them.
        QCOMPARE(columnTexts(b.SuppliersGrid, 0).size(), 3);
        QVERIFY(!columnTexts(b.SuppliersGrid, 0).contains(QString()));
        QCOMPARE(columnTexts(b.PurchasesGrid, 1), QStringList({"CUSCINETTO 6204"}));
        QCOMPARE(columnTexts(b.ExtrasGrid, 2), QStringList({"TRASFERTA"}));
        GuiTest::grabIfAsked(&b, QStringLiteral("budget-summary"));
    }

    // A budget that is no decimal number: the warning, the focus on "Budget", and nothing that
    // the window showed is lost (the suppliers list included).
    void budgetRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("letters") << "mille";
        // The point is not accepted as a thousands separator, nor read as a decimal sign that
        // would turn a thousand into one.
        QTest::newRow("thousands point") << "1.000";
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "  ";
        QTest::newRow("two commas") << "1,0,0";
        // Exponents, "nan" and numbers that are too large are refused as well. The last one
        // consists of plain digits, so it is the size that is refused there. The text itself
        // serves as the row's name.
        for (const char *bad : {"1e3", "99999999999999999999", "1e308", "nan", "1.000,5", "1000000000"})
            QTest::addRow("%s", bad) << bad;
    }
    void budgetRefused()
    {
        QFETCH(QString, typed);
        seed();
        Summary s = openSummary();
        TBudgetDlg &b = *s.budget;
        // Keyboard focus exists only in an active window, and the focus is checked below.
        QVERIFY(GuiTest::showActive(&b));
        // A good calculation first, so that the window has totals and rows that a refusal could
        // wrongly wipe out.
        calculate(b, QStringLiteral("1000"));
        const QStringList before = shownTotals(b);
        QCOMPARE(b.SuppliersGrid->model()->rowCount(), 3);

        calculate(b, typed);
        // One message in all: the good calculation gave none and the refused one gave a single
        // warning.
        QCOMPARE(messages->log.size(), 1);
        QCOMPARE(messages->lastKind(), Messages::Warning);
        QCOMPARE(messages->last(), formatMessage);
        QCOMPARE(GuiTest::focused(&b), b.Budget);
        // The refused text stays in the field, so the user can correct it instead of typing it
        // again.
        QCOMPARE(b.Budget->text(), typed);
        QCOMPARE(shownTotals(b), before);
        QCOMPARE(b.SuppliersGrid->model()->rowCount(), 3);
        QCOMPARE(b.PurchasesGrid->model()->rowCount(), 1);
        QCOMPARE(b.ExtrasGrid->model()->rowCount(), 1);
    }

    // The period by days; the pickers keep their time of day when another day is chosen.
    void summaryPeriods_data()
    {
        QTest::addColumn<int>("fromDay");
        QTest::addColumn<int>("toDay");
        QTest::addColumn<QString>("budget");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("message");
        // 100 - 70 - 10 - 60 = -40: a budget that is overspent gives a negative balance and no
        // message.
        QTest::newRow("one other day") << 1 << 1 << "100" << QStringList({"70", "10", "60", "-40"}) << "";
        // The budget may have decimals, with a comma: 1000,5 - 320 - 41 - 160 = 479,5.
        QTest::newRow("two days") << 0 << 1 << "1000,5" << QStringList({"320", "41", "160", "479,5"}) << "";
        QTest::newRow("end before start") << 1 << 0 << "1000" << QStringList({"0", "0", "0", "1000"})
                                          << periodMessage;
    }
    void summaryPeriods()
    {
        QFETCH(int, fromDay);
        QFETCH(int, toDay);
        QFETCH(QString, budget);
        QFETCH(QStringList, shown);
        QFETCH(QString, message);
        seed();
        Summary s = openSummary();
        TBudgetDlg &b = *s.budget;
        calculate(b, QStringLiteral("1000"));   // lists full of the first day's rows
        // The start is moved before the end, so for the row "one other day" the period is reversed
        // for a moment (24 to 23 March). That must give no message, because the period is judged
        // when "Calcola Saldo" is clicked, not when a day is chosen.
        b.StartPicker->setDate(BudgetPlant::day().addDays(fromDay));
        b.EndPicker->setDate(BudgetPlant::day().addDays(toDay));
        QCOMPARE(b.StartPicker->timeOfDay(), QTime(3, 17, 4));
        QCOMPARE(b.EndPicker->timeOfDay(), QTime(3, 17, 15));
        calculate(b, budget);
        QCOMPARE(shownTotals(b), shown);
        if (message.isEmpty()) {
            QCOMPARE(messages->texts(), QStringList());
        } else {
            // Exactly one plain message. The totals are shown in spite of it: three times 0, and a
            // balance equal to the budget.
            QCOMPARE(messages->texts(), QStringList({message}));
            QCOMPARE(messages->lastKind(), Messages::Plain);
            // No list keeps rows that its total of 0 does not count.
            for (RecordGrid *g : {b.SuppliersGrid, b.PurchasesGrid, b.ExtrasGrid})
                QCOMPARE(g->model()->rowCount(), 0);
        }
    }

    // "Calcola Saldo" stopped with "Annulla" at any point of its reading: the window shows the
    // totals and rows it showed before, without a word.
    void stoppedCalculationKeepsTheWindow_data()
    {
        QTest::addColumn<int>("stopAt");
        QTest::newRow("first statement") << 1;
        QTest::newRow("half way") << 4;
        QTest::newRow("last lists") << 9;
    }
    void stoppedCalculationKeepsTheWindow()
    {
        QFETCH(int, stopAt);
        seed();
        Summary s = openSummary();
        TBudgetDlg &b = *s.budget;
        calculate(b, QStringLiteral("1000"));
        const QStringList totals = shownTotals(b);
        const QStringList suppliers = columnTexts(b.SuppliersGrid, 1);
        b.EndPicker->setDate(BudgetPlant::day().addDays(1));
        LongWork::setStopAt(stopAt);
        auto restore = qScopeGuard([] { LongWork::setStopAt(0); });
        calculate(b, QStringLiteral("5"));
        LongWork::setStopAt(0);
        QCOMPARE(messages->texts(), QStringList());
        QCOMPARE(shownTotals(b), totals);
        QCOMPARE(columnTexts(b.SuppliersGrid, 1), suppliers);
        QCOMPARE(columnTexts(b.ExtrasGrid, 2), QStringList({"TRASFERTA"}));
    }

    // "Spese extra": an expense confirmed with OK is committed (other desks see it) and counts at
    // the next "Calcola Saldo", not before; one left with Cancel is rolled back.
    void extraCostThroughSummary_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void extraCostThroughSummary()
    {
        QFETCH(bool, confirmed);
        seed();
        Summary s = openSummary();
        TBudgetDlg &b = *s.budget;
        calculate(b, QStringLiteral("1000"));
        int runs = 0;
        b.setExtraCostsRunner([&](TEXTRAcostDlg &dlg) {
            ++runs;
            if (!dlg.prepare())
                return false;
            dlg.show();
            postExpense(dlg, QStringLiteral("LUIGI BIANCHI"), QStringLiteral("55,5"), QStringLiteral("PEDAGGI"),
                        BudgetPlant::day());
            const bool ok = GuiTest::clickButton(&dlg, confirmed ? QStringLiteral("OK") : QStringLiteral("Cancel"));
            const bool accepted = ok && dlg.result() == QDialog::Accepted;
            dlg.hide();
            return accepted;
        });
        QTest::mouseClick(b.Button1, Qt::LeftButton);
        QCOMPARE(runs, 1);
        QCOMPARE(messages->texts(), QStringList());

        const QString count = QStringLiteral("select count(*) from EXTRA_COST where \"expense_value\" = 55.5 "
                                             "and \"A_date\" = ? and ID_OP = ? and \"notes\" = 'PEDAGGI'");
        const QVariantList params{BudgetPlant::day(), ids.value("OP2")};
        QCOMPARE(peek(count, params).toInt(), confirmed ? 1 : 0);
        QCOMPARE(scalar(count, params).toInt(), confirmed ? 1 : 0);
        QCOMPARE(shownTotals(b), QStringList({"250", "31", "100", "619"}));
        QTest::mouseClick(b.Calcola, Qt::LeftButton);
        QCOMPARE(shownTotals(b), confirmed ? QStringList({"250", "31", "155,5", "563,5"})
                                           : QStringList({"250", "31", "100", "619"}));
    }

    // "Calcola Saldo" ends only the transaction its own reads started (an idle desk holds none);
    // work pending in a transaction open before stays pending, for its own dialog to end.
    void calculationEndsNoTransaction()
    {
        seed();
        Summary s = openSummary();
        QVERIFY(!dm->ZConnection().inTransaction());
        calculate(*s.budget, QStringLiteral("1000"));
        QVERIFY(!dm->ZConnection().inTransaction());
        // Refresh reads the list again and so needs a transaction too; it must leave none open
        // either.
        QTest::mouseClick(s.budget->ExtrasNavigator->button(Navigator::Refresh), Qt::LeftButton);
        QCOMPARE(s.budget->ExtrasGrid->model()->rowCount(), 1);
        QVERIFY(!dm->ZConnection().inTransaction());

        // A fourth extra cost that nobody has committed stands for the unfinished work of another
        // dialog.
        scalar(QStringLiteral("insert into EXTRA_COST (ID_OP, \"expense_value\", \"A_date\") values (?, 5, ?)"),
               {ids.value("OP1"), BudgetPlant::day()});
        calculate(*s.budget, QStringLiteral("1000"));
        QCOMPARE(s.budget->ExtrasTotal->text(), QStringLiteral("105"));   // this desk's own work
        QVERIFY(dm->ZConnection().inTransaction());
        QTest::mouseClick(s.budget->ExtrasNavigator->button(Navigator::Refresh), Qt::LeftButton);
        QCOMPARE(s.budget->ExtrasGrid->model()->rowCount(), 2);
        // The other connection still counts the three seeded rows: neither the calculation nor
        // Refresh committed the pending one.
        QCOMPARE(peek(QStringLiteral("select count(*) from EXTRA_COST")).toInt(), 3);
        dm->rollback();
        // The rollback could still undo the insert, which is the second proof that it had stayed
        // pending.
        QCOMPARE(scalar(QStringLiteral("select count(*) from EXTRA_COST")).toInt(), 3);
    }

    // ---- the extra costs dialog -------------------------------------------------------------------

    void extraCostsShape()
    {
        seed();
        TEXTRAcostDlg dlg;
        QVERIFY(dlg.prepare());
        QVERIFY(GuiTest::showActive(&dlg));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Spese Extra"));
        QCOMPARE(dlg.heading()->text(), QStringLiteral("Inserisci le spese sostenute che non possono \n"
                                                       " con le altre maschere del programma essere inserite "));
        QVERIFY(dlg.heading()->isVisible());
        QCOMPARE(shownTitles(dlg.grid()), QStringList({"Data", "Operatore", "Spesa", "Note"}));
        QCOMPARE(columnTexts(dlg.grid(), 1).size(), 3);
        QVERIFY(columnTexts(dlg.grid(), 1).contains(QStringLiteral("MARIO ROSSI")));
        QCOMPARE(dlg.navigator()->visibleButtons(), Navigator::allButtons());
        QCOMPARE(dlg.okButton()->text(), QStringLiteral("OK"));
        QCOMPARE(dlg.cancelButton()->text(), QStringLiteral("Cancel"));
        QCOMPARE(dlg.counter()->text(), QStringLiteral("Record n° 1 di 3"));
        QCOMPARE(dlg.ExpenseDate->date(), dlg.recordSet()->asDate(QStringLiteral("A_date")));
        QCOMPARE(dlg.windowModality(), Qt::ApplicationModal);

        // The fields in their order, each with its label, visited by Tab, then OK and Cancel.
        const QStringList labels{"Operatore:", "Spese sostenuta:", "Data della spesa:", "Note:"};
        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        QCOMPARE(GuiTest::focused(&dlg), static_cast<QWidget *>(dlg.Operator));
        QStringList visited{labelOf(dlg.form(), GuiTest::focused(&dlg))};
        for (int i = 1; i < labels.size(); ++i) {
            QTest::keyClick(GuiTest::focused(&dlg), Qt::Key_Tab);
            visited << labelOf(dlg.form(), GuiTest::focused(&dlg));
        }
        QCOMPARE(visited, labels);
        QTest::keyClick(GuiTest::focused(&dlg), Qt::Key_Tab);
        QCOMPARE(GuiTest::focused(&dlg), static_cast<QWidget *>(dlg.okButton()));
        QVERIFY(press(dlg.navigator(), Navigator::Cancel));
        GuiTest::grabIfAsked(&dlg, QStringLiteral("extra-costs"));
    }

    // The checks before Post in their order; the row stays in insert with what was typed.
    void extraCostChecks_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("withOperator");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // With everything missing, the amount is asked for first.
        QTest::newRow("nothing") << "" << false << "Inserire la spesa!" << "Expense";
        QTest::newRow("no amount") << "" << true << "Inserire la spesa!" << "Expense";
        QTest::newRow("no operator") << "12" << false << "Inserire l'operatore!" << "Operator";
        // Two faults at once show the order: the missing operator is reported before the amount's
        // format is looked at.
        QTest::newRow("no operator, bad amount") << "1,2,3" << false << "Inserire l'operatore!" << "Operator";
        QTest::newRow("bad amount") << "1,2,3" << true << formatMessage << "Expense";
        QTest::newRow("sign alone") << "-" << true << formatMessage << "Expense";
        // The last amount is made of plain digits, so it is refused for its size.
        for (const char *bad : {"1e3", "99999999999999999999", "1e308", "1.000,5", "10000000"})
            QTest::addRow("amount %s", bad) << bad << true << formatMessage << "Expense";
    }
    void extraCostChecks()
    {
        QFETCH(QString, amount);
        QFETCH(bool, withOperator);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        seed();
        TEXTRAcostDlg dlg;
        QVERIFY(dlg.prepare());
        QVERIFY(GuiTest::showActive(&dlg));
        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        if (withOperator)
            QVERIFY(dlg.Operator->choose(QStringLiteral("MARIO ROSSI")));
        if (!amount.isEmpty())
            GuiTest::type(dlg.Expense, amount);
        GuiTest::type(dlg.Notes, QStringLiteral("nota"));
        // The outcome of the press is not checked, because Post is meant to be refused here.
        press(dlg.navigator(), Navigator::Post);
        QCOMPARE(messages->texts(), QStringList({message}));
        QCOMPARE(messages->lastKind(), Messages::Warning);
        // The two fields have different types; the casts give both branches, and the comparison,
        // one common pointer type.
        QCOMPARE(GuiTest::focused(&dlg), focus == QLatin1String("Expense") ? static_cast<QWidget *>(dlg.Expense)
                                                                            : static_cast<QWidget *>(dlg.Operator));
        QCOMPARE(dlg.recordSet()->state(), RecordSet::Insert);
        QCOMPARE(dlg.Expense->text(), amount);
        QCOMPARE(dlg.Notes->toPlainText(), QStringLiteral("nota"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from EXTRA_COST")).toInt(), 3);

        // OK guard while inserting, then Cancel of the row lets OK close the dialog.
        messages->clear();
        // clickButton() reports that the button was clicked, not that the dialog closed: it is
        // true here although the dialog stays open.
        QVERIFY(GuiTest::clickButton(&dlg, QStringLiteral("OK")));
        QCOMPARE(messages->texts(), QStringList({"I dati non sono stati inviati correttamente!"}));
        QCOMPARE(messages->lastKind(), Messages::Information);
        QVERIFY(dlg.isVisible());
        QVERIFY(press(dlg.navigator(), Navigator::Cancel));
        QVERIFY(GuiTest::clickButton(&dlg, QStringLiteral("OK")));
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    // The picker shows the current expense's own day while browsing and editing, and a post keeps
    // that day unless the user changed it; a new expense starts at the last day the user chose in
    // this run, or today at first.
    void expenseDay()
    {
        seed();
        TEXTRAcostDlg dlg;
        QVERIFY(dlg.prepare());
        QVERIFY(GuiTest::showActive(&dlg));
        auto dayOf = [this](const char *expense) {
            return scalar(QStringLiteral("select \"A_date\" from EXTRA_COST where ID_EXCOST = ?"), {ids.value(expense)})
                .toDate();
        };
        for (const char *expense : {"X22", "X24", "X23"}) {
            QVERIFY(dlg.recordSet()->locate(QStringLiteral("ID_EXCOST"), ids.value(expense)));
            QCOMPARE(dlg.ExpenseDate->date(), dayOf(expense));
        }
        const QDate x24 = dayOf("X24");

        // Only the notes edited: the expense keeps its day.
        QVERIFY(dlg.recordSet()->locate(QStringLiteral("ID_EXCOST"), ids.value("X24")));
        QVERIFY(press(dlg.navigator(), Navigator::Edit));
        QCOMPARE(GuiTest::focused(&dlg), static_cast<QWidget *>(dlg.Operator));
        QCOMPARE(dlg.ExpenseDate->date(), x24);
        GuiTest::type(dlg.Notes, QStringLiteral("TAXI"));
        QVERIFY(press(dlg.navigator(), Navigator::Post));
        QCOMPARE(messages->texts(), QStringList());
        QCOMPARE(dayOf("X24"), x24);

        // A new expense posted without touching the day: today.
        postExpense(dlg, QStringLiteral("MARIO ROSSI"), QStringLiteral("2,53"), QStringLiteral("CAFFÈ"));
        QCOMPARE(messages->texts(), QStringList());
        QCOMPARE(scalar(QStringLiteral("select \"A_date\" from EXTRA_COST where \"expense_value\" = 2.53")).toDate(),
                 Clock::today());

        // A day chosen while editing goes into that expense, and a new one starts there.
        QVERIFY(dlg.recordSet()->locate(QStringLiteral("ID_EXCOST"), ids.value("X22")));
        QVERIFY(press(dlg.navigator(), Navigator::Edit));
        dlg.ExpenseDate->setDate(QDate(2006, 1, 2));
        QVERIFY(press(dlg.navigator(), Navigator::Post));
        QCOMPARE(dayOf("X22"), QDate(2006, 1, 2));
        QVERIFY(dlg.recordSet()->locate(QStringLiteral("ID_EXCOST"), ids.value("X24")));
        QCOMPARE(dlg.ExpenseDate->date(), x24);
        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        QCOMPARE(dlg.ExpenseDate->date(), QDate(2006, 1, 2));
        QVERIFY(press(dlg.navigator(), Navigator::Cancel));
        QCOMPARE(dlg.ExpenseDate->date(), dlg.recordSet()->asDate(QStringLiteral("A_date")));

        // The last choice lasts for the run, from one opening to the next.
        dlg.reject();
        QVERIFY(dlg.prepare());
        QVERIFY(GuiTest::showActive(&dlg));
        postExpense(dlg, QStringLiteral("LUIGI BIANCHI"), QStringLiteral("7"), QStringLiteral("X"));
        QCOMPARE(scalar(QStringLiteral("select \"A_date\" from EXTRA_COST where \"expense_value\" = 7")).toDate(),
                 QDate(2006, 1, 2));
        // A new row just posted can be edited at once: it knows its key.
        QVERIFY(press(dlg.navigator(), Navigator::Edit));
        GuiTest::retype(dlg.Expense, QStringLiteral("8"));
        QVERIFY(press(dlg.navigator(), Navigator::Post));
        QCOMPARE(messages->texts(), QStringList());
        QCOMPARE(scalar(QStringLiteral("select count(*) from EXTRA_COST where \"expense_value\" = 8 and \"A_date\" = ?"),
                        {QDate(2006, 1, 2)})
                     .toInt(),
                 1);
    }

    void deleteExpense()
    {
        seed();
        TEXTRAcostDlg dlg;
        QVERIFY(dlg.prepare());
        QVERIFY(GuiTest::showActive(&dlg));
        QVERIFY(dlg.recordSet()->locate(QStringLiteral("ID_EXCOST"), ids.value("X22")));
        // The answer must be queued before the button is pressed, since the question is asked and
        // answered during the press. The first answer is no, and the row stays.
        messages->answers.enqueue(false);
        QVERIFY(press(dlg.navigator(), Navigator::Delete));
        QCOMPARE(scalar(QStringLiteral("select count(*) from EXTRA_COST")).toInt(), 3);
        messages->answers.enqueue(true);
        QVERIFY(press(dlg.navigator(), Navigator::Delete));
        QCOMPARE(messages->texts(), QStringList({"Delete record?", "Delete record?"}));
        QCOMPARE(scalar(QStringLiteral("select count(*) from EXTRA_COST where ID_EXCOST = ?"), {ids.value("X22")}).toInt(), 0);
        // The list shown loses the row as well, going from three to two without the dialog being
        // opened again.
        QCOMPARE(dlg.recordSet()->recordCount(), 2);
    }

    // An expense stored before amounts had a limit is edited as any other: its amount, left as it
    // is, is kept instead of refused as a typing error.
    void expenseBeyondTheLimitStaysEditable()
    {
        seed();
        scalar(QStringLiteral("update EXTRA_COST set \"expense_value\" = 1e8 where ID_EXCOST = ?"), {ids.value("X24")});
        dm->commit();
        TEXTRAcostDlg dlg;
        QVERIFY(dlg.prepare());
        QVERIFY(GuiTest::showActive(&dlg));
        QVERIFY(dlg.recordSet()->locate(QStringLiteral("ID_EXCOST"), ids.value("X24")));
        QVERIFY(press(dlg.navigator(), Navigator::Edit));
        GuiTest::type(dlg.Notes, QStringLiteral("TAXI"));
        QVERIFY(press(dlg.navigator(), Navigator::Post));
        QCOMPARE(messages->texts(), QStringList());
        QCOMPARE(dlg.recordSet()->state(), RecordSet::Browse);
        QCOMPARE(scalar(QStringLiteral("select \"expense_value\" from EXTRA_COST where ID_EXCOST = ?"), {ids.value("X24")})
                     .toDouble(),
                 1e8);
        QVERIFY(scalar(QStringLiteral("select \"notes\" from EXTRA_COST where ID_EXCOST = ?"), {ids.value("X24")})
                    .toString()
                    .endsWith(QStringLiteral("TAXI")));
    }

    // ---- beside the main window ----------------------------------------------------------------

    // The summary opens from its tile without blocking; the main window and its dialogs stay
    // usable and commit or roll back their own work, which leaves what the summary shows alone.
    // While any other dialog is open (one of the main window's, or "Spese extra") the summary and
    // the main window take no input. Logging out closes the summary.
    void besideTheMainWindow()
    {
        seed();
        scalar(QStringLiteral("insert into SYSUSERS (FIRST_NAME, SECOND_NAME, USERNAME, PASSWORD, PERMISSION) "
                              "values ('ANNA', 'NERI', 'ANNA', ?, 'A')"),
               {PasswordHash::hash(QStringLiteral("Segreta1"))});
        dm->commit();
        TMAINdlg main;
        main.dialogs().add(QStringLiteral("TOPEdlg"), new TOPEdlg(&main));
        registerBudgetDialogs(main);
        auto *budget = main.dialogs().get<TBudgetDlg>(QStringLiteral("TBudgetDlg"));
        auto *extraCosts = main.dialogs().get<TEXTRAcostDlg>(QStringLiteral("TEXTRAcostDlg"));
        QVERIFY(budget);
        QVERIFY(extraCosts);
        QVERIFY(GuiTest::showActive(&main));
        QVERIFY(main.logIn(QStringLiteral("ANNA"), QStringLiteral("Segreta1")));

        // (Clicks through the window system here, to show that they reach an unblocked window.)
        clickThroughWindow(main.tile(10));
        QVERIFY(budget->isVisible());
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(QTest::qWaitForWindowActive(budget));
        budget->Budget->setText(QStringLiteral("1000"));
        clickThroughWindow(budget->Calcola);
        const QStringList totals = shownTotals(*budget);
        QCOMPARE(totals, QStringList({"250", "31", "100", "619"}));
        const QStringList suppliersShown = columnTexts(budget->SuppliersGrid, 0) + columnTexts(budget->SuppliersGrid, 1);

        // Another tile while the summary is open: its dialog is modal to the whole program.
        bool calculatedMeanwhile = false;
        QTimer::singleShot(0, this, [&] {
            auto *ope = main.dialogs().dialog(QStringLiteral("TOPEdlg"));
            QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(ope));
            budget->Budget->setText(QStringLiteral("nulla"));
            clickThroughWindow(budget->Calcola);
            calculatedMeanwhile = !messages->texts().isEmpty();
            // An operator posted there and confirmed.
            auto *dlg = qobject_cast<TOPEdlg *>(ope);
            QVERIFY(press(dlg->navigator(), Navigator::Insert));
            dlg->FirstName->setFocus();
            QTest::keyClicks(dlg->FirstName, QStringLiteral("GINO"));
            QTest::keyClicks(dlg->SecondName, QStringLiteral("VERDI"));
            QTest::keyClicks(dlg->Code, QStringLiteral("OP9"));
            QVERIFY(dlg->Skill->choose(QStringLiteral("MECCANICO")));
            QVERIFY(press(dlg->navigator(), Navigator::Post));
            QVERIFY(GuiTest::clickButton(dlg, QStringLiteral("OK")));
        });
        QTest::mouseClick(main.tile(1), Qt::LeftButton);
        QVERIFY(!calculatedMeanwhile);
        QCOMPARE(peek(QStringLiteral("select count(*) from OPERATOR where \"code\" = 'OP9'")).toInt(), 1);
        QCOMPARE(shownTotals(*budget), totals);
        QCOMPARE(columnTexts(budget->SuppliersGrid, 0) + columnTexts(budget->SuppliersGrid, 1), suppliersShown);

        // "Spese extra" blocks the main window and the summary alike.
        bool tileOpened = false;
        main.setDialogRunner([&](CmmsDialog &) {
            tileOpened = true;
            return false;
        });
        QTimer::singleShot(0, this, [&] {
            QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(extraCosts));
            clickThroughWindow(main.tile(1));
            budget->Budget->setText(QStringLiteral("nulla"));
            clickThroughWindow(budget->Calcola);
            calculatedMeanwhile = !messages->texts().isEmpty();
            postExpense(*extraCosts, QStringLiteral("MARIO ROSSI"), QStringLiteral("20"), QStringLiteral("TAXI"),
                        BudgetPlant::day());
            QVERIFY(GuiTest::clickButton(extraCosts, QStringLiteral("OK")));
        });
        QTest::mouseClick(budget->Button1, Qt::LeftButton);
        QVERIFY(!tileOpened);
        QVERIFY(!calculatedMeanwhile);
        QCOMPARE(peek(QStringLiteral("select count(*) from EXTRA_COST where \"notes\" = 'TAXI'")).toInt(), 1);
        QCOMPARE(shownTotals(*budget), totals);
        calculate(*budget, QStringLiteral("1000"));
        QCOMPARE(shownTotals(*budget), QStringList({"250", "31", "120", "599"}));

        main.Logout1->trigger();
        QVERIFY(!budget->isVisible());
        QCOMPARE(messages->texts(), QStringList());
    }
};

// Creates the QApplication the windows need and runs the private slots as tests. The .moc file is
// included because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestBudget)
#include "tst_budget.moc"
