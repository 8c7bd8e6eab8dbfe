#pragma once

#include "BudgetTotals.h"

#include "app/CmmsDialog.h"
#include "app/Navigator.h"

#include <QPointer>
#include <functional>

class DatePicker;
class QLabel;
class QLineEdit;
class QPushButton;
class RecordGrid;
class TEXTRAcostDlg;

// "Sommario Budget": a budget set against the expenses of a period (suppliers' charges on the
// period's work orders, spare part purchases, extra costs), each total with its list, and the
// balance left.
//
// The one window that does not block: Execute shows it and returns at once, and the user goes on
// working in the main window and its dialogs while it stays open. It changes no data and never
// ends the transaction, with one exception: "Spese extra" opens the extra costs dialog and
// commits after it on OK, rolls back otherwise. That dialog, like every other dialog, blocks the
// whole program while it is open, so the commit or rollback after it covers its own work alone;
// and this window takes no input while another dialog is open, so it never ends their work.
// What it shows lives in record sets that no other dialog uses (look-ups included, see
// BudgetTotals): a commit or rollback of other dialogs, or their re-reading of the catalogue's
// record sets, leaves it as it was until the next "Calcola Saldo".
class TBudgetDlg : public CmmsDialog {
    Q_OBJECT
public:
    explicit TBudgetDlg(TEXTRAcostDlg *extraCosts, QWidget *parent = nullptr);
    ~TBudgetDlg() override;

    // Shows the window (or brings it to the front) without waiting; it keeps what it showed last.
    // Always false: the main window neither commits nor rolls back after it.
    bool Execute() override;
    bool commitsAfterwards() const override { return false; }

    // The first-run values of the period's pickers.
    static QDateTime firstStart() { return QDateTime(QDate(2005, 3, 23), QTime(3, 17, 4)); }
    static QDateTime firstEnd() { return QDateTime(QDate(2005, 3, 23), QTime(3, 17, 15)); }

    // How the extra costs dialog is run: Execute() unless a test drives it without a modal loop.
    using ExtraCostsRunner = std::function<bool(TEXTRAcostDlg &)>;
    void setExtraCostsRunner(ExtraCostsRunner runner);

    BudgetTotals &totals() { return m_totals; }

    DatePicker *StartPicker;     // "Dal"
    DatePicker *EndPicker;       // "al"
    QLineEdit *Budget;
    QPushButton *Calcola;         // "Calcola Saldo"
    QPushButton *Button1;         // "Spese extra"
    QLabel *Saldo;                // the balance
    QLabel *SuppliersTotal;
    QLabel *PurchasesTotal;
    QLabel *ExtrasTotal;
    RecordGrid *SuppliersGrid;
    RecordGrid *PurchasesGrid;
    RecordGrid *ExtrasGrid;
    Navigator *SuppliersNavigator;
    Navigator *PurchasesNavigator;
    Navigator *ExtrasNavigator;

public slots:
    void CalcolaClick();
    void Button1Click();

private:
    void showTotals(double budget, const BudgetTotals::Totals &totals);
    // Runs reads of the summary; false after a database error, which has been shown.
    bool readOnly(const std::function<void()> &reads);
    void refreshLookups(Navigator::Button button);
    void endRefresh(Navigator::Button button);

    TDataModule1 &m_dm;   // the data module of this desk
    BudgetTotals m_totals;
    QPointer<TEXTRAcostDlg> m_extraCosts;
    ExtraCostsRunner m_runner;
    bool m_idleBeforeRefresh = false;
};
