/*
 * Works out where each label lies on its paper and how many pages a print takes, from a fixed
 * table of papers looked up by id.
 */
#include "labels/LabelFormat.h"

#include <algorithm>

QRectF LabelFormat::labelRect(int index) const
{
    // Index 4 on the 3 x 8 sheet gives row 1, column 1, so its corner is at 70, 37.5 mm. The index
    // is not checked against perPage().
    const int row = index / columns, column = index % columns;
    return QRectF(left + column * pitchX, top + row * pitchY, label.width(), label.height());
}

int LabelFormat::pagesFor(int count, int firstFree) const
{
    if (count <= 0)
        return 0;
    // Clamped just as render() does, so count and print agree.
    const int skipped = isSheet() ? std::clamp(firstFree, 1, perPage()) - 1 : 0;
    // Rounds up: 10 labels from label 20 of 24 give (19 + 10 + 23) / 24 = 2 pages.
    return (skipped + count + perPage() - 1) / perPage();
}

// Rows fill the struct's fields in declaration order.
const QList<LabelFormat> &LabelFormat::all()
{
    // The sheets as their makers lay them out: 24 labels edge to edge; 21 and 14 labels with the
    // usual 15,15 mm at top and bottom and narrow gaps between the columns.
    static const QList<LabelFormat> formats{
        {QStringLiteral("A4-3x8"), QStringLiteral("A4, 24 etichette 70 × 37 mm (3 × 8)"), QSizeF(210, 297),
         QSizeF(70, 37), 3, 8, 0, 0.5, 70, 37},
        {QStringLiteral("A4-3x7"), QStringLiteral("A4, 21 etichette 63,5 × 38,1 mm (3 × 7)"), QSizeF(210, 297),
         QSizeF(63.5, 38.1), 3, 7, 7.21, 15.15, 66.04, 38.1},
        {QStringLiteral("A4-2x7"), QStringLiteral("A4, 14 etichette 99,1 × 38,1 mm (2 × 7)"), QSizeF(210, 297),
         QSizeF(99.1, 38.1), 2, 7, 4.65, 15.15, 101.6, 38.1},
        {QStringLiteral("62x29"), QStringLiteral("Etichetta singola 62 × 29 mm (stampante di etichette)"),
         QSizeF(62, 29), QSizeF(62, 29), 1, 1, 0, 0, 62, 29},
    };
    return formats;
}

// The pointer stays valid because the list is static; an unknown id gives null.
const LabelFormat *LabelFormat::byId(const QString &id)
{
    for (const LabelFormat &f : all())
        if (f.id == id)
            return &f;
    return nullptr;
}
