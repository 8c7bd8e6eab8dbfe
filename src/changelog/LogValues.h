#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class Connection;

// The values of the change log as the windows show them: days as dd/MM/yyyy, numbers with the
// decimal comma, money in the local currency, flags in words, and for a key of another record the
// record's own label beside nothing else ("CUS-00012 CUSCINETTO 6205", not 12). A record's
// label is what its windows know it by (a part's code and name, a work order's number, failed part
// and short description...); a record deleted since keeps the label its deletion logged.
//
// Labels are read from the database in batches: ask for what a batch of rows needs (need()), read
// it (resolve()), then take the texts. Labels read stay until clear().
class LogValues {
public:
    explicit LogValues(Connection &connection) : m_connection(connection) {}

    // A value as a window shows it; `raw` as the log holds it (a null string: no value).
    void need(const QString &table, const QString &field, const QString &raw);
    QString display(const QString &table, const QString &field, const QString &raw) const;

    // A record, as the lists of the change log name it: its label, or for a row of another record
    // (a booking, a plan's task) what tells it apart there, after that record's label unless
    // `withinParent` (the history of that record).
    void needRecord(const QString &table, const QString &rowKey);
    QString record(const QString &table, const QString &rowKey, bool withinParent = false) const;

    // Reads every label asked for since the last call.
    void resolve();
    void clear();

    // The table a key column names a record of ("ID_SPP": SPARE_PART), or an empty text.
    static QString referencedTable(const QString &table, const QString &field);
    // True for the tables whose records have a label.
    static bool hasLabel(const QString &table);

    // The same texts as SQL expressions (for finding in the database): a record's label over the
    // row of `table` aliased `alias`; a value of the log's `valueColumn` for the table and field
    // in the columns named; a record's label from its table's name and key in the log.
    static QString labelSql(const QString &table, const QString &alias);
    static QString displaySql(const QString &tableColumn, const QString &fieldColumn, const QString &valueColumn);
    static QString recordSql(const QString &tableColumn, const QString &keyColumn);

    static QString deletedText();   // " (eliminato)"

private:
    QString label(const QString &table, const QString &key) const;
    void needLabel(const QString &table, const QString &key);

    Connection &m_connection;
    QHash<QString, QSet<QString>> m_wanted;                // table -> keys not read yet
    QHash<QString, QHash<QString, QString>> m_labels;      // table -> key -> label
};
