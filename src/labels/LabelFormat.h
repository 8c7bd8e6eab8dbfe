#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

// A kind of label paper: an A4 sheet of die-cut labels in rows and columns, or the single label
// a label printer feeds. All measures in millimetres, from the page's top left corner.
struct LabelFormat {
    QString id;            // stable name ("A4-3x8")
    QString title;         // as the window lists it
    QSizeF page;           // the paper
    QSizeF label;          // one label
    int columns = 1;
    int rows = 1;
    double left = 0, top = 0;          // the first label's corner
    double pitchX = 0, pitchY = 0;     // from one label's corner to the next one's

    int perPage() const { return columns * rows; }
    bool isSheet() const { return perPage() > 1; }
    // Label `index` of a page (0 = top left, then along the row), in millimetres.
    QRectF labelRect(int index) const;
    // How many pages `count` labels take when the first one goes on label `firstFree` (1 = the
    // first) of the first page.
    int pagesFor(int count, int firstFree = 1) const;

    // The formats offered: A4 sheets of 3 x 8 labels of 70 x 37 mm, 3 x 7 of 63,5 x 38,1 mm and
    // 2 x 7 of 99,1 x 38,1 mm, and the label printer's single label of 62 x 29 mm.
    static const QList<LabelFormat> &all();
    static const LabelFormat *byId(const QString &id);
};
