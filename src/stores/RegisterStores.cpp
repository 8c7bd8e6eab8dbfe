/*
 * Creates the store dialogs and registers each under its class name; TSPPadvDlg comes first
 * because TSPPDlg's constructor takes the pointer that add() returned for it.
 */
#include "app/AreaRegistration.h"

#include "TADD_PICKDlg.h"
#include "TSPPDlg.h"
#include "TSPP_MCHNDlg.h"
#include "TSPPadvDlg.h"

#include "app/DialogRegistry.h"
#include "app/TMAINdlg.h"

void registerStoreDialogs(TMAINdlg &mainWindow)
{
    DialogRegistry &registry = mainWindow.dialogs();
    auto *details = registry.add(QStringLiteral("TSPPadvDlg"), new TSPPadvDlg(&mainWindow));
    registry.add(QStringLiteral("TSPPDlg"), new TSPPDlg(details, &mainWindow));
    registry.add(QStringLiteral("TADD_PICKDlg"), new TADD_PICKDlg(&mainWindow));
    registry.add(QStringLiteral("TSPP_MCHNDlg"), new TSPP_MCHNDlg(&mainWindow));
}
