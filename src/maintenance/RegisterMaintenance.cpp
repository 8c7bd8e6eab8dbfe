/*
 * Registers the preventive maintenance dialogs with the main window and adds their menu entries.
 * Dialogs are created first because some need a pointer to another, and the menu entries then
 * refer to them by registry name, so each name must match its registration exactly.
 */
#include "app/AreaRegistration.h"

#include "TPMCostDlg.h"
#include "TPMDueDlg.h"
#include "TPMExecDlg.h"
#include "TPMHistoryDlg.h"
#include "TPMPlanDlg.h"
#include "TPMReadingDlg.h"

#include "app/DialogRegistry.h"
#include "app/TMAINdlg.h"
#include "assets/TFLselectDlg.h"

void registerMaintenanceDialogs(TMAINdlg &mainWindow)
{
    DialogRegistry &registry = mainWindow.dialogs();
    // The asset selector is taken from the registry, not made here, and is shared by the plan and
    // history dialogs.
    auto *selector = registry.get<TFLselectDlg>(QStringLiteral("TFLselectDlg"));
    registry.add(QStringLiteral("TPMPlanDlg"), new TPMPlanDlg(selector, &mainWindow));
    registry.add(QStringLiteral("TPMReadingDlg"), new TPMReadingDlg(&mainWindow));
    // Must come before TPMDueDlg, whose constructor takes this pointer. It gets no menu entry of
    // its own below.
    auto *execution = registry.add(QStringLiteral("TPMExecDlg"), new TPMExecDlg(&mainWindow));
    registry.add(QStringLiteral("TPMDueDlg"), new TPMDueDlg(execution, &mainWindow));
    registry.add(QStringLiteral("TPMHistoryDlg"), new TPMHistoryDlg(selector, &mainWindow));
    registry.add(QStringLiteral("TPMCostDlg"), new TPMCostDlg(&mainWindow));

    const QString menu = QStringLiteral("Manutenzione");
    mainWindow.addAreaEntry(menu, QStringLiteral("Scadenzario..."), QStringLiteral("TPMDueDlg"), false);
    mainWindow.addAreaEntry(menu, QStringLiteral("Letture contaore..."), QStringLiteral("TPMReadingDlg"), false);
    mainWindow.addAreaEntry(menu, QStringLiteral("Storico macchina o parte..."), QStringLiteral("TPMHistoryDlg"), false);
    mainWindow.addAreaEntry(menu, QStringLiteral("Costi manutenzione preventiva..."), QStringLiteral("TPMCostDlg"), false);
    mainWindow.addAreaEntry(menu, QStringLiteral("Piani di manutenzione..."), QStringLiteral("TPMPlanDlg"), true);
}
