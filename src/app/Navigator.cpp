/*
 * A bar of ten buttons drives one record set. The record set's signals lead to updateButtons(),
 * which works out which buttons can be pressed and which single one Tab reaches. A mouse click, a
 * navigator key caught for the whole application and Enter on a focused button all end in click(),
 * which asks the fields, the dialog's rule and the user before perform() touches the record set.
 * Button values serve as indexes into the arrays here, and loops run from First to Refresh, so
 * their order matters.
 */
#include "Navigator.h"

#include "BoundFields.h"
#include "LongWork.h"
#include "WaitCursor.h"
#include "Messages.h"
#include "RecordGrid.h"
#include "data/RecordSet.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <cmath>
#include <optional>

namespace {

// The glyphs of the buttons, drawn on a 16 x 16 grid.
QIcon glyph(Navigator::Button button, qreal ratio)
{
    const int size = 16;
    // The pixmap is sized in device pixels but painted in units of the grid: at a ratio of 2 it
    // has 32 x 32 pixels, and the coordinates below still run from 0 to 16.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x20, 0x20, 0x20);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    auto triangle = [&p](QPointF a, QPointF b, QPointF c) { p.drawPolygon(QPolygonF({a, b, c})); };
    switch (button) {
    case Navigator::First:
        p.drawRect(QRectF(3, 3, 2, 10));
        triangle({12, 3}, {12, 13}, {6, 8});
        break;
    case Navigator::Prior:
        triangle({11, 3}, {11, 13}, {5, 8});
        break;
    case Navigator::Next:
        triangle({5, 3}, {5, 13}, {11, 8});
        break;
    case Navigator::Last:
        triangle({4, 3}, {4, 13}, {10, 8});
        p.drawRect(QRectF(11, 3, 2, 10));
        break;
    case Navigator::Insert:
        p.drawRect(QRectF(7, 3, 2, 10));
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case Navigator::Delete:
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case Navigator::Edit:
        triangle({3, 11}, {13, 11}, {8, 4});
        break;
    case Navigator::Post: {
        QPen pen(QColor(0x10, 0x80, 0x10), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
        break;
    }
    case Navigator::Cancel: {
        QPen pen(QColor(0xb0, 0x10, 0x10), 2.2, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    }
    case Navigator::Refresh: {
        QPen pen(ink, 1.8, Qt::SolidLine, Qt::FlatCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QRectF circle(3, 3, 10, 10);
        // Angles are in sixteenths of a degree, counterclockwise from three o'clock. The arc
        // starts at 100 degrees and spans 280, so it ends at 380, that is 20, and leaves a gap of
        // 80 degrees at the upper right.
        p.drawArc(circle, 100 * 16, 280 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // arrowhead at the open end of the arc (100 degrees), pointing along it
        const double a = 100.0 * M_PI / 180.0;
        // The sine is subtracted because y grows downwards: with centre 8 and radius 5 the point
        // is about (7.1, 3.1), where the arc starts.
        const QPointF tip(8 + 5 * std::cos(a), 8 - 5 * std::sin(a));
        triangle(tip + QPointF(3.5, 0), tip + QPointF(-1, -3), tip + QPointF(-1, 3));
        break;
    }
    }
    p.end();
    return QIcon(pixmap);
}

// Indexed by Button, so the order must follow the enum. The names end up in the object names, such
// as "navFirst".
const char *const buttonNames[] = {"First", "Prior", "Next", "Last", "Insert",
                                   "Delete", "Edit", "Post", "Cancel", "Refresh"};

// The navigator keys, for every window of the program: a key is given to the navigator in
// charge of the focused widget before that widget sees it, but only when the button it presses
// is shown and enabled; otherwise the key goes its usual way.
class NavigatorKeys : public QObject {
public:
    using QObject::QObject;

    static void install()
    {
        static NavigatorKeys *keys = nullptr;
        // One filter serves all the bars, since with one for each bar a key could be handled
        // several times. The application owns it as its parent.
        if (!keys && qApp) {
            keys = new NavigatorKeys(qApp);
            qApp->installEventFilter(keys);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt offers a key as ShortcutOverride before it looks for shortcuts. Accepting that event
        // makes the key arrive as a plain KeyPress instead of setting off a shortcut, so both
        // events go through the same checks, but only KeyPress clicks.
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return false;
        // Only the first delivery, to the focused widget (or to a window without one): a key
        // that went on to the parents has been refused already.
        QWidget *focus = QApplication::focusWidget();
        if (focus ? widget != focus : !widget->isWindow())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const int which = Navigator::buttonForKey(key->key(), key->modifiers());
        if (which < 0)
            return false;
        Navigator *navigator = Navigator::forKeys(widget->window(), widget);
        if (!navigator)
            return false;
        QToolButton *button = navigator->button(Navigator::Button(which));
        // Esc while nothing is being edited finds Cancel disabled, so it goes on and can still
        // close a dialog.
        if (!button->isEnabled() || button->isHidden())
            return false;
        event->accept();
        // A held key repeats moves only.
        if (event->type() == QEvent::KeyPress && (!key->isAutoRepeat() || which <= Navigator::Last))
            navigator->click(Navigator::Button(which));
        // The key is consumed even when click() refuses or a repeat is ignored: holding Ctrl+Canc
        // deletes one row, and while Delete stays enabled the repeats do not reach the field.
        return true;
    }
};

} // namespace

Navigator::Navigator(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("navigator"));
    setAccessibleName(QStringLiteral("Barra di navigazione"));
    NavigatorKeys::install();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const qreal ratio = devicePixelRatioF();
    for (int b = First; b <= Refresh; ++b) {
        auto *button = new QToolButton(this);
        const auto which = Button(b);
        button->setObjectName(QStringLiteral("nav") + QLatin1String(buttonNames[b]));
        button->setAccessibleName(accessibleNameOf(which));
        const QString keys = keyText(which);
        button->setToolTip(keys.isEmpty() ? hint(which) : hint(which) + QStringLiteral(" (") + keys + QLatin1Char(')'));
        button->setAccessibleDescription(button->toolTip());
        button->setIcon(glyph(which, ratio));
        button->setIconSize(QSize(16, 16));
        button->setFixedSize(26, 24);
        // Reached by Tab only (one button of the bar at a time): a click leaves the focus in the
        // field being typed.
        button->setFocusPolicy(Qt::NoFocus);
        // Nothing can be pressed until updateButtons() finds an active record set.
        button->setEnabled(false);
        // Brings the button's key presses to eventFilter() below, for the arrows and Enter.
        button->installEventFilter(this);
        connect(button, &QToolButton::clicked, this, [this, which] { click(which); });
        row->addWidget(button);
        m_buttons[b] = button;
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

Navigator::Navigator(RecordSet *set, QWidget *parent) : Navigator(parent)
{
    setRecordSet(set);
}

void Navigator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Done at each show, since the grid may not exist yet when the bar is built. A record set
    // given while the bar is on screen is placed at the next show.
    placeInTabOrder();
}

void Navigator::placeInTabOrder()
{
    // With the list it drives: right after the grid of the same record set (the one that takes
    // the focus, where a window shows the record set twice), whatever order the window gave its
    // fields, so that Tab never reaches the bar between two fields of a form.
    QWidget *win = window();
    if (!m_set || !win)
        return;
    RecordGrid *grid = nullptr;
    const auto grids = win->findChildren<RecordGrid *>();
    for (RecordGrid *g : grids) {
        // A grid that takes no focus is kept only until another of the same record set turns up;
        // one that takes the focus is never replaced.
        if (g->recordSet() == m_set && g->window() == win && (!grid || grid->focusPolicy() == Qt::NoFocus))
            grid = g;
    }
    if (!grid || grid->focusPolicy() == Qt::NoFocus)
        return;
    // setTabOrder() leaves widgets that take no focus where they are: the buttons take it for
    // the moment of the move.
    Qt::FocusPolicy policies[Refresh + 1];
    for (int b = First; b <= Refresh; ++b) {
        policies[b] = m_buttons[b]->focusPolicy();
        m_buttons[b]->setFocusPolicy(Qt::TabFocus);
    }
    QWidget *previous = grid;
    // Chains the grid to the first button, and each button to the one after it.
    for (QToolButton *button : m_buttons) {
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
    for (int b = First; b <= Refresh; ++b)
        m_buttons[b]->setFocusPolicy(policies[b]);
}

QString Navigator::hint(Button button)
{
    switch (button) {
    case First: return QStringLiteral("Primo record");
    case Prior: return QStringLiteral("Record precedente");
    case Next: return QStringLiteral("Record successivo");
    case Last: return QStringLiteral("Ultimo record");
    case Insert: return QStringLiteral("Inserisci record");
    case Delete: return QStringLiteral("Elimina record");
    case Edit: return QStringLiteral("Modifica record");
    case Post: return QStringLiteral("Conferma modifiche");
    case Cancel: return QStringLiteral("Annulla modifiche");
    case Refresh: return QStringLiteral("Aggiorna dati");
    }
    return QString();
}

QString Navigator::accessibleNameOf(Button button)
{
    switch (button) {
    case First: return QStringLiteral("Primo");
    case Prior: return QStringLiteral("Precedente");
    case Next: return QStringLiteral("Successivo");
    case Last: return QStringLiteral("Ultimo");
    case Insert: return QStringLiteral("Inserisci");
    case Delete: return QStringLiteral("Elimina");
    case Edit: return QStringLiteral("Modifica");
    case Post: return QStringLiteral("Conferma");
    case Cancel: return QStringLiteral("Annulla");
    case Refresh: return QStringLiteral("Aggiorna");
    }
    return QString();
}

// These texts appear in the tooltips, as in "Primo record (Ctrl+Home)". They are separate from the
// keys that buttonForKey() accepts, so a change to one must be made in the other too.
QString Navigator::keyText(Button button)
{
    switch (button) {
    case First: return QStringLiteral("Ctrl+Home");
    case Prior: return QStringLiteral("Ctrl+Freccia su");
    case Next: return QStringLiteral("Ctrl+Freccia giù");
    case Last: return QStringLiteral("Ctrl+Fine");
    case Insert: return QStringLiteral("Ins");
    case Delete: return QStringLiteral("Ctrl+Canc");
    case Edit: return QStringLiteral("F2");
    case Post: return QStringLiteral("Ctrl+Invio");
    case Cancel: return QStringLiteral("Esc");
    case Refresh: return QStringLiteral("F5");
    }
    return QString();
}

int Navigator::buttonForKey(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad's own keys (Ins, Canc, Invio with Num Lock off) count as the main ones.
    const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier) {
        switch (key) {
        case Qt::Key_Insert: return Insert;
        case Qt::Key_F2: return Edit;
        case Qt::Key_Escape: return Cancel;
        case Qt::Key_F5: return Refresh;
        default: return -1;
        }
    }
    // Modifiers must match exactly: Ctrl+Shift+Home gives -1, so a text field can still use it to
    // select.
    if (mods == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_Home: return First;
        case Qt::Key_Up: return Prior;
        case Qt::Key_Down: return Next;
        case Qt::Key_End: return Last;
        case Qt::Key_Delete: return Delete;
        case Qt::Key_Return:
        case Qt::Key_Enter: return Post;
        default: return -1;
        }
    }
    return -1;
}

// Tries in turn the bar that holds the focus, a bar on the record set of the focused widget, a bar
// whose record set is being edited, and the only bar shown. With several bars and none of these
// clues the answer is nullptr, and the key is left alone rather than sent to a bar picked at
// random.
Navigator *Navigator::forKeys(QWidget *window, QWidget *focus)
{
    if (!window)
        return nullptr;
    QList<Navigator *> shown;
    const auto all = window->findChildren<Navigator *>();
    for (Navigator *n : all)
        if (n->window() == window && n->recordSet() && n->isVisible() && n->isEnabled())
            shown << n;
    if (shown.isEmpty())
        return nullptr;
    // The record set of the focused widget: its grid, a bound field, or the bar itself.
    RecordSet *set = nullptr;
    for (QWidget *w = focus; w && !set; w = w->parentWidget()) {
        // Focus inside a bar settles the question: if that bar cannot take keys, no other bar gets
        // them in its place.
        if (auto *n = qobject_cast<Navigator *>(w))
            return shown.contains(n) ? n : nullptr;
        if (auto *bound = dynamic_cast<BoundField *>(w))
            set = bound->recordSet();
        else if (auto *grid = qobject_cast<RecordGrid *>(w))
            set = grid->recordSet();
        // The parent of a dialog is the window that opened it, so walking further could pick up a
        // record set of that other window.
        if (w == window)
            break;
    }
    if (set)
        for (Navigator *n : std::as_const(shown))
            if (n->recordSet() == set)
                return n;
    // Also reached when the focused record set has no bar shown. With two bars and the focus on a
    // plain button, Esc thus cancels the edit in progress.
    for (Navigator *n : std::as_const(shown))
        if (n->recordSet()->isEditing())
            return n;
    return shown.size() == 1 ? shown.first() : nullptr;
}

void Navigator::setRecordSet(RecordSet *set)
{
    // The previous record set's signals must stop first, or its changes would go on refreshing a
    // bar that now shows another. With a null set the final updateButtons() disables every button.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_set = set;
    if (set) {
        m_connections << connect(set, &RecordSet::stateChanged, this, &Navigator::updateButtons);
        m_connections << connect(set, &RecordSet::currentChanged, this, &Navigator::updateButtons);
        m_connections << connect(set, &RecordSet::rowsReset, this, &Navigator::updateButtons);
        m_connections << connect(set, &RecordSet::rowInserted, this, &Navigator::updateButtons);
        m_connections << connect(set, &RecordSet::rowRemoved, this, &Navigator::updateButtons);
        m_connections << connect(set, &RecordSet::countChanged, this, &Navigator::updateButtons);
    }
    updateButtons();
}

Navigator::Buttons Navigator::allButtons()
{
    return {First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh};
}

// When only these are shown, the four moves are hidden, and NavigatorKeys then lets Ctrl+Home,
// Ctrl+End and Ctrl with the up and down arrows pass to the focused widget.
Navigator::Buttons Navigator::editButtons()
{
    return {Insert, Delete, Edit, Post, Cancel, Refresh};
}

void Navigator::setVisibleButtons(const Buttons &buttons)
{
    for (int b = First; b <= Refresh; ++b)
        m_buttons[b]->setVisible(buttons.contains(Button(b)));
    // The button that Tab reached may just have been hidden, so the tab stop is worked out again.
    updateButtons();
}

Navigator::Buttons Navigator::visibleButtons() const
{
    Buttons shown;
    for (int b = First; b <= Refresh; ++b)
        if (!m_buttons[b]->isHidden())
            shown << Button(b);
    return shown;
}

void Navigator::updateButtons()
{
    const bool active = m_set && m_set->isActive();
    const bool editing = active && m_set->isEditing();
    const bool browsing = active && !editing;
    const bool editable = active && m_set->isEditable();
    const bool hasRows = active && !m_set->isEmpty();
    const int recNo = active ? m_set->recNo() : 0;
    const int count = active ? m_set->recordCount() : 0;
    // Records count from 1: on record 1 of 3 only Next and Last work, on 3 of 3 only First and
    // Prior. During an edit all four are off, so the row must be posted or cancelled before
    // leaving it. Insert also works on an empty set, while Delete and Edit need a row.
    const bool back = browsing && recNo > 1;
    const bool forward = browsing && recNo < count;
    bool enabled[Refresh + 1];
    enabled[First] = back;
    enabled[Prior] = back;
    enabled[Next] = forward;
    enabled[Last] = forward;
    enabled[Insert] = browsing && editable;
    enabled[Delete] = browsing && editable && hasRows;
    enabled[Edit] = browsing && editable && hasRows;
    enabled[Post] = editing;
    enabled[Cancel] = editing;
    enabled[Refresh] = browsing;

    // The one tab stop of the bar: the same button while it can be pressed, else the nearest
    // one that can. A button losing the focus by being disabled hands it to the new stop.
    auto pressable = [&](int b) { return b >= First && b <= Refresh && enabled[b] && !m_buttons[b]->isHidden(); };
    int stop = -1;
    const int from = qMax(0, m_tabStop);
    // Searches outwards from the old stop, trying the right side before the left. If the stop is
    // Last and the last row of an editable set is reached, Next and Last go off and the stop moves
    // to Insert. When no button can be pressed, m_tabStop keeps its value for the next time.
    for (int d = 0; d <= Refresh && stop < 0; ++d) {
        if (pressable(from + d))
            stop = from + d;
        else if (pressable(from - d))
            stop = from - d;
    }
    if (stop >= 0)
        m_tabStop = stop;
    int focused = -1;
    for (int b = First; b <= Refresh; ++b) {
        m_buttons[b]->setFocusPolicy(b == m_tabStop ? Qt::TabFocus : Qt::NoFocus);
        if (m_buttons[b]->hasFocus())
            focused = b;
    }
    if (focused >= 0 && !pressable(focused) && stop >= 0)
        m_buttons[stop]->setFocus(Qt::OtherFocusReason);
    for (int b = First; b <= Refresh; ++b)
        m_buttons[b]->setEnabled(enabled[b]);
}

// Reads the state the buttons have now, while pressable() in updateButtons() works from the state
// about to be given to them.
bool Navigator::usable(int button) const
{
    return button >= First && button <= Refresh && m_buttons[button]->isEnabled() && !m_buttons[button]->isHidden();
}

void Navigator::moveFocus(int step)
{
    int at = -1;
    for (int b = First; b <= Refresh; ++b)
        if (m_buttons[b]->hasFocus())
            at = b;
    if (at < 0)
        return;
    // Skips what cannot be pressed and does not wrap round at the ends. On a read-only set, Right
    // from Last passes over Insert to Cancel and lands on Refresh.
    for (int b = at + step; b >= First && b <= Refresh; b += step) {
        if (usable(b)) {
            // Remembered as the new stop, so Tab comes back to this button and updateButtons()
            // starts its search here.
            m_tabStop = b;
            for (int o = First; o <= Refresh; ++o)
                m_buttons[o]->setFocusPolicy(o == b ? Qt::TabFocus : Qt::NoFocus);
            m_buttons[b]->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

bool Navigator::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    int pressed = -1;
    for (int b = First; b <= Refresh; ++b)
        if (watched == m_buttons[b])
            pressed = b;
    if (pressed < 0)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    // Keys with modifiers are left to the usual handling; the navigator's own Ctrl keys were
    // already looked at by NavigatorKeys, as the application's filters run before those of a
    // widget.
    if (mods != Qt::NoModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Left:
        moveFocus(-1);
        // Consumed even at the end of the bar, or the button's own handling of arrows would move
        // the focus out of it.
        return true;
    case Qt::Key_Right:
        moveFocus(1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // pressed here, never the dialog's default button
        click(Button(pressed));
        return true;
    default:
        return false;
    }
}

bool Navigator::click(Button button)
{
    // Checked here again because not every caller has tested the button. m_busy refuses a second
    // action while one is under way, which can happen because a message box runs its own event
    // loop.
    if (!m_set || m_busy || !m_buttons[button]->isEnabled())
        return false;
    m_busy = true;
    bool done = false;
    QWidget *parent = window();
    // Moving and reading again may read long lists (and the lists that follow them): long work,
    // which the user can stop. Writing is never stopped half way: the wait cursor only.
    std::optional<LongWork> reading;
    // Both are declared outside the try block, so the long work is still alive in the catch below,
    // where Messages::error() asks LongWork::cancelling() whether to stay silent. They also last
    // through the actionDone signal.
    std::optional<WaitCursor> writing;
    if (button == First || button == Prior || button == Next || button == Last || button == Refresh)
        reading.emplace(parent);
    else
        writing.emplace();
    try {
        // The order matters: what was typed in the fields goes into the record set before the
        // dialog's rule looks at it, and the user is asked about a deletion only once the rule has
        // allowed it. The first refusal leaves done false.
        if (button == Post && !BoundField::commitAll(parent, m_set)) {
            // refused with the field's message
        } else if (m_beforeAction && !m_beforeAction(button)) {
            // refused by the dialog's rule
        } else if (button == Delete && m_confirmDelete
                   && !Messages::confirm(QStringLiteral("Delete record?"), parent)) {
            // not confirmed
        } else if (m_set) {
            // m_set is tested once more just before this, since the rule and the question ran
            // other code after the check at the top.
            perform(button);
            done = true;
        }
    } catch (const DbError &e) {
        Messages::error(e, parent);
    } catch (const std::exception &e) {
        Messages::error(QString::fromLocal8Bit(e.what()), parent);
    }
    // Released before the signal, so a slot connected to actionDone may click another button. The
    // buttons are refreshed after a refusal or a failure too, but actionDone is sent only when
    // perform() returned without an error.
    m_busy = false;
    updateButtons();
    if (done)
        emit actionDone(button);
    return done;
}

// Checks nothing itself: click() has made sure that there is a record set, and catches what these
// calls throw.
void Navigator::perform(Button button)
{
    switch (button) {
    case First: m_set->first(); break;
    case Prior: m_set->prior(); break;
    case Next: m_set->next(); break;
    case Last: m_set->last(); break;
    case Insert: m_set->insert(); break;
    case Delete: m_set->remove(); break;
    case Edit: m_set->edit(); break;
    case Post: m_set->post(); break;
    case Cancel: m_set->cancel(); break;
    case Refresh: m_set->refresh(); break;
    }
}
