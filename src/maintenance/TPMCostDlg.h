#pragma once

#include "app/CmmsDialog.h"

class QDateEdit;
class QLabel;
class QPushButton;
class RecordGrid;
class RecordSet;

class TDataModule1;

// "Costi manutenzione preventiva": what the preventive executions of a period cost (labour at the
// rates of the day they were recorded, spare parts at the prices then), by machine and by plan,
// with the period's totals. Its own summary: these costs are not part of the budget's or the
// indicators' figures. It only reads.
class TPMCostDlg : public CmmsDialog {
    Q_OBJECT
public:
    explicit TPMCostDlg(QWidget *parent = nullptr);

    bool prepare() override;
    bool commitsAfterwards() const override { return false; }

    RecordSet *byMachine() const { return m_byMachine; }
    RecordSet *byPlan() const { return m_byPlan; }

    QDateEdit *From, *To;
    QPushButton *Calculate, *Close;
    RecordGrid *MachineGrid, *PlanGrid;
    QLabel *Totals;

public slots:
    bool CalculateClick();

private:
    TDataModule1 *m_dm;
    RecordSet *m_byMachine, *m_byPlan;
};
