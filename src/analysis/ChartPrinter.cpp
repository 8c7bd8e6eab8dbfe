#include "analysis/ChartPrinter.h"

#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QWidget>

QPrinter &ChartPrinter::sharedPrinter()
{
    return PrintSupport::sharedPrinter();
}

ChartPrinter::PrintDialog ChartPrinter::setPrintDialog(PrintDialog dialog)
{
    return PrintSupport::setPrintDialog(std::move(dialog));
}

namespace {

// Lays the chart out at a size, at once (the chart's own layout otherwise waits for the event
// loop), then lets its owner place what it draws itself.
void layOut(QChart *chart, const QSizeF &size, const ChartPrinter::LaidOut &laidOut)
{
    chart->resize(size);
    // Twice: what the owner places may change the axes, and so the layout again.
    for (int pass = 0; pass < 2; ++pass) {
        if (QGraphicsLayout *layout = chart->layout())
            layout->activate();
        if (laidOut)
            laidOut();
    }
}

} // namespace

bool ChartPrinter::print(QWidget *widget, QWidget *parent, const LaidOut &laidOut)
{
    return print(widget, sharedPrinter(), parent, laidOut);
}

bool ChartPrinter::print(QWidget *widget, QPrinter &printer, QWidget *parent, const LaidOut &laidOut)
{
    if (!widget)
        return false;
    OrientationKeeper keeper(printer);
    // The dialog already shows the page as it will be printed.
    printer.setPageOrientation(QPageLayout::Landscape);
    if (!PrintSupport::askToPrint(printer, parent))
        return false;
    // The user may have turned the page in the dialog: the chart goes on a landscape page.
    printer.setPageOrientation(QPageLayout::Landscape);
    return render(widget, printer, laidOut);
}

bool ChartPrinter::render(QWidget *widget, QPrinter &printer, const LaidOut &laidOut)
{
    if (!widget)
        return false;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRect page = painter.viewport();
    auto *chartView = qobject_cast<QChartView *>(widget);
    if (QChart *chart = chartView ? chartView->chart() : nullptr) {
        // The page as large as it would stand on this screen.
        const QRectF inches = printer.pageLayout().paintRect(QPageLayout::Inch);
        const qreal dpi = chartView->logicalDpiX();
        const QSizeF onScreen = chart->size();
        const QSizeF paper(inches.width() * dpi, inches.height() * dpi);
        layOut(chart, paper, laidOut);
        chart->scene()->render(&painter, QRectF(page), chart->mapRectToScene(QRectF(QPointF(), paper)),
                               Qt::IgnoreAspectRatio);
        layOut(chart, onScreen, laidOut);
    } else if (auto *view = qobject_cast<QGraphicsView *>(widget)) {
        // A graphics view draws its scene again at the printer's resolution, stretched.
        view->render(&painter, QRectF(page), view->viewport()->rect(), Qt::IgnoreAspectRatio);
    } else {
        const QSize size = widget->size();
        if (size.width() > 0 && size.height() > 0) {
            painter.scale(double(page.width()) / size.width(), double(page.height()) / size.height());
            widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        }
    }
    return painter.end();
}
