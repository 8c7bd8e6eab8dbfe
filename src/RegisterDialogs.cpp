#include "app/AreaRegistration.h"
#include "app/DialogRegistry.h"
#include "app/TMAINdlg.h"
#include "app/TSysUserDlg.h"
#include "app/XlsxExport.h"
#include "assets/TFLdlg.h"
#include "assets/TFLselectDlg.h"
#include "reference/TOPEdlg.h"
#include "reference/TP_VARIABLEDlg.h"
#include "reference/TSKILLdlg.h"
#include "reference/TSPP_TYPEdlg.h"
#include "reference/TSUPPLIERDlg.h"

// Every dialog of the program is created here, once, hidden, and lives until the program ends.
// A dialog is added to the main window's registry under its class name:
//     registry.add("TOPEdlg", new TOPEdlg(&mainWindow));
// add() returns the dialog, so one that another dialog opens can be handed to it:
//     auto *details = registry.add("TWODetailDlg", new TWODetailDlg(&mainWindow));
//     registry.add("TWOdlg", new TWOdlg(details, &mainWindow));
// A tile whose dialog is not registered does nothing when clicked.
void registerAllDialogs(TMAINdlg &mainWindow)
{
    DialogRegistry &registry = mainWindow.dialogs();
    XlsxExport::addToEveryList();   // "Esporta Excel…" beside "Esporta CSV…" in every list
    mainWindow.createShellDialogs();   // TLoginDlg, TpasswordDlg, first administrator
    registry.add(QStringLiteral("TSysUserDlg"), new TSysUserDlg(&mainWindow));
    registry.add(QStringLiteral("TOPEdlg"), new TOPEdlg(&mainWindow));
    registry.add(QStringLiteral("TSKILLdlg"), new TSKILLdlg(&mainWindow));
    registry.add(QStringLiteral("TSUPPLIERDlg"), new TSUPPLIERDlg(&mainWindow));
    registry.add(QStringLiteral("TSPP_TYPEdlg"), new TSPP_TYPEdlg(&mainWindow));
    registry.add(QStringLiteral("TP_VARIABLEDlg"), new TP_VARIABLEDlg(&mainWindow));
    registry.add(QStringLiteral("TFLdlg"), new TFLdlg(&mainWindow));
    registry.add(QStringLiteral("TFLselectDlg"), new TFLselectDlg(&mainWindow));
    registerWorkOrderDialogs(mainWindow);
    registerStoreDialogs(mainWindow);
    registerBudgetDialogs(mainWindow);
    registerAnalysisDialogs(mainWindow);
    registerOverviewDialogs(mainWindow);
    registerMaintenanceDialogs(mainWindow);
    registerImportDialogs(mainWindow);
    registerPurchasingDialogs(mainWindow);
    registerChangeLogDialogs(mainWindow);
    registerAttachmentDialogs(mainWindow);
    registerLabelDialogs(mainWindow);
}

