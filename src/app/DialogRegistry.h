#pragma once

#include "CmmsDialog.h"

#include <QMap>
#include <QString>
#include <QStringList>

// The dialogs created at start-up, by class name ("TOPEdlg", "TWOdlg", ...). The main window
// opens its tiles and menu entries through it; a name nobody registered opens nothing. The
// registry does not own the dialogs: they are children of the main window.
class DialogRegistry {
public:
    // Registers a dialog under its class name and names the Qt object after it. Returns the
    // dialog, so that a dialog can be handed on to another one as it is registered.
    template <typename T>
    T *add(const QString &name, T *dialog)
    {
        insert(name, dialog);
        return dialog;
    }
    CmmsDialog *dialog(const QString &name) const { return m_dialogs.value(name); }
    template <typename T>
    T *get(const QString &name) const { return qobject_cast<T *>(dialog(name)); }
    bool contains(const QString &name) const { return m_dialogs.contains(name); }
    QStringList names() const { return m_dialogs.keys(); }

private:
    void insert(const QString &name, CmmsDialog *dialog);

    QMap<QString, CmmsDialog *> m_dialogs;
};
