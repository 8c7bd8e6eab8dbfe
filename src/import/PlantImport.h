#pragma once

#include "CsvFile.h"
#include "ImportFormat.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QTime>
#include <QVariant>

class Connection;

// Importing a plant's data from a CSV file: first a plan that says, row by row, what will be
// added and what is refused and why, written nowhere; then the plan written as a whole.
//
// Rows are checked as the program's own windows check what is typed (codes without "/", unique
// codes, names required, lengths of the columns, numbers as the locale writes them, codes and
// names in upper case) and against what the plant already holds. A row whose code the plant (or
// an earlier row of the file) already has is refused as a duplicate, so importing the same file
// again adds nothing.
//
// - Machines and functional parts come with their full code ("M1/A/B"): the hierarchy is built
//   from the codes, parents before children whatever the order of the rows; a part whose parent
//   is neither in the plant nor accepted from the file is refused.
// - Operators name their specialisation, and spare parts their type, by code or name; one not
//   in the plant is added (its code and name the text given) and listed among the rows added.
// - A spare part's stock comes in as an opening receipt at its unit cost, through the store's own
//   movement (StockMovement), on the day and by the operator chosen for it.
//
// Two desks importing at once: the second one's write is refused at once with a clear message
// (collisionMessage()) and writes nothing; the first goes on. A write checks the file again
// against the plant as it is at that moment, and stops when the plan has changed since.
class PlantImport {
public:
    using Kind = ImportFormat::Kind;

    // One row of a plan, as the window lists it.
    struct Row {
        int line = 0;       // the file's line
        QString item;       // what the row is ("M1/A — GRUPPO")
        QString note;       // what is added, or why the row is refused
        bool reference = false;   // a new specialisation or type that rows of the file name
    };

    // The rows of a plan, held compactly (their texts once, in UTF-8, the notes that repeat
    // once for all), so that the plan of a file of half a million rows takes a few tens of
    // megabytes; at() makes one row's texts when they are shown.
    class Rows {
    public:
        int size() const { return int(m_entries.size()); }
        bool isEmpty() const { return m_entries.isEmpty(); }
        Row at(int index) const;
        Row first() const { return at(0); }
        void append(int line, const QString &item, const QString &note, bool reference = false);
        // Puts `other` before these rows.
        void prepend(const Rows &other);
        // In the order of the file's lines; with `referencesFirst`, new specialisations and types
        // before the rest (they are written first).
        void sortByLine(bool referencesFirst);
        // A digest of the lines and their items: two lists with the same digest hold the same rows.
        QByteArray digest() const;
        qint64 bytesHeld() const;

        class const_iterator {
        public:
            const_iterator(const Rows *rows, int index) : m_rows(rows), m_index(index) {}
            Row operator*() const { return m_rows->at(m_index); }
            const_iterator &operator++()
            {
                ++m_index;
                return *this;
            }
            bool operator!=(const const_iterator &other) const { return m_index != other.m_index; }

        private:
            const Rows *m_rows;
            int m_index;
        };
        const_iterator begin() const { return {this, 0}; }
        const_iterator end() const { return {this, size()}; }

    private:
        struct Entry {
            int line;
            quint32 item, itemEnd;   // in m_text
            quint32 note, noteEnd;
            bool reference;
        };
        QPair<quint32, quint32> store(const QString &text);

        QVector<Entry> m_entries;
        QByteArray m_text;
        QHash<QString, QPair<quint32, quint32>> m_notes;   // notes stored so far, while few
    };

    struct Options {
        QVariant receiptOperator;   // ID_OP of the opening receipts
        QDate receiptDate;
        QTime receiptTime;
    };

    struct Plan {
        Kind kind = Kind::Assets;
        QString problem;            // the file cannot be imported at all (columns missing)
        QStringList recognised;     // titles of the file's columns that are read
        QStringList ignored;        // titles of the file's columns that are not
        Rows added;                 // in the file's order (new specialisations and types first)
        Rows refused;
        bool canWrite() const { return problem.isEmpty() && !added.isEmpty(); }
        // The lines accepted and their items: two plans with the same signature write the same.
        QByteArray signature() const { return added.digest(); }
    };

    // Reads what the plant holds (throws DbError) and checks every row of the file.
    static Plan analyse(Connection &connection, Kind kind, const CsvFile &file, const Options &options = Options());

    // Writes the plan in the connection's open transaction, all of it or nothing, and commits
    // nothing: the caller commits. The file is checked again as it is written: when the plant has
    // changed since `plan` was made, nothing stays written and it returns false with `*current`
    // the plan as it stands now. Throws DbError (collisionMessage() when another desk is
    // importing) with nothing of it written either: a savepoint covers the whole write, so the
    // transaction holds what it held before and the caller may go on with it.
    static bool write(Connection &connection, const Plan &plan, const CsvFile &file, const Options &options,
                      Plan *current = nullptr);

    static QString collisionMessage();
};
