#include "app/AreaRegistration.h"

#include "app/TMAINdlg.h"

void registerImportDialogs(TMAINdlg &mainWindow)
{
    Q_UNUSED(mainWindow);
}
