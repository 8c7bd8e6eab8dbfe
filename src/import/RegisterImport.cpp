/*
 * Makes the import dialog known to the main window and gives it an entry in the "Strumenti" area.
 */
#include "app/AreaRegistration.h"

#include "ImportDlg.h"

#include "app/DialogRegistry.h"
#include "app/TMAINdlg.h"

void registerImportDialogs(TMAINdlg &mainWindow)
{
    mainWindow.dialogs().add(QStringLiteral("ImportDlg"), new ImportDlg(&mainWindow));
    mainWindow.addAreaEntry(QStringLiteral("Strumenti"), QStringLiteral("Importa…"), QStringLiteral("ImportDlg"), true);
}
