/*
 * Lays a Sheet out on the printer's pages, breaking them where a block no longer fits. render()
 * runs Layout twice over the same sheet: first without a painter to learn the number of pages,
 * then with one to draw the chosen range, each page with "Pagina x di y" at its foot. Both passes
 * go through the same code and move the same vertical position m_y; only the drawing calls are
 * skipped outside the pages wanted. Whatever changes m_y or breaks a page must therefore not
 * depend on drawing(), or the page count and the printed pages would disagree.
 */
#include "sheets/SheetPrinter.h"

#include "app/Messages.h"
#include "app/PrintSupport.h"
#include "data/Clock.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {

// Sizes in points; the painter works in the printer's pixels.
constexpr double HeadingPoints = 10, TitlePoints = 16, SectionPoints = 11, BodyPoints = 9, FootPoints = 7.5;

QFont font(double points, bool bold = false, bool italic = false)
{
    QFont f = QApplication::font();
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// One pass over the sheet: with no painter it only counts the pages; with one it draws the pages
// of the range [first, last] and moves the printer on between them.
class Layout {
public:
    // The metrics are made for the printer, so widths and heights come out in its pixels. The
    // page's size is read once here: orientation and paper must be settled before a Layout is
    // constructed.
    Layout(const Sheet &sheet, QPrinter &printer, QPainter *painter, int first, int last, int pages,
           const QDateTime &printedAt)
        : m_sheet(sheet), m_printer(printer), m_painter(painter), m_first(first), m_last(last), m_pages(pages),
          m_printedAt(printedAt), m_body(font(BodyPoints)), m_bold(font(BodyPoints, true)),
          m_italic(font(BodyPoints, false, true)), m_bodyMetrics(m_body, &printer), m_boldMetrics(m_bold, &printer)
    {
        QPageLayout layout = printer.pageLayout();
        const QRectF paint = QRectF(layout.paintRectPixels(printer.resolution()));
        m_width = paint.width();
        m_height = paint.height();
        // Printer pixels per point, for pen widths: at 600 dpi one point is about 8.33 pixels.
        m_point = printer.resolution() / 72.0;
        m_line = m_bodyMetrics.lineSpacing();
        m_pad = m_bodyMetrics.averageCharWidth() * 0.6;
        const QFontMetricsF foot(font(FootPoints), &printer);
        // The footer text takes the lowest 1.3 of its lines and the rule stands 0.4 above that, so
        // reserving 2.2 leaves half a line between the rule and the content.
        m_footHeight = foot.lineSpacing() * 2.2;
        m_bottom = m_height - m_footHeight;
    }

    // Meant for one call per object, since the position and page number are not reset. The last
    // page number reached is also the page count.
    int run()
    {
        startPage();
        for (const SheetSection &section : m_sheet.sections)
            layOut(section);
        endPage();
        return m_page;
    }

private:
    // Tested by the primitives and before each direct use of the painter. It is false throughout
    // the counting pass, when the painter is null.
    bool drawing() const { return m_painter && m_page >= m_first && m_page <= m_last; }

    // ---- pages

    void startPage()
    {
        m_y = 0;
        if (m_page == 1) {
            const QFontMetricsF heading(font(HeadingPoints), &m_printer);
            if (!m_sheet.heading.isEmpty()) {
                text(QRectF(0, m_y, m_width, heading.lineSpacing()), font(HeadingPoints), Qt::AlignLeft | Qt::AlignVCenter,
                     heading.elidedText(m_sheet.heading, Qt::ElideRight, m_width), QColor(70, 70, 70));
                m_y += heading.lineSpacing() * 1.3;
            }
            const QFont titleFont = font(TitlePoints, true);
            const QFontMetricsF title(titleFont, &m_printer);
            const QFont statusFont = font(SectionPoints, true);
            const QFontMetricsF status(statusFont, &m_printer);
            // The status box is measured first, because the title gets the width it leaves and is
            // cut with an ellipsis if longer.
            double statusWidth = 0;
            if (!m_sheet.status.isEmpty()) {
                statusWidth = status.horizontalAdvance(m_sheet.status) + 4 * m_pad;
                // Half the difference between the two heights centres the box on the title's line.
                const QRectF box(m_width - statusWidth, m_y + (title.lineSpacing() - status.lineSpacing() * 1.4) / 2,
                                 statusWidth, status.lineSpacing() * 1.4);
                if (drawing()) {
                    m_painter->setPen(QPen(Qt::black, 1.2 * m_point));
                    m_painter->setBrush(Qt::NoBrush);
                    m_painter->drawRect(box);
                }
                text(box, statusFont, Qt::AlignCenter, m_sheet.status);
            }
            const double titleWidth = m_width - statusWidth - 2 * m_pad;
            text(QRectF(0, m_y, titleWidth, title.lineSpacing()), titleFont, Qt::AlignLeft | Qt::AlignVCenter,
                 title.elidedText(m_sheet.title, Qt::ElideRight, titleWidth));
            m_y += title.lineSpacing() * 1.15;
        } else {
            const QFont small = font(FootPoints + 0.5);
            const QFontMetricsF metrics(small, &m_printer);
            QString line = m_sheet.title + QStringLiteral(" (segue)");
            if (!m_sheet.heading.isEmpty())
                line = m_sheet.heading + QStringLiteral(" — ") + line;
            text(QRectF(0, m_y, m_width, metrics.lineSpacing()), small, Qt::AlignLeft | Qt::AlignVCenter,
                 metrics.elidedText(line, Qt::ElideRight, m_width), QColor(70, 70, 70));
            m_y += metrics.lineSpacing() * 1.2;
        }
        rule(m_y, 0.8, QColor(60, 60, 60));
        m_y += m_line * 0.8;
        // Where the content of this page begins. need() and layOut() compare m_y with it to tell
        // whether anything has been placed yet.
        m_top = m_y;
    }

    void endPage()
    {
        // The footer sits in the space reserved below m_bottom and does not move m_y, so leaving
        // early has no effect on the layout.
        if (!drawing())
            return;
        const QFont foot = font(FootPoints);
        const QFontMetricsF metrics(foot, &m_printer);
        const double top = m_height - metrics.lineSpacing() * 1.3;
        rule(top - metrics.lineSpacing() * 0.4, 0.4, QColor(150, 150, 150));
        const QRectF band(0, top, m_width, metrics.lineSpacing() * 1.3);
        text(band, foot, Qt::AlignLeft | Qt::AlignBottom,
             QStringLiteral("Stampato il %1 alle %2")
                 .arg(m_printedAt.date().toString(QStringLiteral("dd/MM/yyyy")),
                      m_printedAt.time().toString(QStringLiteral("hh:mm"))));
        // The total comes from the counting pass. Printing only pages 2 and 3 of 5 still gives
        // "Pagina 2 di 5".
        text(band, foot, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("Pagina %1 di %2").arg(m_page).arg(m_pages));
    }

    void breakPage()
    {
        endPage();
        // The painter starts on a fresh page, so the printer moves on only between two pages of
        // the range. For pages 2 to 3 of 5 this happens once, on leaving page 2: skipped pages
        // leave no blank sheet before or after.
        if (m_painter && m_page >= m_first && m_page < m_last)
            m_printer.newPage();
        // The number changes after the footer and before the next header, since both print it or
        // decide by it.
        ++m_page;
        startPage();
    }

    // Goes to a new page unless `height` still fits on this one (or the page is still empty).
    void need(double height)
    {
        // The second condition stops a block taller than a whole page from breaking again and
        // again: on an empty page it is placed anyway. The half pixel absorbs rounding.
        if (m_y + height > m_bottom && m_y > m_top + 0.5)
            breakPage();
    }

    // ---- drawing primitives (nothing happens outside the pages being drawn)

    void text(const QRectF &box, const QFont &f, int flags, const QString &s, const QColor &colour = Qt::black)
    {
        if (!drawing() || s.isEmpty())
            return;
        m_painter->setFont(f);
        m_painter->setPen(colour);
        m_painter->drawText(box, flags, s);
    }

    void rule(double y, double points, const QColor &colour, double from = 0, double to = -1)
    {
        if (!drawing())
            return;
        m_painter->setPen(QPen(colour, points * m_point));
        // A negative `to` stands for the right edge of the page.
        m_painter->drawLine(QPointF(from, y), QPointF(to < 0 ? m_width : to, y));
    }

    void frame(const QRectF &box)
    {
        if (!drawing())
            return;
        m_painter->setPen(QPen(QColor(150, 150, 150), 0.4 * m_point));
        m_painter->setBrush(Qt::NoBrush);
        m_painter->drawRect(box);
    }

    double wrappedHeight(const QFontMetricsF &metrics, double width, const QString &s) const
    {
        // An empty text still counts as one line, so that an empty cell keeps the height of a row.
        // Otherwise the text is wrapped in a practically endless rectangle with the same word-wrap
        // flag drawRow() uses, so the height measured is the height drawn.
        if (s.isEmpty())
            return metrics.lineSpacing();
        return metrics.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e7), Qt::TextWordWrap, s).height();
    }

    // ---- blocks

    void layOut(const SheetSection &section)
    {
        // The gap separates a section from what stands above it; at the top of a page there is
        // nothing to separate.
        if (m_y > m_top + 0.5)
            m_y += m_line * 0.7;
        if (!section.title.isEmpty()) {
            const QFont titleFont = font(SectionPoints, true);
            const QFontMetricsF metrics(titleFont, &m_printer);
            const double height = metrics.lineSpacing() * 1.35;
            // The heading stays with the start of its section: its fields and the first rows of
            // its table, or its first lines.
            const double fields = (section.fields.size() + 1) / 2 * m_line * 1.5;
            // The fields are estimated at two to a line, rounded up: three fields take two lines
            // of 1.5, that is 3 text lines. With a table after them the space asked for is the
            // heading plus 7.5 lines. A long value may take more, and flowText() then breaks the
            // page by itself.
            need(height + fields + m_line * (section.table.isEmpty() ? 2.5 : 4.5));
            text(QRectF(0, m_y, m_width, metrics.lineSpacing()), titleFont, Qt::AlignLeft | Qt::AlignVCenter, section.title);
            rule(m_y + metrics.lineSpacing() * 1.1, 0.5, QColor(120, 120, 120));
            m_y += height;
        }
        if (!section.fields.isEmpty())
            fields(section.fields);
        if (!section.text.isEmpty())
            flowText(QString(), section.text, 0, m_width);
        if (!section.table.isEmpty())
            table(section.table);
        if (section.noteLines > 0)
            lines(section.noteLines);
        if (!section.signatures.isEmpty())
            signatures(section.signatures);
    }

    // Text broken into lines that flow over pages; a label, when given, stands before the first
    // line in bold.
    void flowText(const QString &label, const QString &s, double x, double width)
    {
        // The label's width is taken off every line, not just the first, so the following lines
        // stand aligned under the value.
        double labelWidth = 0;
        if (!label.isEmpty())
            labelWidth = m_boldMetrics.horizontalAdvance(label) + m_pad * 2;
        // Works on a copy, because replace() changes the string in place. Both kinds of line
        // ending then split alike.
        const QStringList paragraphs = QString(s).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'));
        bool firstLine = true;
        for (const QString &paragraph : paragraphs) {
            QTextLayout layout(paragraph, m_body, &m_printer);
            QTextOption option;
            // A word longer than the line is broken inside, so that a long code or path does not
            // run off the page.
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            for (;;) {
                QTextLine line = layout.createLine();
                if (!line.isValid())
                    break;
                // The width must be set before the next createLine(), as it decides how much text
                // this line takes and where the next one begins.
                line.setLineWidth(std::max(1.0, width - labelWidth));
            }
            layout.endLayout();
            // Gives an empty paragraph one line of height, so blank lines in the text show as such
            // on paper.
            const int count = std::max(1, layout.lineCount());
            for (int i = 0; i < count; ++i) {
                // Asked line by line, so a long paragraph can go on over the page break instead of
                // moving as a whole.
                need(m_line);
                if (firstLine && !label.isEmpty())
                    text(QRectF(x, m_y, labelWidth, m_line), m_bold, Qt::AlignLeft | Qt::AlignVCenter, label);
                firstLine = false;
                if (drawing() && i < layout.lineCount()) {
                    QTextLine line = layout.lineAt(i);
                    m_painter->setPen(Qt::black);
                    // draw() adds the line's own offset within its layout; subtracting it leaves
                    // m_y alone in charge, also after a page break in the middle of a paragraph.
                    line.draw(m_painter, QPointF(x + labelWidth, m_y - line.y()));
                }
                m_y += m_line;
            }
        }
    }

    void fields(const QList<SheetField> &list)
    {
        const double gap = m_pad * 4;
        const double half = (m_width - gap) / 2;
        double labelWidth = 0;
        for (const SheetField &f : list)
            labelWidth = std::max(labelWidth, m_boldMetrics.horizontalAdvance(f.label));
        // All labels share the width of the longest so that the values line up, but never more
        // than 45% of the half page. With a width of 1000 and a gap of 40 each half is 480, the
        // labels get at most 216 and the values at least 264.
        labelWidth = std::min(labelWidth + m_pad * 2, half * 0.45);
        const double valueWidth = half - labelWidth;
        const double rowHeight = m_line * 1.5;

        auto pair = [&](const SheetField &f, double x) {
            text(QRectF(x, m_y, labelWidth, rowHeight), m_bold, Qt::AlignLeft | Qt::AlignVCenter,
                 m_boldMetrics.elidedText(f.label, Qt::ElideRight, labelWidth - m_pad));
            if (f.blank)
                rule(m_y + rowHeight - m_line * 0.2, 0.4, QColor(120, 120, 120), x + labelWidth, x + half);
            else
                text(QRectF(x + labelWidth, m_y, valueWidth, rowHeight), m_body, Qt::AlignLeft | Qt::AlignVCenter, f.value);
        };
        // The short field waiting for a partner on its line. It points into `list`, which stays
        // unchanged throughout. Short A and B, long C and short D give three rows: A with B, C by
        // itself, D by itself.
        const SheetField *pending = nullptr;
        auto flush = [&](const SheetField *second) {
            // Room is claimed once for both fields, before either is drawn, so a pair never splits
            // over two pages.
            need(rowHeight);
            pair(*pending, 0);
            if (second)
                pair(*second, half + gap);
            m_y += rowHeight;
            pending = nullptr;
        };
        for (const SheetField &f : list) {
            const bool wide = !f.blank
                && (f.value.contains(QLatin1Char('\n')) || m_bodyMetrics.horizontalAdvance(f.value) > valueWidth);
            if (!wide) {
                if (pending)
                    flush(&f);
                else
                    pending = &f;
                continue;
            }
            // A field still waiting is printed before the long value, which keeps the fields in
            // their given order.
            if (pending)
                flush(nullptr);
            // A long value: its own line, as wide as the page, wrapped.
            m_y += m_line * 0.25;
            flowText(f.label, f.value, 0, m_width);
            m_y += m_line * 0.25;
        }
        if (pending)
            flush(nullptr);
    }

public:
    // The widths of a table's columns across the page, as table() draws them.
    QList<double> columnWidths(const SheetTable &t) const
    {
        const int columns = t.titles.size();
        // Columns beyond the end of the flags count as text.
        auto isNumeric = [&](int c) { return c < t.numeric.size() && t.numeric.at(c); };
        const int labelSpan = totalsSpan(t);
        // Each column's natural width (every text on one line) and its least (no word broken,
        // no number wrapped; titles may wrap between words).
        QList<double> natural(columns, 0.0), least(columns, 0.0), widths(columns, 0.0);
        auto longestWord = [](const QFontMetricsF &metrics, const QString &text) {
            double w = 0;
            for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                w = std::max(w, metrics.horizontalAdvance(word));
            return w;
        };
        for (int c = 0; c < columns; ++c) {
            double full = m_boldMetrics.horizontalAdvance(t.titles.at(c));
            double min = longestWord(m_boldMetrics, t.titles.at(c));
            auto measure = [&](const QFontMetricsF &metrics, const QString &cell) {
                full = std::max(full, metrics.horizontalAdvance(cell));
                // A number's least width is its full width, whereas a text can shrink to its
                // longest word.
                min = std::max(min, isNumeric(c) ? metrics.horizontalAdvance(cell) : longestWord(metrics, cell));
            };
            for (const QStringList &row : t.rows)
                measure(m_bodyMetrics, row.value(c));
            // A totals label that runs over several cells is left out, since otherwise a text like
            // "Totale (ricambi: 12)" would widen the first column for nothing. value() gives an
            // empty string where a row has fewer cells than titles.
            if (c > 0 || labelSpan == 1)
                measure(m_boldMetrics, t.totals.value(c));
            // A figure to be written in by hand (an amount, hours) needs room for one.
            if (t.blankRows > 0 && isNumeric(c))
                measure(m_bodyMetrics, writableFigure());
            natural[c] = std::ceil(full + 2 * m_pad);
            least[c] = std::ceil(min + 2 * m_pad);
        }
        double naturalSum = 0, leastSum = 0;
        for (int c = 0; c < columns; ++c) {
            naturalSum += natural.at(c);
            leastSum += least.at(c);
        }
        // On a page 500 wide, a text column of 200 and a number column of 100 leave 200 spare; all
        // of it goes to the text, giving 400 and 100. If no column is text, each grows in
        // proportion to its own width.
        if (naturalSum <= m_width) {
            // Room to spare goes to the texts (to every column in a table of numbers).
            double textSum = 0;
            for (int c = 0; c < columns; ++c)
                textSum += isNumeric(c) ? 0 : natural.at(c);
            for (int c = 0; c < columns; ++c) {
                const double share = textSum > 0 ? (isNumeric(c) ? 0 : natural.at(c) / textSum) : natural.at(c) / naturalSum;
                widths[c] = natural.at(c) + (m_width - naturalSum) * share;
            }
        } else if (leastSum <= m_width) {
            // Each column gets its least, and what is left in proportion to what it still lacks.
            for (int c = 0; c < columns; ++c)
                widths[c] = least.at(c) + (m_width - leastSum) * (natural.at(c) - least.at(c)) / (naturalSum - leastSum);
        } else {
            // Even the least widths are too wide, so all shrink by the same factor: 600 and 400 on
            // a page of 500 become 300 and 200.
            for (int c = 0; c < columns; ++c)
                widths[c] = least.at(c) * m_width / leastSum;
        }
        return widths;
    }

    // What a column of figures filled in by hand must hold.
    static QString writableFigure() { return QLocale().toCurrencyString(99999.99); }

private:
    // The label of the totals row runs over the empty cells after it.
    static int totalsSpan(const SheetTable &t)
    {
        // Nine titles with a label, seven empty cells and an amount give 8. Without a totals row
        // the answer is 1, and missing cells at the end count as empty.
        int span = 1;
        while (!t.totals.isEmpty() && span < t.titles.size() && t.totals.value(span).isEmpty())
            ++span;
        return span;
    }

    void table(const SheetTable &t)
    {
        const int columns = t.titles.size();
        // A table with only blank rows or only totals is still drawn as a table.
        if (t.rows.isEmpty() && t.blankRows == 0 && t.totals.isEmpty()) {
            need(m_line * 1.4);
            text(QRectF(0, m_y, m_width, m_line * 1.4), m_italic, Qt::AlignLeft | Qt::AlignVCenter, t.none);
            m_y += m_line * 1.4;
            return;
        }
        auto isNumeric = [&](int c) { return c < t.numeric.size() && t.numeric.at(c); };

        const int labelSpan = totalsSpan(t);
        const QList<double> widths = columnWidths(t);

        // A cell's left edge and width; the totals label takes the cells it runs over.
        auto span = [&](int c, bool totals) { return totals && c == 0 ? labelSpan : 1; };
        auto cellWidth = [&](int c, int count) {
            double w = 0;
            for (int i = c; i < c + count; ++i)
                w += widths.at(i);
            return w;
        };
        // Steps over the cells exactly as drawRow() does and wraps at the same inner width, so the
        // totals label is measured across all the cells it covers. The tallest cell sets the
        // height, plus half a line of air.
        auto rowHeight = [&](const QStringList &cells, const QFontMetricsF &metrics, bool totals = false) {
            double h = m_line;
            for (int c = 0; c < columns && c < cells.size(); c += span(c, totals))
                h = std::max(h, wrappedHeight(metrics, cellWidth(c, span(c, totals)) - 2 * m_pad, cells.at(c)));
            return h + m_line * 0.5;
        };
        auto drawRow = [&](const QStringList &cells, const QFont &f, double height, const QColor &fill, bool totals = false) {
            double x = 0;
            // The loop follows the columns, not the cells given: a row with an empty list still
            // gets its frames, which is how the rows to fill in by hand are made.
            for (int c = 0; c < columns; c += span(c, totals)) {
                const QRectF cell(x, m_y, cellWidth(c, span(c, totals)), height);
                // An invalid colour, as QColor() makes, means no background.
                if (drawing() && fill.isValid())
                    m_painter->fillRect(cell, fill);
                frame(cell);
                if (c < cells.size() && drawing()) {
                    // Words never break: a column narrower than a word (only when even the
                    // least widths do not fit the page) cuts it at its edge.
                    m_painter->save();
                    m_painter->setClipRect(cell);
                    // The totals label stays left-aligned even when the first column holds
                    // numbers.
                    text(cell.adjusted(m_pad, 0, -m_pad, 0), f,
                         (isNumeric(c) && !(totals && c == 0) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter
                             | Qt::TextWordWrap,
                         cells.at(c));
                    m_painter->restore();
                }
                x += cell.width();
            }
            m_y += height;
        };
        const double headerHeight = rowHeight(t.titles, m_boldMetrics);
        const QColor headerFill(232, 232, 232);
        // Titles and first row are claimed together, so the titles are not left alone at the foot
        // of a page. With no rows, the height of a blank row stands in.
        const double firstRow = t.rows.isEmpty() ? m_line * 1.9 : rowHeight(t.rows.first(), m_bodyMetrics);
        need(headerHeight + firstRow);
        drawRow(t.titles, m_bold, headerHeight, headerFill);
        // Rows move to the next page whole, under repeated titles. The check comes before the row
        // is drawn, because drawRow() itself only moves m_y and never breaks the page.
        auto place = [&](double height) {
            if (m_y + height > m_bottom) {
                breakPage();
                drawRow(t.titles, m_bold, headerHeight, headerFill);
            }
        };
        for (const QStringList &row : t.rows) {
            const double h = rowHeight(row, m_bodyMetrics);
            place(h);
            drawRow(row, m_body, h, QColor());
        }
        for (int i = 0; i < t.blankRows; ++i) {
            place(m_line * 1.9);
            drawRow(QStringList(), m_body, m_line * 1.9, QColor());
        }
        if (!t.totals.isEmpty()) {
            const double h = rowHeight(t.totals, m_boldMetrics, true);
            place(h);
            rule(m_y, 0.8, QColor(60, 60, 60));
            drawRow(t.totals, m_bold, h, QColor(245, 245, 245), true);
        }
    }

    void lines(int count)
    {
        const double height = m_line * 2;
        // The ruled lines are claimed as one block, so that they stay together where a page can
        // hold them.
        need(height * count);
        for (int i = 0; i < count; ++i) {
            m_y += height;
            rule(m_y - m_line * 0.3, 0.4, QColor(140, 140, 140));
        }
    }

    void signatures(const QStringList &captions)
    {
        const int n = captions.size();
        const double gap = m_pad * 6;
        // The caller makes sure there is at least one caption, so the division is valid. Three
        // captions on a width of 1000 with gaps of 30 get (1000 - 60) / 3, about 313 each.
        const double width = (m_width - gap * (n - 1)) / n;
        const double height = m_line * 4.5;
        m_y += m_line * 0.6;
        // Caption and line to sign on must share a page, so the full height is claimed before the
        // first is drawn.
        need(height);
        for (int i = 0; i < n; ++i) {
            const double x = i * (width + gap);
            text(QRectF(x, m_y, width, m_line), m_body, Qt::AlignLeft | Qt::AlignVCenter, captions.at(i));
            rule(m_y + height - m_line * 0.3, 0.5, QColor(60, 60, 60), x, x + width);
        }
        m_y += height;
    }

    // Held by reference, like the printer: both must outlive the Layout.
    const Sheet &m_sheet;
    QPrinter &m_printer;
    QPainter *m_painter;
    const int m_first, m_last, m_pages;
    const QDateTime m_printedAt;
    // Must stay declared before the metrics below, which are constructed from these fonts.
    const QFont m_body, m_bold, m_italic;
    const QFontMetricsF m_bodyMetrics, m_boldMetrics;
    double m_width = 0, m_height = 0, m_point = 1, m_line = 1, m_pad = 1, m_footHeight = 0, m_bottom = 0;
    // The current height on the page and where its content begins, both measured down from the top
    // of the printable area.
    double m_y = 0, m_top = 0;
    int m_page = 1;
};

} // namespace

bool SheetPrinter::print(const Sheet &sheet, QWidget *parent)
{
    return print(sheet, PrintSupport::sharedPrinter(), parent);
}

bool SheetPrinter::print(const Sheet &sheet, QPrinter &printer, QWidget *parent)
{
    OrientationKeeper keeper(printer);
    // Set before the dialog is shown and before anything is measured, since the layout depends on
    // the page's width.
    printer.setPageOrientation(QPageLayout::Portrait);
    if (!PrintSupport::askToPrint(printer, parent, true))
        return false;
    // False is returned both when askToPrint() declines and when printing fails, but only the
    // failure is reported here with a message.
    if (render(sheet, printer))
        return true;
    Messages::warning(PrintSupport::startFailure(printer), parent);
    return false;
}

QList<double> SheetPrinter::columnWidths(const SheetTable &table, QPrinter &printer)
{
    const Sheet none;
    // Only measures: with no painter, and without run(), the empty sheet and the zero page range
    // play no part. The widths are for the page the printer is set to at this moment.
    return Layout(none, printer, nullptr, 0, 0, 0, QDateTime()).columnWidths(table);
}

bool SheetPrinter::render(const Sheet &sheet, QPrinter &printer, const QDateTime &printedAt, int *pageCount)
{
    // The time is fixed once, so all the pages bear the same one even if printing runs past the
    // minute.
    const QDateTime at = printedAt.isValid() ? printedAt : Clock::now();
    const int pages = Layout(sheet, printer, nullptr, 0, 0, 0, at).run();
    // This is the length of the whole sheet, not of the range printed, and it is set even if the
    // painter then cannot start.
    if (pageCount)
        *pageCount = pages;
    int first = 1, last = pages;
    // Starts from the whole sheet and lets the printer's settings narrow it. The count has to come
    // first, as the range is worked out against it.
    PrintSupport::pagesToPrint(printer, pages, &first, &last);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    painter.setRenderHint(QPainter::TextAntialiasing);
    Layout(sheet, printer, &painter, first, last, pages, at).run();
    // Ending the painter explicitly lets its result reach the caller; the destructor would discard
    // it.
    return painter.end();
}
