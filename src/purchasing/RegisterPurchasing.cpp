/*
 * Creates the reorder dialog as a child of the main window and adds its "Strumenti" entry under
 * the same key.
 */
#include "app/AreaRegistration.h"

#include "ReorderDlg.h"

#include "app/DialogRegistry.h"
#include "app/TMAINdlg.h"

void registerPurchasingDialogs(TMAINdlg &mainWindow)
{
    mainWindow.dialogs().add(QStringLiteral("ReorderDlg"), new ReorderDlg(&mainWindow));
    mainWindow.addAreaEntry(QStringLiteral("Strumenti"), QStringLiteral("Ricambi da riordinare…"),
                            QStringLiteral("ReorderDlg"), false);
}
