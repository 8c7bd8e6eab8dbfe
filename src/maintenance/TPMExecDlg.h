#pragma once

#include "PreventiveExecution.h"

#include "app/CmmsDialog.h"
#include "data/TypedInput.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class DatePicker;
class RecordSet;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QWidget;

class TDataModule1;

// "Esecuzione manutenzione preventiva": records that a plan's due occurrence was carried out,
// opened from the due list. The day and time, the operators with their hours, the tasks ticked
// as done, the spare parts used (the plan's, with their quantities, which can be changed, added
// or taken away), notes, and whether a failure work order is to be opened for the tasks not done.
// "Registra" writes all of it at once through ExecutionPosting (parts withdrawn from the store)
// and closes the window; the due list commits then. Any refusal is told and nothing is written.
class TPMExecDlg : public CmmsDialog {
    Q_OBJECT
public:
    explicit TPMExecDlg(QWidget *parent = nullptr);

    // Fills the window for the plan's occurrence; false (after its message) when the plan is gone.
    bool prepareFor(int planId, int occurrence, const QDate &dueDate);
    bool Execute(int planId, int occurrence, const QDate &dueDate);
    bool commitsAfterwards() const override { return true; }

    // The execution as recorded by the last "Registra" that went through.
    const PreventiveExecution &recorded() const { return m_execution; }
    // The warnings of the last recording (parts below the reorder level).
    QStringList lastWarnings() const { return m_warnings; }

    // A new operator row choosing `name` (as the list shows it), or the first operator.
    void addOperatorRow(const QString &name = QString());
    // A new part row for the part with this code, or the one chosen in the part box.
    void addPartRow(const QString &code = QString());
    QLineEdit *operatorHours(int row) const;
    QComboBox *operatorBox(int row) const;
    QLineEdit *partQuantity(int row) const;
    int partRow(const QString &code) const;

    QLabel *Heading;
    DatePicker *ExecDate;
    QLineEdit *ExecTime;
    QTableWidget *Operators, *Parts;
    QPushButton *AddOperator, *RemoveOperator, *AddPart, *RemovePart, *Record, *Cancel, *Print;
    QComboBox *PartChoice;
    QListWidget *Tasks;
    QPlainTextEdit *Notes;
    QCheckBox *OpenWorkOrder;

public slots:
    void RecordClick();

private:
    TDataModule1 *m_dm;
    bool collect(PreventiveExecution *execution);
    // The checks of one row's fields: false after the field's message, the focus on it.
    bool refuse(QWidget *field, const QString &message);
    bool readOperator(int row);
    bool readNumber(QLineEdit *field, TypedInput::Kind kind, const QString &invalid, double *value);
    bool readHours(int row, double *hours);
    bool readQuantity(int row, double *quantity);
    bool checkCell(QWidget *field);
    void orderTabs();

    PreventiveExecution m_execution;
    QStringList m_warnings;
    RecordSet *m_operatorList, *m_partList;   // what the look-up boxes offer
};
