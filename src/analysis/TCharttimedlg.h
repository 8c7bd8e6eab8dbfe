#pragma once

#include "analysis/IndicatorChartDlg.h"

// The time indicators of a list of the machine report: MTBF and MTTR in hours on the left axis,
// availability in percent on the right axis (0 to 110); the legend below the chart.
class TCharttimedlg : public IndicatorChartDlg {
    Q_OBJECT
public:
    explicit TCharttimedlg(QWidget *parent = nullptr);

    void ShowMachines() { showAndWait(Machines); }
    void ShowLevel1() { showAndWait(Level1); }
    void ShowLevel2() { showAndWait(Level2); }
    void ShowLevel3() { showAndWait(Level3); }
};
