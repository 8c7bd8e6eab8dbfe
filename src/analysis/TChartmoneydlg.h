#pragma once

#include "analysis/IndicatorChartDlg.h"

// The costs of a list of the machine report: spare parts, internal and external labour and the
// total, all in euro on the left axis; the legend above the chart.
class TChartmoneydlg : public IndicatorChartDlg {
    Q_OBJECT
public:
    explicit TChartmoneydlg(QWidget *parent = nullptr);

    void ShowMachines() { showAndWait(Machines); }
    void ShowLevel1() { showAndWait(Level1); }
    void ShowLevel2() { showAndWait(Level2); }
    void ShowLevel3() { showAndWait(Level3); }
};
