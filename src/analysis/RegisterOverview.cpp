#include "app/AreaRegistration.h"

#include "app/DialogRegistry.h"
#include "app/TMAINdlg.h"

void registerOverviewDialogs(TMAINdlg &mainWindow)
{
    Q_UNUSED(mainWindow);
}
