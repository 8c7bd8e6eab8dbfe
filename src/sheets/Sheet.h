#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A printed document as plain data: what to print, never how. SheetPrinter lays it out on pages.
//
// A sheet is a heading (the plant), a title with a status beside it, and sections one under the
// other. A section holds, in this order and each only when given: label-value pairs, a paragraph
// of text, a table, ruled lines to write on and boxes to sign in.

// One label and its value. A blank field prints a line to fill in by hand instead of a value.
struct SheetField {
    QString label;
    QString value;
    bool blank = false;

    static SheetField fillIn(const QString &label) { return {label, QString(), true}; }
};

struct SheetTable {
    QStringList titles;
    QList<bool> numeric;       // per column: right-aligned and kept at its natural width
    QList<QStringList> rows;
    QStringList totals;        // a closing row in bold; empty for none
    int blankRows = 0;         // empty ruled rows after the rows, to write in by hand
    QString none;              // printed instead of the table when it has no row of any kind

    bool isEmpty() const { return titles.isEmpty(); }
};

struct SheetSection {
    QString title;             // empty: the section runs on without a heading
    QList<SheetField> fields;  // two pairs to a line; a long value takes a line of its own
    QString text;              // a paragraph, wrapped; line breaks kept
    SheetTable table;
    int noteLines = 0;
    QStringList signatures;    // the caption of each box, side by side

    static SheetSection titled(const QString &title)
    {
        SheetSection s;
        s.title = title;
        return s;
    }
};

struct Sheet {
    QString heading;           // on top of every page (the plant's name)
    QString title;             // "Modulo Guasto n. 12"
    QString status;            // boxed beside the title ("APERTO")
    QList<SheetSection> sections;
};
