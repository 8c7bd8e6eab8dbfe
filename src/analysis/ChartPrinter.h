#pragma once

#include "app/PrintSupport.h"

class QPrinter;
class QWidget;

// Prints a chart (any widget; a QChartView is rendered through its scene) on one landscape
// page, stretched to the whole printable area. The system's print dialog comes first; when it
// is cancelled nothing is printed. The printer's orientation is put back as it was afterwards,
// so the next print of another kind finds the printer as the user left it.
//
// The printer and the print dialog are the program's shared ones (PrintSupport).
class ChartPrinter {
public:
    using PrintDialog = PrintSupport::PrintDialog;

    // Prints the widget on the shared printer; true when a page was printed.
    static bool print(QWidget *widget, QWidget *parent = nullptr);
    // The same on a given printer.
    static bool print(QWidget *widget, QPrinter &printer, QWidget *parent = nullptr);

    // Renders the widget stretched over the printer's page, without any dialog; false when
    // the printer could not be started.
    static bool render(QWidget *widget, QPrinter &printer);

    static QPrinter &sharedPrinter();

    // Replaces the print dialog (an empty function restores the system's); returns the previous.
    static PrintDialog setPrintDialog(PrintDialog dialog);
};
