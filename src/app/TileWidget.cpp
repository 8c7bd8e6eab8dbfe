/*
 * Draws a push button as a glossy rounded card in the colour of its group, with its words as large
 * as the card allows. The base class keeps the text and the pressed, enabled and focus states; the
 * class adds the group, the size variant and a hover flag. The enter and leave handlers only set
 * that flag and ask for a repaint. Painting then derives every shade from one base colour, going
 * from back to front: shadow, card, gloss, words, focus ring.
 */
#include "TileWidget.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

TileWidget::TileWidget(const QString &words, Group group, bool small, QWidget *parent)
    : QAbstractButton(parent), m_group(group), m_small(small)
{
    setText(words);
    // The parameter hides the method, hence this->. It reads text(), so setText() has to come
    // first; a later setText() leaves this name and the tooltip as they are.
    setAccessibleName(this->words());
    setToolTip(this->words());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString TileWidget::words() const
{
    // Line breaks in the text lay out the card only; the tooltip and the accessible name get one
    // line.
    QString w = text();
    w.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return w;
}

QColor TileWidget::groupColour(Group group)
{
    switch (group) {
    case Reference:
        return QColor(0x5b, 0x66, 0x73);
    case Daily:
        return QColor(0x1e, 0x5a, 0xb4);
    case Analysis:
        return QColor(0xb0, 0x24, 0x1e);
    }
    return Qt::gray;
}

QSize TileWidget::sizeHint() const
{
    return m_small ? QSize(150, 64) : QSize(170, 112);
}

QSize TileWidget::minimumSizeHint() const
{
    return m_small ? QSize(90, 40) : QSize(100, 66);
}

void TileWidget::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TileWidget::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TileWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const bool enabled = isEnabled();
    QColor base = groupColour(m_group);
    if (!enabled) {
        // Faded: towards a light grey, keeping a hint of the group's colour.
        const QColor grey(0xd4, 0xd6, 0xd9);
        // One part group colour to four parts grey: a red of 30 becomes (30 + 4 * 212) / 5 = 175.
        base = QColor((base.red() + 4 * grey.red()) / 5, (base.green() + 4 * grey.green()) / 5,
                      (base.blue() + 4 * grey.blue()) / 5);
    } else if (isDown()) {
        // Tested before hover, since a pressed tile normally has the pointer over it too.
        base = base.darker(118);
    } else if (m_hover) {
        base = base.lighter(112);
    }

    const qreal radius = qMin(width(), height()) * 0.14;
    // The wider right and bottom margins leave room for the shadow, which is shifted by 1.5 and 2
    // and would otherwise be clipped.
    const QRectF card = QRectF(rect()).adjusted(1.5, 1.5, -2.5, -2.5);

    // A soft shadow under the card.
    if (enabled) {
        QPainterPath shadow;
        shadow.addRoundedRect(card.translated(1.5, 2.0), radius, radius);
        p.fillPath(shadow, QColor(0, 0, 0, 60));
    }

    QPainterPath path;
    path.addRoundedRect(card, radius, radius);
    QLinearGradient gradient(card.topLeft(), card.bottomLeft());
    gradient.setColorAt(0.0, base.lighter(enabled ? 135 : 108));
    gradient.setColorAt(0.45, base);
    gradient.setColorAt(1.0, base.darker(enabled ? 135 : 110));
    p.fillPath(path, gradient);
    p.setPen(QPen(base.darker(enabled ? 150 : 125), 1.2));
    p.drawPath(path);

    // A gloss on the upper half.
    QPainterPath gloss;
    const QRectF upper(card.left() + 3, card.top() + 3, card.width() - 6, card.height() * 0.42);
    gloss.addRoundedRect(upper, radius * 0.8, radius * 0.8);
    QLinearGradient shine(upper.topLeft(), upper.bottomLeft());
    shine.setColorAt(0.0, QColor(255, 255, 255, enabled ? 70 : 40));
    shine.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillPath(gloss, shine);

    // The words: the largest bold size that fits the card.
    const QRectF textArea = card.adjusted(card.width() * 0.07, card.height() * 0.1,
                                          -card.width() * 0.07, -card.height() * 0.1);
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    QFont f = font();
    f.setBold(true);
    const int lines = text().count(QLatin1Char('\n')) + 1;
    // Starting size, capped so that short texts do not grow huge. At 170 x 112 the text area is
    // 86.4 high: one or two lines start at 86.4 / 3.4 = 25.4, three at 86.4 / 3.75 = 23.
    qreal px = qMin(textArea.height() / (lines * 1.25), m_small ? textArea.height() / 2.6 : textArea.height() / 3.4);
    for (; px > 6; px -= 0.5) {
        f.setPixelSize(qRound(px));
        // Measured with the same flags as the drawing, so wrapped lines count towards the height.
        const QRectF need = QFontMetricsF(f).boundingRect(textArea, flags, text());
        if (need.width() <= textArea.width() && need.height() <= textArea.height())
            break;
    }
    // The loop may end without a fit, or never run on a tiny tile; 6 pixels is the floor.
    f.setPixelSize(qMax(6, qRound(px)));
    p.setFont(f);
    if (enabled) {
        p.setPen(QColor(0, 0, 0, 110));
        p.drawText(textArea.translated(1, 1), flags, text());
        p.setPen(Qt::white);
    } else {
        // Engraved look: readable, yet plainly not clickable.
        p.setPen(QColor(255, 255, 255, 160));
        p.drawText(textArea.translated(0, 1), flags, text());
        p.setPen(groupColour(m_group).darker(105));
        p.setOpacity(0.55);
    }
    p.drawText(textArea, flags, text());

    if (hasFocus()) {
        p.setPen(QPen(QColor(255, 255, 255, 200), 1.5, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(card.adjusted(4, 4, -4, -4), radius * 0.7, radius * 0.7);
    }
}
