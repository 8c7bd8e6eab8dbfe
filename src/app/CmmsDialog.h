#pragma once

#include "LongWork.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSize>
#include <functional>

// The common shape of every dialog: created once at start-up, kept for the whole run, and
// shown by Execute, which prepares the dialog (re-opens the record sets it shows) and then runs
// it modally. Tests call prepare() and show() to drive a dialog without a blocking loop.
class CmmsDialog : public QDialog {
    Q_OBJECT
public:
    explicit CmmsDialog(QWidget *parent = nullptr) : QDialog(parent) {}

    // Re-opens the record sets the dialog shows; false when a database error stopped it (the
    // error has been shown).
    virtual bool prepare() { return true; }
    // Shows the dialog modally; true when it closed with OK.
    virtual bool Execute()
    {
        if (!prepareLong([this] { return prepare(); }))
            return false;
        return exec() == QDialog::Accepted;
    }
    // Runs the dialog modally; as it closes, the window it was opened from (a register, a
    // board) gets the keyboard back, so that the user goes on where the window was opened.
    int exec() override
    {
        QPointer<QWidget> opener = QApplication::activeWindow();
        const int result = QDialog::exec();
        if (opener && opener != this && opener->isVisible())
            opener->activateWindow();
        return result;
    }
    // False for the dialogs that only read: the main window neither commits nor rolls back
    // after them.
    virtual bool commitsAfterwards() const { return true; }

    // The room a window has on a laptop's 1366 x 768 screen, less the desktop's panel and the
    // window's frame and title bar: no window opens larger, and each can be made smaller still.
    static QSize laptopArea() { return QSize(1366 - 16, 768 - 48 - 40); }

protected:
    // Runs a preparation as Execute does: as long work (LongWork), so a long read shows the
    // wait cursor, then a progress window with "Annulla"; stopped, the window does not open.
    bool prepareLong(const std::function<bool()> &prepare)
    {
        LongWork work(this);
        return prepare() && !work.cancelled();
    }
};
