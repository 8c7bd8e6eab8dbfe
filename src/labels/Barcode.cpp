#include "labels/Barcode.h"

#include <QPainter>
#include <QRectF>

#include <memory>
#include <zint.h>

Barcode Barcode::qrCode(const QString &text)
{
    Barcode code;
    const std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol) {
        code.m_error = QStringLiteral("memoria insufficiente");
        return code;
    }
    symbol->symbology = BARCODE_QRCODE;
    symbol->input_mode = UNICODE_MODE;
    symbol->option_1 = 2;   // error correction M: 15% of the symbol may be lost
    symbol->show_hrt = 0;
    const QByteArray utf8 = text.toUtf8();
    // A code with letters beyond ASCII says it is UTF-8 (ECI 26): without it, readers take the
    // bytes for Latin-1 or Shift JIS as they please.
    if (utf8.size() != text.size())
        symbol->eci = 26;
    int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(utf8.constData()), utf8.size());
    if (rc < ZINT_ERROR)
        rc = ZBarcode_Buffer_Vector(symbol.get(), 0);
    if (rc >= ZINT_ERROR || !symbol->vector || symbol->width <= 0) {
        code.m_error = QString::fromUtf8(symbol->errtxt);
        return code;
    }
    // The vector's rectangles are in its own units: the symbol's width in them is vector->width
    // (no quiet zone was asked for), so dividing by it gives modules.
    const double unit = double(symbol->vector->width) / symbol->width;
    // One path of touching rectangles, filled by the winding rule: no seams between modules, and
    // no costly merging of the outline.
    QPainterPath shape;
    shape.setFillRule(Qt::WindingFill);
    for (const zint_vector_rect *r = symbol->vector->rectangles; r; r = r->next)
        if (r->colour == -1 || r->colour == 7)   // foreground, or black
            shape.addRect(QRectF(r->x / unit, r->y / unit, r->width / unit, r->height / unit));
    code.m_modules = symbol->width;
    code.m_shape = shape;
    return code;
}

bool Barcode::draw(QPainter &painter, const QRectF &square, double minModule) const
{
    const double side = std::min(square.width(), square.height());
    const double module = moduleIn(side);
    if (!isValid() || module <= 0 || module < minModule)
        return false;
    const QRectF area(square.center().x() - side / 2, square.center().y() - side / 2, side, side);
    painter.save();
    painter.translate(area.left() + QuietZone * module, area.top() + QuietZone * module);
    painter.scale(module, module);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPath(m_shape);
    painter.restore();
    return true;
}
