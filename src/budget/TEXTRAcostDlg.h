#pragma once

#include "app/BoundFields.h"
#include "app/EditorDialog.h"

class DatePicker;

// "Spese Extra": the expenses that no work order records (table EXTRA_COST), each with its day,
// amount, operator and notes. A record editor opened by the budget summary, which commits after
// it on OK and rolls back otherwise.
//
// The day is not bound to the row: the picker "Data della spesa:" keeps the user's last choice for
// the whole run and its day is written into every row posted, new or edited.
class TEXTRAcostDlg : public EditorDialog {
    Q_OBJECT
public:
    explicit TEXTRAcostDlg(QWidget *parent = nullptr);

    // The day the picker shows when the dialog is opened for the first time in a run.
    static QDate firstDay() { return QDate(2005, 3, 23); }

    DBLookupComboBox *Operator;
    DBEdit *Expense;
    DatePicker *ExpenseDate;
    DBMemo *Notes;

    // The navigator's rules: only Post has any.
    bool DBNavigator1BeforeAction(Navigator::Button button);

protected:
    bool beforeAction(Navigator::Button button) override;
};
