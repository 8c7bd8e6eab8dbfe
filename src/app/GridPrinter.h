#pragma once

#include <QPageLayout>
#include <QString>

class QDate;

class QPrinter;
class QTableView;
class QWidget;

// Prints a list as a table: every row of its model (not only those on screen), the visible
// columns with the texts the list shows. Each page carries the title, the subtitle (for
// instance the period the figures cover), the column titles and "Pagina N di M" at its foot;
// rows are separated by light rules, cells keep the list's alignment (numbers to the right) and
// text colour, and texts too long for their column are cut with an ellipsis. The columns take
// the page's width: when they are wider, the widest ones give up room first. A list without rows
// prints its column titles and a line saying so.
class GridPrinter {
public:
    // The print dialog (PrintSupport) on the shared printer, then the print. False when the
    // dialog is cancelled (nothing printed) or the printer cannot be started (a warning says so).
    static bool print(const QTableView *grid, const QString &title, const QString &subtitle,
                      QWidget *parent = nullptr);
    // The same on a given printer. The printer's orientation is put back afterwards.
    static bool print(const QTableView *grid, QPrinter &printer, const QString &title, const QString &subtitle,
                      QWidget *parent = nullptr);

    // Prints without any dialog or message, on the printer as it is set (only the page range
    // chosen in it, when there is one); false when the printer cannot be started. `pages`
    // receives the number of pages of the whole table.
    static bool render(const QTableView *grid, QPrinter &printer, const QString &title, const QString &subtitle,
                       int *pages = nullptr);

    // The subtitle of a print over a period: "Periodo: dal 01/03/2005 al 31/03/2005"; a period
    // not chosen yet (an invalid start) says so.
    static QString periodSubtitle(const QDate &start, const QDate &end);

    // Landscape when the columns at their natural widths do not fit across a portrait page.
    static QPageLayout::Orientation orientationFor(const QTableView *grid, const QPrinter &printer);
};
