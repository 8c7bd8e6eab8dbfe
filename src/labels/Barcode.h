#pragma once

#include <QPainterPath>
#include <QString>

class QPainter;
class QRectF;

// The QR Code of a text, encoded by libzint (UTF-8 input, error correction level M, the smallest
// version that holds the text). The symbol is kept as the outline of its dark modules, in module
// units, so that it prints sharp at any size and in a PDF as one filled shape.
class Barcode {
public:
    // The modules of white a reader needs around the symbol, on each side.
    static constexpr int QuietZone = 4;

    static Barcode qrCode(const QString &text);

    bool isValid() const { return m_modules > 0; }
    QString error() const { return m_error; }   // libzint's reason when not valid
    int modules() const { return m_modules; }    // modules on a side, quiet zone excluded
    const QPainterPath &shape() const { return m_shape; }

    // Draws the symbol centred in `square`, leaving the quiet zone inside it; a square too small
    // for modules of `minModule` device units draws nothing and returns false.
    bool draw(QPainter &painter, const QRectF &square, double minModule = 0) const;
    // The module size the symbol has when drawn in a square of `side` device units.
    double moduleIn(double side) const { return m_modules > 0 ? side / (m_modules + 2 * QuietZone) : 0; }

private:
    int m_modules = 0;
    QPainterPath m_shape;
    QString m_error;
};
