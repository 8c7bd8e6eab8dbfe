/*
 * Applies the configured attachment size limit and registers the attachments dialog with the main
 * window.
 */
#include "app/AreaRegistration.h"

#include "Attachments.h"
#include "AttachmentsDlg.h"

#include "app/DialogRegistry.h"
#include "app/TMAINdlg.h"
#include "data/Settings.h"

void registerAttachmentDialogs(TMAINdlg &mainWindow)
{
    // Widened before multiplying: 2048 MB is 2147483648 bytes, one more than a 32-bit int holds.
    Attachments::setSizeLimit(qint64(Settings::attachmentLimitMb()) * 1024 * 1024);
    mainWindow.dialogs().add(QStringLiteral("AttachmentsDlg"), new AttachmentsDlg(&mainWindow));
}
