#include "app/AreaRegistration.h"
#include "app/DialogRegistry.h"
#include "app/TMAINdlg.h"

#include "labels/LabelDlg.h"
#include "labels/MainWindowScan.h"

void registerLabelDialogs(TMAINdlg &mainWindow)
{
    // "Stampa etichette" of the location editor, the failed-part selector and the catalogue.
    LabelDlg::setShared(mainWindow.dialogs().add(QStringLiteral("LabelDlg"), new LabelDlg(&mainWindow)));
    // Codes scanned in the main window; the register and the catalogue said how they open.
    MainWindowScan::of(mainWindow);
}
