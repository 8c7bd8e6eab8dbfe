/*
 * Stores a dialog's pointer under its name; an object name already set is kept.
 */
#include "DialogRegistry.h"

#include "CmmsDialog.h"

void DialogRegistry::insert(const QString &name, CmmsDialog *dialog)
{
    Q_ASSERT(dialog);
    Q_ASSERT(!m_dialogs.contains(name));
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(name);
    m_dialogs.insert(name, dialog);
}
