#include "CellKeys.h"

#include <QAbstractItemView>
#include <QChildEvent>
#include <QKeyEvent>

namespace {

bool isInvio(const QKeyEvent *key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

CellKeys *CellKeys::install(QAbstractItemView *view, Check check)
{
    return new CellKeys(view, std::move(check));
}

CellKeys::CellKeys(QAbstractItemView *view, Check check) : QObject(view), m_view(view), m_check(std::move(check))
{
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    for (QObject *child : view->viewport()->children())
        watch(child);
}

void CellKeys::watch(QObject *object)
{
    if (!object->isWidgetType())
        return;
    object->installEventFilter(this);
    for (QObject *child : object->children())
        watch(child);
}

bool CellKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ChildAdded) {
        // A field put in a cell (a cell widget lives on the viewport), or a part of one.
        if (watched != m_view)
            watch(static_cast<QChildEvent *>(event)->child());
        return false;
    }
    if (event->type() != QEvent::KeyPress || !isInvio(static_cast<QKeyEvent *>(event)))
        return false;
    if (watched == m_view) {
        if (m_view->currentIndex().isValid())
            emit m_view->activated(m_view->currentIndex());
        return true;
    }
    if (watched == m_view->viewport())
        return false;   // the key went up from a field, which has had its say
    auto *field = static_cast<QWidget *>(watched);
    if (field->window() != m_view->window())
        return false;   // a box's open list: Invio picks from it
    if (m_check && !m_check(field))
        return true;
    moveOn(field);
    return true;
}

void CellKeys::moveOn(QWidget *field)
{
    // Where Tab goes: the next widget of the window that takes the focus by Tab.
    QWidget *window = field->window();
    for (QWidget *w = field->nextInFocusChain(); w && w != field; w = w->nextInFocusChain()) {
        if (w->window() == window && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()
            && !field->isAncestorOf(w)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}
