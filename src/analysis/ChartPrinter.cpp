#include "analysis/ChartPrinter.h"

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

bool ChartPrinter::print(QWidget *widget, QWidget *parent)
{
    return print(widget, sharedPrinter(), parent);
}

bool ChartPrinter::print(QWidget *widget, QPrinter &printer, QWidget *parent)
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
    return render(widget, printer);
}

bool ChartPrinter::render(QWidget *widget, QPrinter &printer)
{
    if (!widget)
        return false;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRect page = painter.viewport();
    if (auto *view = qobject_cast<QGraphicsView *>(widget)) {
        // A chart view draws its scene again at the printer's resolution, stretched.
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
