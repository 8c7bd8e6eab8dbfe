/*
 * Draws the first sheet in miniature and turns a click on a label into its number. Painting and
 * clicking both take the label positions from cell(), so what is seen is what is hit. A click only
 * emits the number; the picture changes when setSheet() is called.
 */
#include "labels/SheetMap.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr double Scale = 0.62;   // pixels per millimetre of paper

} // namespace

SheetMap::SheetMap(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Gives painting a format to work with before the first setSheet().
    m_format = LabelFormat::all().first();
    setToolTip(QStringLiteral("Clic su un'etichetta: la prima libera del foglio"));
}

void SheetMap::setSheet(const LabelFormat &format, int firstFree, int count)
{
    m_format = format;
    m_firstFree = firstFree;
    m_count = count;
    updateGeometry();
    update();
}

QSize SheetMap::sizeHint() const
{
    // Every sheet is drawn at the size of A4, so the window keeps its size across formats.
    return QSize(int(210 * Scale) + 2, int(297 * Scale) + 2);
}

// Takes an index from 0 and centres the paper in the A4 area: a page 100 mm wide starts at 1 +
// (210 - 100) * 0.62 / 2 = 35.1 pixels. The half-pixel inset keeps the outlines of touching labels
// apart.
QRectF SheetMap::cell(int index) const
{
    const QRectF r = m_format.labelRect(index);
    const QRectF paper = QRectF(QPointF(1, 1), m_format.page * Scale);
    const QPointF origin(paper.left() + (210 - m_format.page.width()) * Scale / 2,
                         paper.top() + (297 - m_format.page.height()) * Scale / 2);
    return QRectF(origin + r.topLeft() * Scale, r.size() * Scale).adjusted(0.5, 0.5, -0.5, -0.5);
}

void SheetMap::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Must stay equal to the origin in cell(), or the labels drift off the paper.
    const QPointF origin((210 - m_format.page.width()) * Scale / 2 + 1, (297 - m_format.page.height()) * Scale / 2 + 1);
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(origin, m_format.page * Scale));
    const QColor used = palette().color(QPalette::Mid);
    const QColor printed = palette().color(QPalette::Highlight);
    for (int i = 0; i < m_format.perPage(); ++i) {
        const QRectF c = cell(i);
        const int label = i + 1;
        const bool isUsed = m_format.isSheet() && label < m_firstFree;
        // With first free 5 and count 3, labels 1 to 4 are crossed out and 5 to 7 filled. Labels
        // beyond this page are not shown; without a sheet, counting starts at 1.
        const bool isPrinted = label >= (m_format.isSheet() ? m_firstFree : 1)
            && label < (m_format.isSheet() ? m_firstFree : 1) + m_count;
        p.setPen(QPen(used, 1));
        p.setBrush(isPrinted ? printed.lighter(150) : QColor(Qt::white));
        p.drawRoundedRect(c, 2, 2);
        if (isUsed) {
            p.drawLine(c.topLeft(), c.bottomRight());
            p.drawLine(c.topRight(), c.bottomLeft());
        }
    }
}

void SheetMap::mousePressEvent(QMouseEvent *event)
{
    if (!m_format.isSheet())
        return;
    // A click between labels or on the margin hits no cell and emits nothing.
    for (int i = 0; i < m_format.perPage(); ++i) {
        if (cell(i).contains(event->position())) {
            emit clicked(i + 1);
            return;
        }
    }
}
