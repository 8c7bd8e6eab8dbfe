#include "labels/LabelPrinter.h"

#include "labels/Barcode.h"

#include "app/Messages.h"
#include "app/PrintSupport.h"
#include "app/WaitCursor.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <memory>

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

// A type and its measures on a device, made once: a label tries many sizes, a print has
// thousands of labels.
struct Type {
    QFont font;
    QFontMetricsF metrics;
};

const Type &typeOf(double points, bool bold, QPaintDevice *device)
{
    static QHash<quint64, std::shared_ptr<Type>> made;
    static QString base;
    const QFont application = QApplication::font();
    if (application.key() != base) {
        made.clear();
        base = application.key();
    }
    const quint64 key = (quint64(std::lround(points * 100)) << 32) | (quint64(bold) << 31) | quint64(device->logicalDpiY());
    std::shared_ptr<Type> &type = made[key];
    if (!type) {
        QFont f = application;
        f.setPointSizeF(points);
        f.setBold(bold);
        type = std::make_shared<Type>(Type{f, QFontMetricsF(f, device)});
    }
    return *type;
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

// The width of a text in the reference type (10 points), remembered: the same words come back
// on label after label, and a width in another size is this one in proportion.
constexpr double ReferencePoints = 10;

double referenceWidth(const QString &text, bool bold, QPaintDevice *device)
{
    static QHash<QString, double> widths[2];
    static int dpi = 0;
    QHash<QString, double> &known = widths[bold];
    if (dpi != device->logicalDpiY() || known.size() > 50000) {
        widths[0].clear();
        widths[1].clear();
        dpi = device->logicalDpiY();
    }
    auto it = known.find(text);
    if (it == known.end())
        it = known.insert(text, typeOf(ReferencePoints, bold, device).metrics.horizontalAdvance(text));
    return *it;
}

// Lines of at most `width` in the type of `points`: whole pieces while they fit, a piece wider
// than a line broken between its letters. Nothing is left out.
QStringList wrapExactly(const QString &text, const QFontMetricsF &metrics, double width, bool codeOnly)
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

// The same, laid out from the remembered widths of the pieces and letters, and each line then
// measured in its own type: when a line turns out wider after all (pairs of letters set closer
// or wider than their parts), the text is laid out by measuring instead.
QStringList wrap(const QString &text, double points, bool bold, QPaintDevice *device, double width, bool codeOnly)
{
    const double scale = points / ReferencePoints;
    auto widthOf = [&](const QString &s) { return referenceWidth(s, bold, device) * scale; };
    QStringList lines;
    QString line;
    double run = 0;   // the line's width with its last piece's blank
    auto end = [&] {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
        line.clear();
        run = 0;
    };
    for (const QString &piece : breakable(text, codeOnly)) {
        if (run + widthOf(piece.trimmed()) <= width) {
            line += piece;
            run += widthOf(piece);
            continue;
        }
        end();
        if (widthOf(piece.trimmed()) <= width) {
            line = piece;
            run = widthOf(piece);
            continue;
        }
        for (const QChar c : piece) {
            const double w = widthOf(QString(c));
            if (!line.isEmpty() && run + w > width)
                end();
            line += c;
            run += w;
        }
    }
    end();
    const QFontMetricsF &metrics = typeOf(points, bold, device).metrics;
    for (const QString &l : std::as_const(lines))
        if (metrics.horizontalAdvance(l) > width)
            return wrapExactly(text, metrics, width, codeOnly);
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
    const QFontMetricsF &code = typeOf(codeFont.pointSizeF(), true, device).metrics;
    const QFontMetricsF &name = typeOf(nameFont.pointSizeF(), false, device).metrics;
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
    // Each size wrapped once.
    QHash<int, QStringList> codeWraps, nameWraps;
    auto codeLinesAt = [&](double points) -> const QStringList & {
        const int key = int(std::lround(points * 100));
        auto it = codeWraps.find(key);
        if (it == codeWraps.end())
            it = codeWraps.insert(key, wrap(item.code, points, true, device, box.width(), true));
        return *it;
    };
    auto nameLinesAt = [&](double points) -> const QStringList & {
        const int key = int(std::lround(points * 100));
        auto it = nameWraps.find(key);
        if (it == nameWraps.end())
            it = nameWraps.insert(key, name.isEmpty() ? QStringList()
                                                      : wrap(name, points, false, device, box.width(), false));
        return *it;
    };
    auto nameHeight = [&](double points) {
        return nameLinesAt(points).size() * typeOf(points, false, device).metrics.lineSpacing();
    };
    // The code stays large: down to half its largest size for the name's sake, smaller only as
    // far as its own length needs to stand on three lines.
    const double large = std::max(CodeMinPoints, codeMax * 0.5);
    double floor = large;
    while (floor - Step >= CodeMinPoints - 1e-9 && codeLinesAt(floor).size() > CodeLinesWanted)
        floor -= Step;
    // On as few lines as it can be while it stays large, each time as large as leaves the name
    // room to fit whole; the name as large as fits (a smaller type never takes more lines).
    for (int lines = 1; lines <= CodeLinesWanted + 1; ++lines) {
        for (const double cs : sizes(codeMax, lines < CodeLinesWanted ? large : floor)) {
            const QStringList &codeLines = codeLinesAt(cs);
            if (codeLines.size() > lines && lines <= CodeLinesWanted)
                continue;
            const double room = box.height() - codeLines.size() * typeOf(cs, true, device).metrics.lineSpacing() - text.gap;
            const QList<double> nameSizes = sizes(std::max(NameMinPoints, std::min(nameMax, cs * 0.8)), NameMinPoints);
            if (nameHeight(nameSizes.last()) > room + 1e-6)
                continue;
            int fits = int(nameSizes.size()) - 1, tooBig = -1;   // the first size that fits, by halves
            while (fits - tooBig > 1) {
                const int middle = (fits + tooBig) / 2;
                (nameHeight(nameSizes.at(middle)) <= room + 1e-6 ? fits : tooBig) = middle;
            }
            text.codeFont = typeOf(cs, true, device).font;
            text.codeLines = codeLines;
            text.nameFont = typeOf(nameSizes.at(fits), false, device).font;
            text.nameLines = nameLinesAt(nameSizes.at(fits));
            return text;
        }
    }
    // Not even the smallest type holds the name: the whole code, and as much of the name as the
    // lines left hold, ending with "…".
    const Type &code = typeOf(floor, true, device), &small = typeOf(NameMinPoints, false, device);
    text.codeFont = code.font;
    text.nameFont = small.font;
    text.codeLines = codeLinesAt(floor);
    const double room = box.height() - text.codeLines.size() * code.metrics.lineSpacing() - text.gap;
    const int lines = std::max(0, int(std::floor((room + 1e-6) / small.metrics.lineSpacing())));
    const QStringList &all = nameLinesAt(NameMinPoints);
    text.nameLines = all.mid(0, lines);
    text.shortened = all.size() > lines || room < 0;
    if (all.size() > lines && lines > 0) {
        // The last line shows that the name goes on.
        const QChar more(0x2026);
        QString &last = text.nameLines.last();
        while (!last.isEmpty() && small.metrics.horizontalAdvance(last + more) > box.width())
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
    const QFontMetricsF &code = typeOf(text.codeFont.pointSizeF(), true, device).metrics;
    const QFontMetricsF &name = typeOf(text.nameFont.pointSizeF(), false, device).metrics;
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
    const WaitCursor wait;   // a few hundred labels a second
    if (!render(items, format, firstFree, printer)) {
        Messages::warning(PrintSupport::startFailure(printer), parent);
        return false;
    }
    return true;
}
