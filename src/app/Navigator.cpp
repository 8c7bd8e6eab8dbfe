#include "Navigator.h"

#include "BoundFields.h"
#include "Messages.h"
#include "data/RecordSet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <cmath>

namespace {

// The glyphs of the buttons, drawn on a 16 x 16 grid.
QIcon glyph(Navigator::Button button, qreal ratio)
{
    const int size = 16;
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
        p.drawArc(circle, 100 * 16, 280 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // arrowhead at the open end of the arc (100 degrees), pointing along it
        const double a = 100.0 * M_PI / 180.0;
        const QPointF tip(8 + 5 * std::cos(a), 8 - 5 * std::sin(a));
        triangle(tip + QPointF(3.5, 0), tip + QPointF(-1, -3), tip + QPointF(-1, 3));
        break;
    }
    }
    p.end();
    return QIcon(pixmap);
}

const char *const buttonNames[] = {"First", "Prior", "Next", "Last", "Insert",
                                   "Delete", "Edit", "Post", "Cancel", "Refresh"};

} // namespace

Navigator::Navigator(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("navigator"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const qreal ratio = devicePixelRatioF();
    for (int b = First; b <= Refresh; ++b) {
        auto *button = new QToolButton(this);
        const auto which = Button(b);
        button->setObjectName(QStringLiteral("nav") + QLatin1String(buttonNames[b]));
        button->setAccessibleName(QLatin1String(buttonNames[b]));
        button->setToolTip(hint(which));
        button->setIcon(glyph(which, ratio));
        button->setIconSize(QSize(16, 16));
        button->setFixedSize(26, 24);
        button->setFocusPolicy(Qt::NoFocus);   // the focus stays in the field being typed
        button->setEnabled(false);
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

void Navigator::setRecordSet(RecordSet *set)
{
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
    }
    updateButtons();
}

Navigator::Buttons Navigator::allButtons()
{
    return {First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh};
}

Navigator::Buttons Navigator::editButtons()
{
    return {Insert, Delete, Edit, Post, Cancel, Refresh};
}

void Navigator::setVisibleButtons(const Buttons &buttons)
{
    for (int b = First; b <= Refresh; ++b)
        m_buttons[b]->setVisible(buttons.contains(Button(b)));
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
    const bool back = browsing && recNo > 1;
    const bool forward = browsing && recNo < count;
    m_buttons[First]->setEnabled(back);
    m_buttons[Prior]->setEnabled(back);
    m_buttons[Next]->setEnabled(forward);
    m_buttons[Last]->setEnabled(forward);
    m_buttons[Insert]->setEnabled(browsing && editable);
    m_buttons[Delete]->setEnabled(browsing && editable && hasRows);
    m_buttons[Edit]->setEnabled(browsing && editable && hasRows);
    m_buttons[Post]->setEnabled(editing);
    m_buttons[Cancel]->setEnabled(editing);
    m_buttons[Refresh]->setEnabled(browsing);
}

bool Navigator::click(Button button)
{
    if (!m_set || m_busy || !m_buttons[button]->isEnabled())
        return false;
    m_busy = true;
    bool done = false;
    QWidget *parent = window();
    try {
        if (button == Post && !BoundField::commitAll(parent, m_set)) {
            // refused with the field's message
        } else if (m_beforeAction && !m_beforeAction(button)) {
            // refused by the dialog's rule
        } else if (button == Delete && m_confirmDelete
                   && !Messages::confirm(QStringLiteral("Delete record?"), parent)) {
            // not confirmed
        } else if (m_set) {
            perform(button);
            done = true;
        }
    } catch (const DbError &e) {
        Messages::error(e, parent);
    } catch (const std::exception &e) {
        Messages::error(QString::fromLocal8Bit(e.what()), parent);
    }
    m_busy = false;
    updateButtons();
    if (done)
        emit actionDone(button);
    return done;
}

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
