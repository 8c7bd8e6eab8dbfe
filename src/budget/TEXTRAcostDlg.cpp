#include "TEXTRAcostDlg.h"

#include "BudgetTotals.h"
#include "app/DatePicker.h"

#include "app/Messages.h"
#include "app/RecordGrid.h"
#include "data/DataModule.h"

#include <QPushButton>

namespace {

bool isAmount(const QString &text)
{
    double ignored = 0;
    return TypedInput::readNumber(text, TypedInput::Kind::Money, &ignored);
}

// The amount field. A text that is no decimal number is not refused as the user leaves the field
// or when Post writes the typed text: the checks before Post refuse it in their order, with the
// example of the expected format.
class ExpenseEdit : public DBEdit {
public:
    using DBEdit::DBEdit;

    bool commit(QString *message) override
    {
        return entryText().isEmpty() || isAmount(entryText()) ? DBEdit::commit(message) : true;
    }
};

} // namespace

TEXTRAcostDlg::TEXTRAcostDlg(QWidget *parent) : EditorDialog(parent)
{
    setObjectName(QStringLiteral("EXTRAcostDlg"));
    setWindowTitle(QStringLiteral("Spese Extra"));
    // Opened from the budget summary, which stays open beside the main window: while this
    // dialog is open nothing else of the program may take input, so that the commit or rollback
    // after it covers this dialog's work alone.
    setWindowModality(Qt::ApplicationModal);
    setHeading(QStringLiteral("Inserisci le spese sostenute che non possono \n"
                              " con le altre maschere del programma essere inserite "));
    setRecordSet(DataModule1->ZQueryEXTRAcost);
    setReopenSets({DataModule1->ZQuery_OPERATOR, DataModule1->ZQueryEXTRAcost});
    setReReadBeforeEdit(false);
    cancelButton()->setText(QStringLiteral("Cancel"));

    grid()->addColumn(QStringLiteral("A_date"), QStringLiteral("Data"), 90);
    grid()->addColumn(QStringLiteral("LookupOPEname"), QStringLiteral("Operatore"), 200);
    grid()->addColumn(QStringLiteral("expense_value"), QStringLiteral("Spesa"), 100);
    grid()->addColumn(QStringLiteral("notes"), QStringLiteral("Note"), 260);

    RecordSet *set = recordSet();
    Operator = addField(QStringLiteral("Operatore:"),
                        new DBLookupComboBox(set, QStringLiteral("ID_OP"), DataModule1->ZQuery_OPERATOR,
                                             QStringLiteral("ID_OP"), QStringLiteral("fullname")));
    Expense = addField(QStringLiteral("Spese sostenuta:"), new ExpenseEdit(set, QStringLiteral("expense_value")));
    ExpenseDate = addField(QStringLiteral("Data della spesa:"), new DatePicker(firstDay(), this));
    ExpenseDate->setObjectName(QStringLiteral("ExpenseDate"));
    Notes = addField(QStringLiteral("Note:"), new DBMemo(set, QStringLiteral("notes")));

    Operator->setMinimumWidth(260);
    Operator->setMaximumWidth(320);
    Expense->setMaximumWidth(160);
    ExpenseDate->setMaximumWidth(160);

    setTabChain({Operator, Expense, ExpenseDate, Notes, okButton(), cancelButton()});
    setInsertFocus(Operator);
    setEditFocus(Operator);
    resize(720, 620);
}

bool TEXTRAcostDlg::beforeAction(Navigator::Button button)
{
    if (!DBNavigator1BeforeAction(button))
        return false;
    return EditorDialog::beforeAction(button);
}

bool TEXTRAcostDlg::DBNavigator1BeforeAction(Navigator::Button button)
{
    if (button != Navigator::Post)
        return true;
    RecordSet *set = recordSet();
    // The picker's day goes into every row posted: it does not follow the current row.
    if (!Messages::guard([&] { set->setValue(QStringLiteral("A_date"), ExpenseDate->date()); }, this))
        return false;
    if (!requiredCheck(Expense, QStringLiteral("Inserire la spesa!")))
        return false;
    if (!requiredCheck(Operator, QStringLiteral("Inserire l'operatore!")))
        return false;
    if (!isAmount(entryText(Expense)))
        return checkFailure(Expense, QStringLiteral("Formato non corretto! es: 2,53 per Due virgola cinquantatre"));
    return true;
}
