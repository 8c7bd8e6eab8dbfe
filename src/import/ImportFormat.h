#pragma once

#include "data/TypedInput.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// What each kind of file holds: its columns, the titles they are recognised by, and how their
// values read. The first title of a column is the one the plant lists export (PlantLists); the
// others are the titles of the program's own lists (so that "Esporta CSV…" of any list reads
// back) and the usual names in spreadsheets. Titles compare without letter case, accents, blanks
// and punctuation ("Quantità" = "quantita", "E-Mail" = "e_mail").
namespace ImportFormat {

enum class Kind { Assets, Skills, Operators, Suppliers, PartTypes, SpareParts, PartSuppliers };

enum class Value {
    Text,         // kept as written
    UpperText,    // turned into upper case, as the program's fields do
    Number,       // a number of zero or more
    WholeNumber   // a whole number of zero or more
};

struct Column {
    QString key;          // the value's name in an import row
    QStringList titles;   // the first is the plant list's
    bool required = false;
    Value value = Value::Text;
    int size = 0;         // most characters of a text; 0: not limited here
};

struct KindDef {
    Kind kind;
    QString name;         // "Macchine e parti funzionali", as the import window lists them
    QList<Column> columns;

    const Column *column(const QString &key) const;
};

const QList<KindDef> &kinds();
const KindDef &definition(Kind kind);

QString normalised(const QString &title);

// Which column each header title is: position of each column's key in the row (columns not in
// the file are absent), the required columns missing and the titles not recognised.
struct HeaderMatch {
    QHash<QString, int> position;
    QHash<QString, QString> title;   // by key: the title as the file writes it
    QStringList missing;             // titles of required columns not found
    QStringList ignored;             // titles of the file that are no column of the kind
};
HeaderMatch match(const KindDef &kind, const QStringList &header);

// The kind whose columns a header names best, when one does clearly better than the others.
bool guess(const QStringList &header, Kind *kind);

// A number as written in a file, read as every window reads a typed one (TypedInput): the
// locale's decimal separator, no thousands separator, no exponent, and the limit of the kind of
// value the column `key` holds (prices and rates as money, stock and reorder figures as
// quantities). `tooLarge` tells a well-formed number refused only for its magnitude.
bool readNumber(const QString &text, const QString &key, double *value, bool *tooLarge = nullptr);
// The kind of value a number column holds.
TypedInput::Kind numberKind(const QString &key);

} // namespace ImportFormat
