/*
 * Measures the columns of a list in the printer's own pixels, fits them into the page's width and
 * paints the rows page by page. The measuring is done once to choose the orientation and again in
 * render, because the user can change the printer in the dialog between the two. Everything render
 * draws comes from heights worked out before the first page is painted, so the page count is known
 * in advance and can stand in the foot. The same text and font helpers serve measuring and
 * drawing; if one changed without the other, columns would no longer match their texts.
 */
#include "app/GridPrinter.h"

#include "app/Messages.h"
#include "app/PrintSupport.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDate>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTableView>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Sizes in points; the painter works in the printer's pixels.
constexpr double BodyPoints = 9, TitlePoints = 14, SubtitlePoints = 10, FooterPoints = 8;
constexpr int MeasuredRows = 2000;   // rows read to find the widths; more are sampled
constexpr int HeaderLines = 3;       // a column title wraps over at most this many lines

// Line breaks and tabs become spaces because a row has the height of a single line. "\r\n" gives
// one space, since the "\r" is dropped.
QString cellText(const QAbstractItemModel *model, int row, int column)
{
    QString text = model->data(model->index(row, column), Qt::DisplayRole).toString();
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.remove(QLatin1Char('\r'));
    return text;
}

// Gives only the horizontal part, so that callers can add their own vertical flag to it. A model
// without an alignment, or with a vertical one alone, counts as left.
Qt::Alignment horizontalAlignment(const QAbstractItemModel *model, int row, int column)
{
    const QVariant v = model->data(model->index(row, column), Qt::TextAlignmentRole);
    const Qt::Alignment a = v.isValid() ? Qt::Alignment(v.toInt()) : Qt::Alignment(Qt::AlignLeft);
    return (a & Qt::AlignHorizontal_Mask) ? (a & Qt::AlignHorizontal_Mask) : Qt::Alignment(Qt::AlignLeft);
}

QFont font(double points, bool bold = false)
{
    QFont f = QApplication::font();
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// The table as it will be laid out: its columns, their titles and natural widths.
struct Table {
    // Borrowed from the grid, which must outlive the table; nullptr when the grid has no model.
    const QAbstractItemModel *model = nullptr;
    QList<int> columns;          // model columns shown, in order
    QStringList titles;
    QList<Qt::Alignment> align;  // per column, as its first row (left when there are no rows)
    QList<double> natural;       // per column, in the device's pixels, padding included
    QList<double> widths;        // per column, fitted into the page
    // Kept free on both sides of a cell, in the device's pixels.
    double padding = 0;
    int rows = 0;

    // Without a model the table stays empty: no columns, no rows and a natural width of 0. The
    // grid itself must not be null.
    Table(const QTableView *grid, const QPaintDevice *device)
    {
        model = grid->model();
        if (!model)
            return;
        rows = model->rowCount();
        // Metrics made for the device give widths in its pixels; those of the screen would not
        // match what the painter draws. Titles are measured in bold, as they are drawn.
        const QFontMetricsF body(font(BodyPoints), device), header(font(BodyPoints, true), device);
        padding = body.averageCharWidth() * 0.6;
        // Up to 2000 rows are read one by one. With 5000 rows the step is 5000 / 2000 + 1 = 3, so
        // 1667 rows are read; a longer text in a row passed over does not widen its column and may
        // be cut with an ellipsis.
        const int step = rows > MeasuredRows ? rows / MeasuredRows + 1 : 1;
        for (int c = 0; c < model->columnCount(); ++c) {
            if (grid->isColumnHidden(c))
                continue;
            columns << c;
            const QString title = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().simplified();
            titles << title;
            align << (rows > 0 ? horizontalAlignment(model, 0, c) : Qt::Alignment(Qt::AlignLeft));
            // The whole title on one line is the least natural width, so titles wrap only in
            // columns that fit has narrowed.
            double w = header.horizontalAdvance(title);
            for (int r = 0; r < rows; r += step)
                w = std::max(w, body.horizontalAdvance(cellText(model, r, c)));
            // Rounded up, so that a text as wide as its column is not cut for a fraction of a
            // pixel.
            natural << std::ceil(w + 2 * padding);
        }
    }

    double naturalWidth() const
    {
        double sum = 0;
        for (double w : natural)
            sum += w;
        return sum;
    }

    // Fits the columns into `available`: room to spare goes to the widest text column; short of
    // room the widest columns are narrowed first, down to a common width.
    void fit(double available)
    {
        widths = natural;
        const double total = naturalWidth();
        if (natural.isEmpty() || total <= 0)
            return;
        // Example for 500 available: a text column of 150 beside numbers of 100 and 50 leaves 200
        // spare and grows to 350. Two number columns of 100 and 150 have no text column to take
        // the room, so both are doubled, to 200 and 300.
        if (total <= available) {
            // The widest text column takes the room left (the one most likely to need it);
            // a table of numbers only spreads it over every column.
            int widestText = -1;
            // The alignment is that of the first row. Between text columns of equal width the
            // leftmost wins.
            for (int i = 0; i < natural.size(); ++i)
                if ((align.at(i) & (Qt::AlignRight | Qt::AlignHCenter)) == 0
                    && (widestText < 0 || natural.at(i) > natural.at(widestText)))
                    widestText = i;
            if (widestText >= 0)
                widths[widestText] += available - total;
            else
                for (double &w : widths)
                    w *= available / total;
            return;
        }
        // Goes from the narrowest column up: a column below the equal share of what is left keeps
        // its width, and the others share the remainder. Natural widths 50, 200 and 350 in 400:
        // the first share is 133, above 50, so 50 is set aside; the next is 350 / 2 = 175, not
        // above 200, so the cap is 175 and the widths become 50, 175 and 175.
        QList<double> sorted = natural;
        std::sort(sorted.begin(), sorted.end());
        // The cap c with sum(min(w, c)) == available.
        double below = 0;   // sum of the columns narrower than the cap
        double cap = available / sorted.size();
        for (int i = 0; i < sorted.size(); ++i) {
            const int rest = sorted.size() - i;
            const double c = (available - below) / rest;
            // As the total exceeds the room, the share falls below the natural width at the widest
            // column at the latest, so a cap is found there if not before.
            if (c <= sorted.at(i)) {
                cap = c;
                break;
            }
            below += sorted.at(i);
        }
        for (double &w : widths)
            w = std::min(w, cap);
    }
};

QRectF pageRect(const QPrinter &printer, QPageLayout::Orientation orientation)
{
    // A copy of the layout is turned, so the printer keeps its own orientation while the page is
    // measured.
    QPageLayout layout = printer.pageLayout();
    layout.setOrientation(orientation);
    return QRectF(layout.paintRectPixels(printer.resolution()));
}

} // namespace

QString GridPrinter::periodSubtitle(const QDate &start, const QDate &end)
{
    // A missing end counts as not chosen too, not only a missing start.
    if (!start.isValid() || !end.isValid())
        return QStringLiteral("Periodo: non ancora scelto");
    return QStringLiteral("Periodo: dal %1 al %2")
        .arg(start.toString(QStringLiteral("dd/MM/yyyy")), end.toString(QStringLiteral("dd/MM/yyyy")));
}

QPageLayout::Orientation GridPrinter::orientationFor(const QTableView *grid, const QPrinter &printer)
{
    // Compared with a portrait page whatever way the printer is turned now, so the answer does not
    // depend on an earlier print.
    const Table table(grid, &printer);
    return table.naturalWidth() > pageRect(printer, QPageLayout::Portrait).width() ? QPageLayout::Landscape
                                                                                  : QPageLayout::Portrait;
}

bool GridPrinter::print(const QTableView *grid, const QString &title, const QString &subtitle, QWidget *parent)
{
    return print(grid, PrintSupport::sharedPrinter(), title, subtitle, parent);
}

bool GridPrinter::print(const QTableView *grid, QPrinter &printer, const QString &title, const QString &subtitle,
                        QWidget *parent)
{
    if (!grid)
        return false;
    // Stands before the orientation is changed and lives until the function returns, after render:
    // the pages are still painted with the orientation chosen here or in the dialog.
    OrientationKeeper keeper(printer);
    // The dialog already shows the page the table fits on; the user may still turn it.
    printer.setPageOrientation(orientationFor(grid, printer));
    // A cancelled dialog ends here without a message; the warning further down is for a print that
    // failed.
    if (!PrintSupport::askToPrint(printer, parent, true))
        return false;
    if (render(grid, printer, title, subtitle))
        return true;
    Messages::warning(PrintSupport::startFailure(printer), parent);
    return false;
}

bool GridPrinter::render(const QTableView *grid, QPrinter &printer, const QString &title, const QString &subtitle,
                         int *pageCount)
{
    if (!grid || !grid->model())
        return false;
    Table table(grid, &printer);
    // Only the size of the printable area is used: the painter's origin already lies at its top
    // left corner, so adding the margins would shift the table twice. The orientation is read from
    // the printer, as the user may have turned the page.
    const QRectF page(QPointF(0, 0), pageRect(printer, printer.pageLayout().orientation()).size());
    table.fit(page.width());

    const QFont titleFont = font(TitlePoints, true), subtitleFont = font(SubtitlePoints),
                bodyFont = font(BodyPoints), headerFont = font(BodyPoints, true), footerFont = font(FooterPoints);
    const QFontMetricsF titleMetrics(titleFont, &printer), subtitleMetrics(subtitleFont, &printer),
        body(bodyFont, &printer), header(headerFont, &printer), footer(footerFont, &printer);
    // Pixels per point, for the thickness of the rules: at 300 dpi a point is 4.17 pixels and the
    // light rule of 0.4 points is 1.67 pixels wide.
    const double point = printer.resolution() / 72.0;

    // Heights: title, subtitle, column titles (wrapped), rows, foot.
    const double titleHeight = titleMetrics.lineSpacing() * 1.2;
    const double subtitleHeight = subtitle.isEmpty() ? 0 : subtitleMetrics.lineSpacing() * 1.2;
    const double gap = body.lineSpacing() * 0.6;
    double headerText = header.lineSpacing();
    // The tallest wrapped title sets the height for the whole row of titles, up to HeaderLines
    // lines. The height of 1e6 leaves the wrapping unlimited while measuring, and the minimum of 1
    // keeps a column narrower than its padding from giving a negative width.
    for (int i = 0; i < table.columns.size(); ++i) {
        const double w = std::max(1.0, table.widths.at(i) - 2 * table.padding);
        const QRectF r = header.boundingRect(QRectF(0, 0, w, 1e6), Qt::TextWordWrap, table.titles.at(i));
        headerText = std::max(headerText, std::min(r.height(), header.lineSpacing() * HeaderLines));
    }
    const double headerHeight = headerText + body.lineSpacing() * 0.5;
    const double rowHeight = body.lineSpacing() * 1.45;
    const double footHeight = footer.lineSpacing() * 2;
    const double top = titleHeight + subtitleHeight + gap + headerHeight;
    // At least one row a page, even where the headings leave no room; zero would make the next
    // division fail. For example 2600 pixels left and rows of 60 give 43 rows.
    const int perPage = std::max(1, int((page.height() - top - footHeight) / rowHeight));
    // Rounded up: 100 rows at 43 a page are (100 + 42) / 43 = 3 pages. An empty list gives 0,
    // raised to one page for its titles and its message.
    const int pages = std::max(1, (table.rows + perPage - 1) / perPage);
    // Filled in before the painter starts, so the caller has the count even when the printer
    // cannot be started.
    if (pageCount)
        *pageCount = pages;

    // The range begins as the whole table and is narrowed by the printer's own choice. Page
    // numbers and rows still follow the whole table: page 2 printed alone says "Pagina 2 di 3".
    int first = 1, last = pages;
    PrintSupport::pagesToPrint(printer, pages, &first, &last);

    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QPen lightRule(QColor(190, 190, 190), 0.4 * point), headerRule(QColor(90, 90, 90), 0.7 * point);
    const QColor headerFill(232, 232, 232);

    for (int p = first; p <= last; ++p) {
        // Starting the painter already opens the first page; a new page there would leave a blank
        // sheet in front.
        if (p > first)
            printer.newPage();
        double y = 0;
        painter.setPen(Qt::black);
        painter.setFont(titleFont);
        painter.drawText(QRectF(0, y, page.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         titleMetrics.elidedText(title, Qt::ElideRight, page.width()));
        y += titleHeight;
        if (!subtitle.isEmpty()) {
            painter.setFont(subtitleFont);
            painter.drawText(QRectF(0, y, page.width(), subtitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             subtitleMetrics.elidedText(subtitle, Qt::ElideRight, page.width()));
            y += subtitleHeight;
        }
        y += gap;

        // Column titles.
        const double tableWidth = std::accumulate(table.widths.cbegin(), table.widths.cend(), 0.0);
        painter.fillRect(QRectF(0, y, tableWidth, headerHeight), headerFill);
        painter.setFont(headerFont);
        double x = 0;
        for (int i = 0; i < table.columns.size(); ++i) {
            const QRectF cell(x + table.padding, y, table.widths.at(i) - 2 * table.padding, headerHeight);
            // The clip cuts off a title longer than HeaderLines lines, which would otherwise run
            // into the rows. Restoring removes it before the next column is drawn.
            painter.save();
            painter.setClipRect(cell);
            painter.drawText(cell, table.align.at(i) | Qt::AlignVCenter | Qt::TextWordWrap, table.titles.at(i));
            painter.restore();
            x += table.widths.at(i);
        }
        y += headerHeight;
        painter.setPen(headerRule);
        painter.drawLine(QPointF(0, y), QPointF(tableWidth, y));

        // Rows.
        painter.setFont(bodyFont);
        if (table.rows == 0) {
            painter.setPen(Qt::black);
            painter.drawText(QRectF(table.padding, y, page.width(), rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("Nessuna riga da stampare."));
        }
        // With 43 rows a page and 100 rows, page 2 takes rows 43 to 85 and page 3 rows 86 to 99.
        const int from = (p - 1) * perPage, to = std::min(table.rows, p * perPage);
        for (int r = from; r < to; ++r) {
            x = 0;
            for (int i = 0; i < table.columns.size(); ++i) {
                const int c = table.columns.at(i);
                // Set for each cell, because the rule under the previous row left its own pen
                // behind. No colour, or an invalid one, means black.
                const QVariant colour = table.model->data(table.model->index(r, c), Qt::ForegroundRole);
                painter.setPen(colour.canConvert<QColor>() && colour.value<QColor>().isValid() ? colour.value<QColor>()
                                                                                               : QColor(Qt::black));
                const double w = table.widths.at(i) - 2 * table.padding;
                // The cell's own alignment is asked for here; the one kept per column serves the
                // title and the fitting.
                painter.drawText(QRectF(x + table.padding, y, w, rowHeight),
                                 horizontalAlignment(table.model, r, c) | Qt::AlignVCenter,
                                 body.elidedText(cellText(table.model, r, c), Qt::ElideRight, w));
                x += table.widths.at(i);
            }
            y += rowHeight;
            painter.setPen(lightRule);
            painter.drawLine(QPointF(0, y), QPointF(tableWidth, y));
        }

        // Foot.
        painter.setPen(Qt::black);
        painter.setFont(footerFont);
        // Placed from the bottom of the page, in the height that perPage left free, so a short
        // last page has its foot in the same place.
        painter.drawText(QRectF(0, page.height() - footHeight, page.width(), footHeight),
                         Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("Pagina %1 di %2").arg(p).arg(pages));
    }
    // Closing the painter finishes the print job, so its result is part of the answer.
    return painter.end();
}
