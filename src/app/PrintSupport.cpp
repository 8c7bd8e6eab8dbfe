/*
 * Keeps one printer and one replaceable dialog function in function-local statics and handles the
 * steps around a print. askToPrint() has the user's choices written into the printer it is given,
 * and pagesToPrint() reads the range back from that printer, so it belongs after a confirmed
 * dialog. OrientationKeeper brackets the drawing.
 */
#include "app/PrintSupport.h"

#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>

namespace {

PrintSupport::PrintDialog &currentDialog()
{
    static PrintSupport::PrintDialog dialog;
    return dialog;
}

} // namespace

QPrinter &PrintSupport::sharedPrinter()
{
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

PrintSupport::PrintDialog PrintSupport::setPrintDialog(PrintDialog dialog)
{
    PrintDialog previous = currentDialog();
    currentDialog() = std::move(dialog);
    return previous;
}

bool PrintSupport::askToPrint(QPrinter &printer, QWidget *parent, bool pageRange)
{
    // A range chosen for an earlier print does not carry over to this one.
    printer.setPrintRange(QPrinter::AllPages);
    // With fromPage() at 0, pagesToPrint() returns the whole print unless the dialog sets a new
    // range.
    printer.setFromTo(0, 0);
    if (const PrintDialog &dialog = currentDialog())
        return dialog(printer, parent);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QObject::tr("Stampa"));
    QAbstractPrintDialog::PrintDialogOptions options = dialog.options();
    options.setFlag(QAbstractPrintDialog::PrintSelection, false);
    options.setFlag(QAbstractPrintDialog::PrintCurrentPage, false);
    options.setFlag(QAbstractPrintDialog::PrintPageRange, pageRange);
    dialog.setOptions(options);
    if (pageRange)
        dialog.setMinMax(1, 9999);
    return dialog.exec() == QDialog::Accepted;
}

void PrintSupport::pagesToPrint(const QPrinter &printer, int pages, int *first, int *last)
{
    *first = 1;
    *last = pages;
    // For 5 pages, a range of 2 to 9 gives 2 to 5, and 8 to 9 gives 5 to 5: first does not pass
    // last.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        *last = printer.toPage() > 0 ? std::min(printer.toPage(), pages) : pages;
        *first = std::min(printer.fromPage(), *last);
    }
}

QString PrintSupport::startFailure(const QPrinter &printer)
{
    if (!printer.outputFileName().isEmpty())
        return QStringLiteral("Impossibile stampare sul file %1: il file non si può scrivere "
                              "(la cartella manca o non è accessibile).")
            .arg(QFileInfo(printer.outputFileName()).absoluteFilePath());
    const QString name = printer.printerName();
    return name.isEmpty() ? QStringLiteral("Impossibile avviare la stampa: nessuna stampante disponibile.")
                          : QStringLiteral("Impossibile avviare la stampa sulla stampante \"%1\".").arg(name);
}

// Holds the printer by reference, so the printer must outlive the keeper.
OrientationKeeper::OrientationKeeper(QPrinter &printer)
    : m_printer(printer), m_orientation(printer.pageLayout().orientation())
{
}

OrientationKeeper::~OrientationKeeper()
{
    // Being in the destructor, this also runs on an early return or an exception.
    m_printer.setPageOrientation(m_orientation);
}
