#pragma once

#include "app/BoundFields.h"
#include "app/CheckedEdit.h"
#include "app/EditorDialog.h"

class DatePicker;

// "Spese Extra": the expenses that no work order records (table EXTRA_COST), each with its day,
// amount, operator and notes. A record editor opened by the budget summary, which commits after
// it on OK and rolls back otherwise.
//
// The day is not bound to the row: the picker "Data della spesa:" shows the current expense's
// own day while browsing and editing, and its day is written into every row posted, so an edit
// keeps the expense's day unless the user changes it. A new expense starts at the last day the
// user chose in this run, or today at first.
class TEXTRAcostDlg : public EditorDialog {
    Q_OBJECT
public:
    explicit TEXTRAcostDlg(QWidget *parent = nullptr);

    DBLookupComboBox *Operator;
    CheckedEdit *Expense;
    DatePicker *ExpenseDate;
    DBMemo *Notes;

    // The navigator's rules: only Post has any.
    bool DBNavigator1BeforeAction(Navigator::Button button);

protected:
    bool beforeAction(Navigator::Button button) override;

private:
    // The picker follows the current row (the day a new row starts at while inserting).
    void showDay();

    QDate m_lastChosen;   // the last day the user chose in this run
    bool m_showing = false;
};
