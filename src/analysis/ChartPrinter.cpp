#include "analysis/ChartPrinter.h"

#include <QGraphicsView>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

namespace {

bool systemPrintDialog(QPrinter &printer, QWidget *parent)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QObject::tr("Stampa"));
    return dialog.exec() == QDialog::Accepted;
}

ChartPrinter::PrintDialog &currentDialog()
{
    static ChartPrinter::PrintDialog dialog;
    return dialog;
}

// Puts the printer's orientation back when printing ends, however it ends.
class OrientationKeeper {
public:
    explicit OrientationKeeper(QPrinter &printer)
        : m_printer(printer), m_orientation(printer.pageLayout().orientation())
    {
    }
    ~OrientationKeeper() { m_printer.setPageOrientation(m_orientation); }

private:
    QPrinter &m_printer;
    QPageLayout::Orientation m_orientation;
};

} // namespace

QPrinter &ChartPrinter::sharedPrinter()
{
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

ChartPrinter::PrintDialog ChartPrinter::setPrintDialog(PrintDialog dialog)
{
    PrintDialog previous = currentDialog();
    currentDialog() = std::move(dialog);
    return previous;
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
    const PrintDialog &dialog = currentDialog();
    const bool accepted = dialog ? dialog(printer, parent) : systemPrintDialog(printer, parent);
    if (!accepted)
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
