#pragma once

#include "Sheet.h"

#include <QDateTime>

class QPrinter;
class QWidget;

// Prints a Sheet on portrait pages. The first page opens with the heading and the title in large
// type; the following ones repeat them in small type. Sections flow one under the other: a
// section's heading never stays alone at the foot of a page, a table that goes on over a page
// break repeats its column titles, a paragraph breaks between lines, and a group of fields, the
// ruled lines and the signature boxes move whole to the next page when they do not fit. Every
// page ends with the time of printing and "Pagina N di M". A table's columns share the page's
// width: each as wide as its longest cell where they fit, texts taking the room to spare; the
// columns of figures of a table with rows to fill in by hand hold a written amount.
class SheetPrinter {
public:
    // The print dialog (PrintSupport) on the shared printer, then the print. False when the
    // dialog is cancelled or the printer cannot be started (a warning says so).
    static bool print(const Sheet &sheet, QWidget *parent = nullptr);
    static bool print(const Sheet &sheet, QPrinter &printer, QWidget *parent = nullptr);

    // Prints without any dialog or message on the printer as it is set (the page range chosen in
    // it, when there is one). `printedAt` is the time the foot shows (now when null); `pages`
    // receives the number of pages of the whole sheet. False when the printer cannot start.
    static bool render(const Sheet &sheet, QPrinter &printer, const QDateTime &printedAt = QDateTime(),
                       int *pages = nullptr);

    // The widths of a table's columns as they print on the printer's page, in its pixels.
    static QList<double> columnWidths(const SheetTable &table, QPrinter &printer);
};
