/*
 * Filters the application's events and turns the page keys into moves of one tab widget. A
 * matching key becomes a step of +1 or -1, the step finds the next enabled page, and focusPage()
 * then puts the focus inside it. The filter is a child of the tab widget and goes away with it.
 */
#include "PageKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTabWidget>

PageKeys *PageKeys::install(QTabWidget *tabs, FocusOf focusOf)
{
    return new PageKeys(tabs, std::move(focusOf));
}

PageKeys::PageKeys(QTabWidget *tabs, FocusOf focusOf) : QObject(tabs), m_tabs(tabs), m_focusOf(std::move(focusOf))
{
    // Before the focused widget sees the keys: a list would take Ctrl+PgGiù as its own.
    qApp->installEventFilter(this);
}

QWidget *PageKeys::focusOf(int page) const
{
    if (m_focusOf)
        if (QWidget *w = m_focusOf(page))
            return w;
    QWidget *pageWidget = m_tabs->widget(page);
    if (!pageWidget)
        return nullptr;
    // The focus chain is a ring through the whole window, so the walk ends when it comes back to
    // the page itself.
    for (QWidget *w = pageWidget->nextInFocusChain(); w && w != pageWidget; w = w->nextInFocusChain())
        if (pageWidget->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled())
            return w;
    return pageWidget;
}

void PageKeys::focusPage()
{
    if (!m_tabs)
        return;
    if (QWidget *w = focusOf(m_tabs->currentIndex()))
        w->setFocus(Qt::TabFocusReason);
}

bool PageKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    if (!m_tabs || !m_tabs->isVisible() || m_tabs->count() < 2)
        return false;
    // Once, as the key reaches the focused widget of the tabs' window.
    QWidget *focus = QApplication::focusWidget();
    if (watched != focus || !focus || focus->window() != m_tabs->window())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Without the keypad flag, PgUp and PgDown of the numeric keypad match too.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    int step = 0;
    if (mods == Qt::ControlModifier && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_PageDown))
        step = 1;
    else if (mods == Qt::ControlModifier && key->key() == Qt::Key_PageUp)
        step = -1;
    else if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && (key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Tab))
        step = -1;
    if (step == 0)
        return false;
    event->accept();
    // Accepting the override makes Qt send the key on as a key press, and the page turns there;
    // turning it here as well would move two pages.
    if (event->type() == QEvent::ShortcutOverride)
        return true;
    const int count = m_tabs->count();
    int page = m_tabs->currentIndex();
    for (int i = 0; i < count; ++i) {
        // Adding count keeps the remainder from going negative: from page 0 of 3 with step -1, (0
        // - 1 + 3) % 3 is 2.
        page = (page + step + count) % count;
        if (m_tabs->isTabEnabled(page))
            break;
    }
    m_tabs->setCurrentIndex(page);
    focusPage();
    return true;
}
