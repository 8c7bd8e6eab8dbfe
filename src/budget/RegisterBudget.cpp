#include "app/AreaRegistration.h"

#include "TBudgetDlg.h"
#include "TEXTRAcostDlg.h"

#include "app/DialogRegistry.h"
#include "app/TMAINdlg.h"

#include <QAction>

void registerBudgetDialogs(TMAINdlg &mainWindow)
{
    auto *extraCosts = mainWindow.dialogs().add(QStringLiteral("TEXTRAcostDlg"), new TEXTRAcostDlg(&mainWindow));
    auto *budget = mainWindow.dialogs().add(QStringLiteral("TBudgetDlg"), new TBudgetDlg(extraCosts, &mainWindow));
    // The summary belongs to the user who opened it: logging out closes it, so that nobody
    // after that uses it (and its "Spese extra") without the permission to open it.
    QObject::connect(mainWindow.Logout1, &QAction::triggered, budget, &QWidget::close);
}
