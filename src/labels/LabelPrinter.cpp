#include "labels/LabelPrinter.h"

#include "labels/Barcode.h"

#include "app/Messages.h"
#include "app/PrintSupport.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace {

// Type sizes in points. The code starts large and gives way first to its own length, then to
// the name; the smallest sizes still read at arm's length.
constexpr double CodeMinPoints = 6.5, NameMinPoints = 5.5, Step = 0.5;
constexpr int CodeLinesWanted = 3;
// Room around the contents: a sheet's outer labels touch the paper's edge, which most printers
// cannot reach, so their contents keep away from it; a label printer prints to the label's edge.
constexpr double SheetInsetX = 4, SheetInsetY = 3, SingleInset = 1.5;
// The code's square takes up to this share of the label's width, never less than this side.
constexpr double CodeShare = 0.38, CodeMinSide = 18;

double mmOf(QPaintDevice *device)
{
    return device->logicalDpiY() / 25.4;
}

QFont typeOf(double points, bool bold)
{
    QFont f = QApplication::font();
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Type sizes from `from` down to `to` (both included), a step apart.
QList<double> sizes(double from, double to)
{
    QList<double> all;
    for (double s = from; s > to + 1e-9; s -= Step)
        all << s;
    all << to;
    return all;
}

// The text in pieces that a line may end after: a blank, a "/", a "-" and the like.
QStringList breakable(const QString &text, bool codeOnly)
{
    QStringList pieces;
    QString piece;
    for (const QChar c : text) {
        piece += c;
        const bool breaks = c == QLatin1Char('/') || (!codeOnly && (c.isSpace() || c == QLatin1Char('-')
                                                                    || c == QLatin1Char(',') || c == QLatin1Char('.')));
        if (breaks) {
            pieces << piece;
            piece.clear();
        }
    }
    if (!piece.isEmpty())
        pieces << piece;
    return pieces;
}

// Lines of at most `width`: whole pieces while they fit, a piece wider than a line broken
// between its letters. Nothing is left out.
QStringList wrap(const QString &text, const QFontMetricsF &metrics, double width, bool codeOnly)
{
    QStringList lines;
    QString line;
    auto fits = [&](const QString &s) { return metrics.horizontalAdvance(s.trimmed()) <= width; };
    for (const QString &piece : breakable(text, codeOnly)) {
        if (fits(line + piece)) {
            line += piece;
            continue;
        }
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
        line.clear();
        for (const QChar c : piece) {
            if (!line.isEmpty() && !fits(line + c)) {
                lines << line.trimmed();
                line.clear();
            }
            line += c;
        }
    }
    if (!line.trimmed().isEmpty())
        lines << line.trimmed();
    return lines;
}

// Puts the printer's paper, margins and origin back when the labels are printed, however that
// ends: the next sheet or list prints on the paper the user had.
class PaperKeeper {
public:
    explicit PaperKeeper(QPrinter &printer)
        : m_printer(printer), m_layout(printer.pageLayout()), m_fullPage(printer.fullPage())
    {
    }
    ~PaperKeeper()
    {
        m_printer.setFullPage(m_fullPage);
        m_printer.setPageLayout(m_layout);
    }
    PaperKeeper(const PaperKeeper &) = delete;
    PaperKeeper &operator=(const PaperKeeper &) = delete;

private:
    QPrinter &m_printer;
    QPageLayout m_layout;
    bool m_fullPage;
};

} // namespace

double LabelPrinter::Text::height(QPaintDevice *device) const
{
    const QFontMetricsF code(codeFont, device), name(nameFont, device);
    return codeLines.size() * code.lineSpacing() + (nameLines.isEmpty() ? 0 : gap + nameLines.size() * name.lineSpacing());
}

LabelPrinter::Text LabelPrinter::fit(const LabelItem &item, const QSizeF &box, QPaintDevice *device)
{
    const double mm = mmOf(device);
    const double heightMm = box.height() / mm;
    const double codeMax = std::clamp(heightMm * 0.55, 10.0, 20.0);
    const double nameMax = std::clamp(codeMax * 0.6, 7.0, 11.0);
    Text text;
    text.gap = 0.8 * mm;
    const QString name = item.name.simplified();
    auto codeLinesAt = [&](double points) {
        return wrap(item.code, QFontMetricsF(typeOf(points, true), device), box.width(), true);
    };
    // The code stays large: down to half its largest size for the name's sake, smaller only as
    // far as its own length needs to stand on three lines.
    const double large = std::max(CodeMinPoints, codeMax * 0.5);
    double floor = large;
    while (floor - Step >= CodeMinPoints - 1e-9 && codeLinesAt(floor).size() > CodeLinesWanted)
        floor -= Step;
    // On as few lines as it can be while it stays large, each time as large as leaves the name
    // room to fit whole.
    for (int lines = 1; lines <= CodeLinesWanted + 1; ++lines) {
        for (const double cs : sizes(codeMax, lines < CodeLinesWanted ? large : floor)) {
            const QFont codeFont = typeOf(cs, true);
            const QFontMetricsF code(codeFont, device);
            const QStringList codeLines = wrap(item.code, code, box.width(), true);
            if (codeLines.size() > lines && lines <= CodeLinesWanted)
                continue;
            const double room = box.height() - codeLines.size() * code.lineSpacing() - text.gap;
            for (const double ns : sizes(std::max(NameMinPoints, std::min(nameMax, cs * 0.8)), NameMinPoints)) {
                const QFont nameFont = typeOf(ns, false);
                const QFontMetricsF metrics(nameFont, device);
                const QStringList nameLines = name.isEmpty() ? QStringList() : wrap(name, metrics, box.width(), false);
                if (nameLines.size() * metrics.lineSpacing() <= room + 1e-6) {
                    text.codeFont = codeFont;
                    text.codeLines = codeLines;
                    text.nameFont = nameFont;
                    text.nameLines = nameLines;
                    return text;
                }
            }
        }
    }
    // Not even the smallest type holds the name: the whole code, and as much of the name as the
    // lines left hold, ending with "…".
    text.codeFont = typeOf(floor, true);
    text.nameFont = typeOf(NameMinPoints, false);
    const QFontMetricsF code(text.codeFont, device), metrics(text.nameFont, device);
    text.codeLines = wrap(item.code, code, box.width(), true);
    const double room = box.height() - text.codeLines.size() * code.lineSpacing() - text.gap;
    const int lines = std::max(0, int(std::floor((room + 1e-6) / metrics.lineSpacing())));
    const QStringList all = wrap(name, metrics, box.width(), false);
    text.nameLines = all.mid(0, lines);
    text.shortened = all.size() > lines || room < 0;
    if (all.size() > lines && lines > 0) {
        // The last line shows that the name goes on.
        const QChar more(0x2026);
        QString &last = text.nameLines.last();
        while (!last.isEmpty() && metrics.horizontalAdvance(last + more) > box.width())
            last.chop(1);
        last = last.trimmed() + more;
    }
    return text;
}

QRectF LabelPrinter::codeSquare(const QSizeF &size, bool sheet)
{
    const double insetX = sheet ? SheetInsetX : SingleInset, insetY = sheet ? SheetInsetY : SingleInset;
    const double inner = size.height() - 2 * insetY;
    const double side = std::min(inner, std::max(CodeMinSide, size.width() * CodeShare));
    return QRectF(insetX, insetY + (inner - side) / 2, side, side);
}

QRectF LabelPrinter::textBox(const QSizeF &size, bool sheet)
{
    const double insetX = sheet ? SheetInsetX : SingleInset, insetY = sheet ? SheetInsetY : SingleInset;
    const QRectF square = codeSquare(size, sheet);
    // The code's quiet zone already keeps the text away from its modules.
    const double left = square.right() + 0.5;
    return QRectF(left, insetY, size.width() - insetX - left, size.height() - 2 * insetY);
}

QList<int> LabelPrinter::shortened(const QList<LabelItem> &items, const LabelFormat &format, QPaintDevice *device)
{
    const double mm = mmOf(device);
    const QRectF box = textBox(format.label, format.isSheet());
    const QSizeF size(box.width() * mm, box.height() * mm);
    QList<int> cut;
    for (int i = 0; i < items.size(); ++i)
        if (fit(items.at(i), size, device).shortened)
            cut << i;
    return cut;
}

void LabelPrinter::paint(QPainter &painter, const QRectF &label, const LabelItem &item, double mm, bool sheet)
{
    const QSizeF size(label.width() / mm, label.height() / mm);
    auto toDevice = [&](const QRectF &r) {
        return QRectF(label.left() + r.left() * mm, label.top() + r.top() * mm, r.width() * mm, r.height() * mm);
    };
    Barcode::qrCode(item.code).draw(painter, toDevice(codeSquare(size, sheet)));

    const QRectF box = toDevice(textBox(size, sheet));
    QPaintDevice *device = painter.device();
    const Text text = fit(item, box.size(), device);
    const QFontMetricsF code(text.codeFont, device), name(text.nameFont, device);
    double y = box.top() + std::max(0.0, (box.height() - text.height(device)) / 2);
    painter.save();
    painter.setClipRect(label);
    painter.setPen(Qt::black);
    painter.setFont(text.codeFont);
    for (const QString &line : text.codeLines) {
        painter.drawText(QPointF(box.left(), y + code.ascent()), line);
        y += code.lineSpacing();
    }
    y += text.gap;
    painter.setFont(text.nameFont);
    for (const QString &line : text.nameLines) {
        painter.drawText(QPointF(box.left(), y + name.ascent()), line);
        y += name.lineSpacing();
    }
    painter.restore();
}

void LabelPrinter::usePaper(QPrinter &printer, const LabelFormat &format)
{
    printer.setFullPage(true);
    const QPageSize paper = format.page == QSizeF(210, 297)
        ? QPageSize(QPageSize::A4)
        : QPageSize(format.page, QPageSize::Millimeter, format.title, QPageSize::ExactMatch);
    printer.setPageLayout(QPageLayout(paper, QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter));
}

bool LabelPrinter::render(const QList<LabelItem> &items, const LabelFormat &format, int firstFree, QPrinter &printer,
                          int *pages)
{
    usePaper(printer, format);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    const double mm = printer.resolution() / 25.4;
    int slot = format.isSheet() ? std::clamp(firstFree, 1, format.perPage()) - 1 : 0;
    int page = 1;
    for (const LabelItem &item : items) {
        if (slot == format.perPage()) {
            printer.newPage();
            ++page;
            slot = 0;
        }
        const QRectF r = format.labelRect(slot++);
        paint(painter, QRectF(r.left() * mm, r.top() * mm, r.width() * mm, r.height() * mm), item, mm, format.isSheet());
    }
    painter.end();
    if (pages)
        *pages = items.isEmpty() ? 0 : page;
    return true;
}

bool LabelPrinter::print(const QList<LabelItem> &items, const LabelFormat &format, int firstFree, QWidget *parent)
{
    return print(items, format, firstFree, PrintSupport::sharedPrinter(), parent);
}

bool LabelPrinter::print(const QList<LabelItem> &items, const LabelFormat &format, int firstFree, QPrinter &printer,
                         QWidget *parent)
{
    const PaperKeeper keep(printer);
    usePaper(printer, format);   // the dialog shows the labels' paper
    if (!PrintSupport::askToPrint(printer, parent))
        return false;
    if (!render(items, format, firstFree, printer)) {
        Messages::warning(PrintSupport::startFailure(printer), parent);
        return false;
    }
    return true;
}
