/*
 * Creates the store's dialogs with the main window as parent and registers each under the name it
 * is opened by. A spare part scanned in the main window is routed to the catalogue dialog.
 */
#include "app/AreaRegistration.h"

#include "TADD_PICKDlg.h"
#include "TSPPDlg.h"
#include "TSPP_MCHNDlg.h"
#include "TSPPadvDlg.h"

#include "app/DialogRegistry.h"
#include "app/TMAINdlg.h"
#include "labels/MainWindowScan.h"

void registerStoreDialogs(TMAINdlg &mainWindow)
{
    DialogRegistry &registry = mainWindow.dialogs();
    // Comes before the catalogue, whose constructor takes the pointer returned here.
    auto *details = registry.add(QStringLiteral("TSPPadvDlg"), new TSPPadvDlg(&mainWindow));
    auto *catalogue = registry.add(QStringLiteral("TSPPDlg"), new TSPPDlg(details, &mainWindow));
    // A spare part scanned in the main window: its card.
    MainWindowScan::of(mainWindow)->setSparePartOpener([&mainWindow, catalogue](const QVariant &partKey) {
        catalogue->showPartAtOpening(partKey);
        mainWindow.openDialog(QStringLiteral("TSPPDlg"));
    });
    registry.add(QStringLiteral("TADD_PICKDlg"), new TADD_PICKDlg(&mainWindow));
    registry.add(QStringLiteral("TSPP_MCHNDlg"), new TSPP_MCHNDlg(&mainWindow));
}
