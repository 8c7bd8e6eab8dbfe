#include "app/AreaRegistration.h"
#include "app/TMAINdlg.h"

void registerChangeLogDialogs(TMAINdlg &mainWindow)
{
    Q_UNUSED(mainWindow);
}
