#pragma once

#include "app/CmmsDialog.h"

#include <functional>

class QCheckBox;
class QComboBox;
class DatePicker;
class QLabel;
class QPushButton;
class QSpinBox;
class RecordGrid;
class RecordSet;
class TPMExecDlg;

class TDataModule1;

// "Scadenzario": the next due day of every preventive plan, soonest first; overdue plans in red,
// those due within the chosen number of days highlighted, suspended ones in grey. Filtered by
// machine, by skill and up to a day; printable and exportable like every list. "Registra
// esecuzione..." records the current plan's due occurrence; the list is computed again after it.
// The plan's title has the first claim on the list's width, and a cell cut at its column's width
// shows its whole text as a tooltip.
class TPMDueDlg : public CmmsDialog {
    Q_OBJECT
public:
    TPMDueDlg(TPMExecDlg *execution, QWidget *parent = nullptr);

    bool prepare() override;
    RecordSet *dueList() const { return m_due; }

    // How the execution window is run (tests put one that fills and records without a modal loop).
    using ExecutionRunner = std::function<bool(TPMExecDlg &, int planId, int occurrence, const QDate &due)>;
    void setExecutionRunner(ExecutionRunner runner) { m_runner = std::move(runner); }

    QComboBox *Machine, *Skill;
    DatePicker *Until;
    QSpinBox *WithinDays;
    QCheckBox *ShowSuspended;
    QPushButton *Refresh, *RecordExecution, *Close;
    RecordGrid *Grid;
    QLabel *Summary;

public slots:
    // Computes the list again with the filters as they are.
    bool RefreshClick();
    void RecordExecutionClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TDataModule1 *m_dm;
    TPMExecDlg *m_execution;
    ExecutionRunner m_runner;
    RecordSet *m_due;
};
