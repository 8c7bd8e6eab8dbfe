#include "app/AreaRegistration.h"
#include "app/TMAINdlg.h"

void registerLabelDialogs(TMAINdlg &mainWindow)
{
    Q_UNUSED(mainWindow);
}
