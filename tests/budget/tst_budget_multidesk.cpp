// Two desks on one database, each with its own extra costs dialog and budget summary: expenses
// added at once on both desks are all kept and counted once, a collision on one expense is told
// and loses nothing, and each summary counts what the other desk committed at its next
// calculation. Runs on an embedded file and, when the test script started one, on the local
// Firebird server.

#include "BudgetPlant.h"

#include "support/Desk.h"
#include "support/GuiTest.h"
#include "support/MessageRecorder.h"
#include "support/TestDatabase.h"

#include "app/LongWork.h"
#include "app/Navigator.h"
#include "data/DataModule.h"

#include "budget/TBudgetDlg.h"
#include "app/DatePicker.h"
#include "budget/TEXTRAcostDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

using GuiTest::press;

namespace {

// One desk with its two dialogs.
struct BudgetDesk : Desk {
    using Desk::Desk;
    std::unique_ptr<TEXTRAcostDlg> extraCosts = std::make_unique<TEXTRAcostDlg>();
    std::unique_ptr<TBudgetDlg> budget = std::make_unique<TBudgetDlg>(extraCosts.get());

    QString extras()
    {
        GuiTest::retype(budget->Budget, QStringLiteral("1000"));
        QTest::mouseClick(budget->Calcola, Qt::LeftButton);
        return budget->ExtrasTotal->text();
    }
};

} // namespace

class TestBudgetMultiDesk : public QObject {
    Q_OBJECT

    ConnectionSettings settings;
    std::unique_ptr<BudgetDesk> deskA, deskB;
    std::unique_ptr<MessageRecorder> messages;
    QHash<QString, int> ids;

    QVariant peek(const QString &sql, const QVariantList &params = {}) { return Sql::committed(settings, sql, params); }
    // Starts an expense on a desk's extra costs dialog, on the plant's day, and posts it.
    static void postExpense(TEXTRAcostDlg &dlg, const QString &amount, const QString &notes)
    {
        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        dlg.ExpenseDate->setDate(BudgetPlant::day());
        QVERIFY(dlg.Operator->choose(QStringLiteral("MARIO ROSSI")));
        GuiTest::type(dlg.Expense, amount);
        GuiTest::type(dlg.Notes, notes);
        QVERIFY(press(dlg.navigator(), Navigator::Post));
    }

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    void initTestCase_data() { TestDatabase::addPlaces(); }
    void init()
    {
        const auto s = TestDatabase::freshForPlace(QStringLiteral("budget"));
        if (!s)
            QSKIP(TestDatabase::NoServer);
        settings = *s;
        messages = std::make_unique<MessageRecorder>();
        deskA = std::make_unique<BudgetDesk>(settings);
        deskB = std::make_unique<BudgetDesk>(settings);
        ids = BudgetPlant::seed(deskA->dm->ZConnection());
        deskA->dm->commit();
    }
    void cleanup()
    {
        deskA.reset();
        deskB.reset();
        messages.reset();
        TestDatabase::dropIfOnServer(settings);
    }

    // Both desks add an expense through "Spese extra" at the same time: both are kept, each with
    // its own key, and each summary counts both once at its next calculation.
    void expensesAddedAtOnce()
    {
        QCOMPARE(deskA->extras(), QStringLiteral("100"));
        QCOMPARE(deskB->extras(), QStringLiteral("100"));
        auto runner = [](const QString &amount, const QString &notes, std::function<void()> meanwhile) {
            return [=](TEXTRAcostDlg &dlg) {
                if (!dlg.prepare())
                    return false;
                dlg.show();
                postExpense(dlg, amount, notes);
                if (meanwhile)
                    meanwhile();   // the other desk does all its work while this one is open
                const bool ok = GuiTest::clickButton(&dlg, QStringLiteral("OK")) && dlg.result() == QDialog::Accepted;
                dlg.hide();
                return ok;
            };
        };
        deskB->budget->setExtraCostsRunner(runner(QStringLiteral("30"), QStringLiteral("DESK B"), nullptr));
        deskA->budget->setExtraCostsRunner(runner(QStringLiteral("20"), QStringLiteral("DESK A"), [this] {
            QTest::mouseClick(deskB->budget->Button1, Qt::LeftButton);
        }));
        QTest::mouseClick(deskA->budget->Button1, Qt::LeftButton);
        QCOMPARE(messages->texts(), QStringList());

        QCOMPARE(peek(QStringLiteral("select count(distinct ID_EXCOST) from EXTRA_COST where \"notes\" like 'DESK _'")).toInt(), 2);
        QCOMPARE(peek(QStringLiteral("select sum(\"expense_value\") from EXTRA_COST where \"A_date\" = ?"),
                      {BudgetPlant::day()}).toDouble(),
                 150.0);
        QCOMPARE(deskA->budget->ExtrasTotal->text(), QStringLiteral("100"));   // until the next calculation
        QCOMPARE(deskA->extras(), QStringLiteral("150"));
        QCOMPARE(deskB->extras(), QStringLiteral("150"));
    }

    // Both desks change the same expense: the later post is refused with a message, whether the
    // other desk has committed yet or not, and the expense keeps the first desk's amount.
    void sameExpenseChanged()
    {
        TEXTRAcostDlg &a = *deskA->extraCosts;
        TEXTRAcostDlg &b = *deskB->extraCosts;
        QVERIFY(a.prepare());
        QVERIFY(b.prepare());
        a.show();
        b.show();
        for (TEXTRAcostDlg *dlg : {&a, &b})
            QVERIFY(dlg->recordSet()->locate(QStringLiteral("ID_EXCOST"), ids.value("X23")));

        QVERIFY(press(a.navigator(), Navigator::Edit));
        GuiTest::retype(a.Expense, QStringLiteral("110"));
        QVERIFY(press(a.navigator(), Navigator::Post));
        QCOMPARE(messages->texts(), QStringList());

        // A has not committed yet.
        QVERIFY(press(b.navigator(), Navigator::Edit));
        GuiTest::retype(b.Expense, QStringLiteral("120"));
        press(b.navigator(), Navigator::Post);
        QCOMPARE(messages->log.size(), 1);
        QCOMPARE(messages->lastKind(), Messages::Error);
        QCOMPARE(b.recordSet()->state(), RecordSet::Edit);
        QCOMPARE(b.Expense->text(), QStringLiteral("120"));
        QVERIFY(press(b.navigator(), Navigator::Cancel));

        a.accept();
        deskA->dm->commit();

        // A has committed; B still holds the row as it read it before.
        messages->clear();
        QVERIFY(press(b.navigator(), Navigator::Edit));
        GuiTest::retype(b.Expense, QStringLiteral("130"));
        press(b.navigator(), Navigator::Post);
        QCOMPARE(messages->log.size(), 1);
        QCOMPARE(messages->lastKind(), Messages::Error);
        QCOMPARE(b.recordSet()->state(), RecordSet::Edit);
        b.reject();
        deskB->dm->rollback();

        QCOMPARE(peek(QStringLiteral("select \"expense_value\" from EXTRA_COST where ID_EXCOST = ?"), {ids.value("X23")})
                     .toDouble(),
                 110.0);
        QCOMPARE(deskB->extras(), QStringLiteral("110"));
    }

    // The connection of a desk is cut (here another attachment ends it): "Calcola Saldo" says so
    // plainly, shows no list or total half-read, and keeps the typed budget.
    void lostConnection()
    {
        QCOMPARE(deskA->extras(), QStringLiteral("100"));
        const QVariant own = BudgetPlant::scalar(deskA->dm->ZConnection(),
                                                 QStringLiteral("select current_connection from rdb$database"));
        BudgetPlant::scalar(deskB->dm->ZConnection(),
                            QStringLiteral("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = ?"), {own});
        deskB->dm->commit();
        TBudgetDlg &b = *deskA->budget;
        GuiTest::retype(b.Budget, QStringLiteral("2000"));
        QTest::mouseClick(b.Calcola, Qt::LeftButton);
        QCOMPARE(messages->log.size(), 1);
        QCOMPARE(messages->lastKind(), Messages::Error);
        QVERIFY2(messages->last().contains(QStringLiteral("Connessione al database interrotta")), qPrintable(messages->last()));
        QCOMPARE(b.Budget->text(), QStringLiteral("2000"));
        for (QLabel *total : {b.Saldo, b.SuppliersTotal, b.PurchasesTotal, b.ExtrasTotal})
            QCOMPARE(total->text(), QString());
        for (RecordSet *list : {b.totals().suppliers(), b.totals().purchases(), b.totals().extras()})
            QCOMPARE(list->recordCount(), 0);
    }
};

QTEST_MAIN(TestBudgetMultiDesk)
#include "tst_budget_multidesk.moc"
