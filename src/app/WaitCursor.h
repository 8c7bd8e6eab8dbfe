#pragma once

#include <QCursor>
#include <QGuiApplication>

// The wait cursor, for as long as an object of it lives: around work that may take longer than a
// blink (reading lists, computing figures). Nested ones keep one wait cursor; a message box shown
// meanwhile has the usual arrow (Messages sees to it).
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};
