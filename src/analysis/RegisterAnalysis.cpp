/*
 * Creates the analysis dialogs and enters them in the main window's registry; both charts come
 * first because the report's constructor takes the pointers that add returns.
 */
#include "app/AreaRegistration.h"

#include "analysis/TChartmoneydlg.h"
#include "analysis/TCharttimedlg.h"
#include "analysis/TReportDlg.h"
#include "app/DialogRegistry.h"
#include "app/TMAINdlg.h"

void registerAnalysisDialogs(TMAINdlg &mainWindow)
{
    auto *time = mainWindow.dialogs().add(QStringLiteral("TCharttimedlg"), new TCharttimedlg(&mainWindow));
    auto *money = mainWindow.dialogs().add(QStringLiteral("TChartmoneydlg"), new TChartmoneydlg(&mainWindow));
    mainWindow.dialogs().add(QStringLiteral("TReportDlg"), new TReportDlg(time, money, &mainWindow));
}
