/*
 * Creates the work order register and its details window, wires them to each other and to the
 * failed-part selector, and lets a scan open the register.
 */
#include "app/AreaRegistration.h"

#include "TWODetailDlg.h"
#include "TWOdlg.h"

#include "app/DialogRegistry.h"
#include "app/TMAINdlg.h"
#include "assets/TFLselectDlg.h"
#include "labels/MainWindowScan.h"

void registerWorkOrderDialogs(TMAINdlg &mainWindow)
{
    DialogRegistry &dialogs = mainWindow.dialogs();
    auto *details = dialogs.add(QStringLiteral("TWODetailDlg"), new TWODetailDlg(&mainWindow));
    auto *work = dialogs.add(QStringLiteral("TWOdlg"), new TWOdlg(&mainWindow));
    work->setDetails(details);
    // The selector has to be registered before this runs; a dialog of another type under that name
    // would give null.
    work->setSelector(qobject_cast<TFLselectDlg *>(dialogs.dialog(QStringLiteral("TFLselectDlg"))));
    // A machine or part scanned in the main window: the register on its work orders.
    MainWindowScan::of(mainWindow)->setAssetOpener([&mainWindow, work](const QString &fullCode) {
        // The asset is handed over before the register is opened, so that the opening can use it.
        work->showAssetAtOpening(fullCode);
        mainWindow.openDialog(QStringLiteral("TWOdlg"));
    });
}
