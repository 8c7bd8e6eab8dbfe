#include "app/AreaRegistration.h"
#include "app/TMAINdlg.h"

void registerAttachmentDialogs(TMAINdlg &mainWindow)
{
    Q_UNUSED(mainWindow);
}
