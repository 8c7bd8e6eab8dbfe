#include "app/AreaRegistration.h"

#include "Tchartfailuredlg.h"

#include "app/DialogRegistry.h"
#include "app/TMAINdlg.h"
#include "stores/TSPPstatDlg.h"
#include "workorders/TStatusDlg.h"
#include "workorders/TWOSTATUSDlg.h"

// The read-only overviews: the machine status board with its failure details and the failure
// trend chart it opens, and the store statistics.
void registerOverviewDialogs(TMAINdlg &mainWindow)
{
    DialogRegistry &dialogs = mainWindow.dialogs();
    auto *trend = dialogs.add(QStringLiteral("Tchartfailuredlg"), new Tchartfailuredlg(&mainWindow));
    auto *details = dialogs.add(QStringLiteral("TWOSTATUSDlg"), new TWOSTATUSDlg(&mainWindow));
    auto *board = dialogs.add(QStringLiteral("TStatusDlg"), new TStatusDlg(&mainWindow));
    board->setDetailsDialog(details);
    board->setTrendDialog(trend);
    dialogs.add(QStringLiteral("TSPPstatDlg"), new TSPPstatDlg(&mainWindow));
}
