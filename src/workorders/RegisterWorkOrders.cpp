/*
 * Creates the two work-order dialogs under the main window, registers them by name and links them;
 * qobject_cast hands over null if "TFLselectDlg" names a dialog of another class.
 */
#include "app/AreaRegistration.h"

#include "TWODetailDlg.h"
#include "TWOdlg.h"

#include "app/DialogRegistry.h"
#include "app/TMAINdlg.h"
#include "assets/TFLselectDlg.h"

void registerWorkOrderDialogs(TMAINdlg &mainWindow)
{
    DialogRegistry &dialogs = mainWindow.dialogs();
    auto *details = dialogs.add(QStringLiteral("TWODetailDlg"), new TWODetailDlg(&mainWindow));
    auto *work = dialogs.add(QStringLiteral("TWOdlg"), new TWOdlg(&mainWindow));
    work->setDetails(details);
    work->setSelector(qobject_cast<TFLselectDlg *>(dialogs.dialog(QStringLiteral("TFLselectDlg"))));
}
