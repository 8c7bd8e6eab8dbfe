#pragma once

#include <QPageLayout>
#include <functional>

class QPrinter;
class QWidget;

// The program's printer and its print dialog, shared by every kind of print (charts, lists).
//
// The program keeps one printer (sharedPrinter()), so the choices made in the print dialog
// (printer, copies, "print to file") stay for the next print.
class PrintSupport {
public:
    // Shows the print dialog for the printer; true when the user confirmed it. Tests replace
    // it (setPrintDialog) with one that, for instance, points the printer at a PDF file.
    using PrintDialog = std::function<bool(QPrinter &printer, QWidget *parent)>;

    static QPrinter &sharedPrinter();

    // Replaces the print dialog (an empty function restores the system's); returns the previous.
    static PrintDialog setPrintDialog(PrintDialog dialog);

    // Runs the print dialog in use (the system's unless replaced); true when confirmed.
    // `pageRange` lets the user choose the pages to print.
    static bool askToPrint(QPrinter &printer, QWidget *parent, bool pageRange = false);

    // The pages of a print of `pages` pages to draw: the range chosen in the dialog, when one
    // was, within the print; else all of them.
    static void pagesToPrint(const QPrinter &printer, int pages, int *first, int *last);

    // The message for a printer that could not be started.
    static QString startFailure(const QPrinter &printer);
};

// Puts the printer's orientation back when printing ends, however it ends, so the next print of
// another kind finds the printer as the user left it.
class OrientationKeeper {
public:
    explicit OrientationKeeper(QPrinter &printer);
    ~OrientationKeeper();
    OrientationKeeper(const OrientationKeeper &) = delete;
    OrientationKeeper &operator=(const OrientationKeeper &) = delete;

private:
    QPrinter &m_printer;
    QPageLayout::Orientation m_orientation;
};
