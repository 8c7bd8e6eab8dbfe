#pragma once

// Driving dialogs as a user does: typing into bound fields, pressing navigator buttons and
// dialog buttons, reading the focused widget. Header-only; for tests that link cmms_app.

#include "app/BoundFields.h"
#include "app/Navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTest>
#include <QToolButton>
#include <QWidget>

namespace GuiTest {

// Shows a dialog (or any window) and waits until it is the active window, so focus works as
// on screen.
inline bool showActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// The bound field of `field` (of `set` when given) under `root`, as its widget type.
template <class W = QWidget>
W *field(QWidget *root, const QString &field, RecordSet *set = nullptr)
{
    BoundField *bound = BoundField::find(root, field, set);
    return bound ? dynamic_cast<W *>(bound->widget()) : nullptr;
}

// Puts the focus on the widget and types the text key by key.
inline void type(QWidget *widget, const QString &text)
{
    widget->setFocus();
    QTest::keyClicks(widget, text);
}

// Selects everything in the field, deletes it with the keyboard, then types the text.
inline void retype(QWidget *widget, const QString &text)
{
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Delete);
    if (!text.isEmpty())
        QTest::keyClicks(widget, text);
}

// Presses a navigator button with the mouse; true when the button was enabled.
inline bool press(Navigator *navigator, Navigator::Button button)
{
    QToolButton *b = navigator->button(button);
    const bool enabled = b->isEnabled() && b->isVisible();
    QTest::mouseClick(b, Qt::LeftButton);
    return enabled;
}

// Clicks a check box or radio button on its indicator, as a user does.
inline void toggle(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

// The first navigator under `root` (of `set` when given).
inline Navigator *navigator(QWidget *root, RecordSet *set = nullptr)
{
    const auto all = root->findChildren<Navigator *>();
    for (Navigator *n : all)
        if (!set || n->recordSet() == set)
            return n;
    return nullptr;
}

// Clicks the button under `root` whose text is `text` ("OK", "Cancella"); false when there is
// none or it is disabled.
inline bool clickButton(QWidget *root, const QString &text)
{
    const auto buttons = root->findChildren<QAbstractButton *>();
    for (QAbstractButton *b : buttons) {
        if (b->text() == text && b->isVisible()) {
            if (!b->isEnabled())
                return false;
            QTest::mouseClick(b, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

// The widget that has the focus in the window of `widget`.
inline QWidget *focused(QWidget *widget)
{
    return widget->window()->focusWidget();
}

// Saves a picture of the widget as <name>.png in the folder named by CMMS_GRAB, when set.
inline void grabIfAsked(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("CMMS_GRAB");
    if (!folder.isEmpty())
        widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace GuiTest
