#pragma once

#include "app/PrintSupport.h"

#include <functional>

class QPrinter;
class QWidget;

// Prints a chart on one landscape page, over the whole printable area. The system's print
// dialog comes first; when it is cancelled nothing is printed. The printer's orientation is put
// back as it was afterwards, so the next print of another kind finds the printer as the user left
// it.
//
// A chart (a QChartView) is laid out afresh for the page, at the size the page would have on
// the screen, so its titles, axes and labels are placed for the paper and not copied from the
// window; `laidOut` runs after each layout (for the page, and again for the window afterwards),
// for what the chart's owner places itself (value marks, label counts). Any other widget is
// drawn as it stands on screen, stretched to the page.
//
// The printer and the print dialog are the program's shared ones (PrintSupport).
class ChartPrinter {
public:
    using PrintDialog = PrintSupport::PrintDialog;
    using LaidOut = std::function<void()>;

    // Prints the widget on the shared printer; true when a page was printed.
    static bool print(QWidget *widget, QWidget *parent = nullptr, const LaidOut &laidOut = {});
    // The same on a given printer.
    static bool print(QWidget *widget, QPrinter &printer, QWidget *parent = nullptr, const LaidOut &laidOut = {});

    // Renders the widget over the printer's page, without any dialog; false when the printer
    // could not be started.
    static bool render(QWidget *widget, QPrinter &printer, const LaidOut &laidOut = {});

    static QPrinter &sharedPrinter();

    // Replaces the print dialog (an empty function restores the system's); returns the previous.
    static PrintDialog setPrintDialog(PrintDialog dialog);
};
