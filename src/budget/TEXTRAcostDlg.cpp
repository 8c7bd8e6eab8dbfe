#include "TEXTRAcostDlg.h"

#include "BudgetTotals.h"
#include "app/CheckedEdit.h"
#include "app/DatePicker.h"

#include "app/Messages.h"
#include "app/RecordGrid.h"
#include "data/DataModule.h"
#include "data/Clock.h"

#include <QPushButton>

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
    Expense = addField(QStringLiteral("Spese sostenuta:"), new CheckedEdit(set, QStringLiteral("expense_value")));
    ExpenseDate = addField(QStringLiteral("Data della spesa:"), new DatePicker(Clock::today(), this));
    ExpenseDate->setObjectName(QStringLiteral("ExpenseDate"));
    Notes = addField(QStringLiteral("Note:"), new DBMemo(set, QStringLiteral("notes")));

    Operator->setMinimumWidth(260);
    Operator->setMaximumWidth(320);
    Expense->setMaximumWidth(160);
    ExpenseDate->setMaximumWidth(160);

    // A day the user picks while typing a row is the day the next new row starts at.
    connect(ExpenseDate, &QDateEdit::dateChanged, this, [this](const QDate &day) {
        if (!m_showing && recordSet()->isEditing())
            m_lastChosen = day;
    });
    for (auto signal : {&RecordSet::currentChanged, &RecordSet::rowChanged})
        connect(set, signal, this, &TEXTRAcostDlg::showDay);
    connect(set, &RecordSet::rowsReset, this, &TEXTRAcostDlg::showDay);
    connect(set, &RecordSet::stateChanged, this, &TEXTRAcostDlg::showDay);

    setTabChain({Operator, Expense, ExpenseDate, Notes, okButton(), cancelButton()});
    setInsertFocus(Operator);
    setEditFocus(Operator);
    resize(720, 620);
}

bool TEXTRAcostDlg::beforeAction(Navigator::Button button)
{
    if (!DBNavigator1BeforeAction(button))
        return false;
    if (button == Navigator::Insert) {
        m_showing = true;
        ExpenseDate->setDate(m_lastChosen.isValid() ? m_lastChosen : Clock::today());
        m_showing = false;
    }
    return EditorDialog::beforeAction(button);
}

void TEXTRAcostDlg::showDay()
{
    RecordSet *set = recordSet();
    const bool editing = set->isEditing();
    ExpenseDate->setEnabled(editing);
    // While inserting the picker holds the new row's day; while editing, what the user set.
    if (editing || !set->isActive())
        return;
    QDate day = m_lastChosen.isValid() ? m_lastChosen : Clock::today();
    if (set->currentRow() >= 0 && !set->isNull(QStringLiteral("A_date")))
        day = set->asDate(QStringLiteral("A_date"));
    m_showing = true;
    ExpenseDate->setDate(day);
    m_showing = false;
}

bool TEXTRAcostDlg::DBNavigator1BeforeAction(Navigator::Button button)
{
    if (button != Navigator::Post)
        return true;
    RecordSet *set = recordSet();
    // The picker's day goes into every row posted: the row's own day unless the user changed it.
    if (!Messages::guard([&] { set->setValue(QStringLiteral("A_date"), ExpenseDate->date()); }, this))
        return false;
    if (!requiredCheck(Expense, QStringLiteral("Inserire la spesa!")))
        return false;
    if (!requiredCheck(Operator, QStringLiteral("Inserire l'operatore!")))
        return false;
    double amount = 0;
    if (!Expense->number(&amount))
        return checkFailure(Expense, CheckedEdit::formatMessage());
    return true;
}
