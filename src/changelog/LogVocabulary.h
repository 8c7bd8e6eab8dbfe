#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// How the change log names what it shows, in the windows' own words: the kind of record each
// table holds, its fields as the windows title them, the letters that flag columns store, and the
// groups of kinds the change log is filtered by. A table the program does not know here (one a
// later area adds) is named by its own name and its columns by theirs.
namespace LogVocabulary {

// "Modulo Guasto", "Parte di ricambio", ...
QString kind(const QString &table);
// "Breve descrizione", "Prezzo attuale", ...
QString fieldTitle(const QString &table, const QString &field);
// The words a window shows for a flag letter ("C" of STATUS: "CHIUSO"); empty when the column is
// no flag or the letter none of its own.
QString flagText(const QString &table, const QString &field, const QString &letter);
bool isFlag(const QString &table, const QString &field);

// "Creazione", "Modifica", "Eliminazione".
QString operationText(const QString &operation);
// Who made a change: the program's user, or the database's account of another program (or of
// this one before anyone logged in).
QString userText(const QString &userName, const QString &databaseUser);

// The kinds of record the change log is filtered by, each with its tables (a work order with its
// closure and bookings...), in the order of the program's tiles.
struct Group {
    QString title;
    QStringList tables;
};
QList<Group> groups();

// The same words as SQL expressions over the columns named (for finding and sorting in the
// database): the kind from the table's name, the field's title from the table's and field's
// names, the operation and the user.
QString kindSql(const QString &table);
QString fieldTitleSql(const QString &table, const QString &field);
QString operationSql(const QString &operation, const QString &pending);
QString userSql(const QString &userName, const QString &databaseUser);

// Added to the operation of a change that this desk has not confirmed yet.
QString pendingText();

} // namespace LogVocabulary
