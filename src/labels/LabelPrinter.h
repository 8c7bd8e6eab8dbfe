#pragma once

#include "labels/LabelFormat.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

class QPainter;
class QPaintDevice;
class QPrinter;
class QWidget;

// What one label shows: the QR Code of the full code, the code in large bold letters and the
// name under it.
struct LabelItem {
    QString code;
    QString name;
};

// Prints labels on a LabelFormat: one after the other along the rows of a sheet, from the first
// free label of the first sheet on (so a sheet already used in part is used up), on as many
// sheets as they take; one label per page on a label printer.
//
// The texts always fit their label: the code is as large as the label allows, smaller and on
// more lines (broken after a "/" where it can) when it is long, and never cut; the name takes
// the room left, smaller and wrapped as it needs. Only a name that does not fit even in the
// smallest type is cut, and ends with "…": the window tells which before printing.
class LabelPrinter {
public:
    // The texts of one label laid out in a box of the given size (device units of `device`).
    struct Text {
        QFont codeFont, nameFont;
        QStringList codeLines, nameLines;
        double gap = 0;            // between the code and the name
        bool shortened = false;    // the name (or, in a box far too small, the code) is cut
        double height(QPaintDevice *device) const;
    };
    static Text fit(const LabelItem &item, const QSizeF &box, QPaintDevice *device);

    // The positions of `items` whose texts do not fit whole on the format.
    static QList<int> shortened(const QList<LabelItem> &items, const LabelFormat &format, QPaintDevice *device);

    // The print dialog (PrintSupport) on the shared printer, then the print. False when the
    // dialog is cancelled or the printer cannot be started (a warning says so). The printer's
    // paper and margins are put back afterwards, so the next print of another kind finds them as
    // they were.
    static bool print(const QList<LabelItem> &items, const LabelFormat &format, int firstFree,
                      QWidget *parent = nullptr);
    static bool print(const QList<LabelItem> &items, const LabelFormat &format, int firstFree, QPrinter &printer,
                      QWidget *parent = nullptr);
    // Prints without a dialog or message on the printer as it is, set to the format's paper;
    // `pages` receives the number of pages. False when the printer cannot be started.
    static bool render(const QList<LabelItem> &items, const LabelFormat &format, int firstFree, QPrinter &printer,
                       int *pages = nullptr);
    // Sets the printer to the format's paper, without margins, drawing from the paper's corner.
    static void usePaper(QPrinter &printer, const LabelFormat &format);

    // Draws one label in `label` (device units); `mm` is the device's units per millimetre.
    static void paint(QPainter &painter, const QRectF &label, const LabelItem &item, double mm, bool sheet);

    // The box of the texts and the square of the code in a label of `size` millimetres.
    static QRectF codeSquare(const QSizeF &size, bool sheet);
    static QRectF textBox(const QSizeF &size, bool sheet);
};
