#pragma once

// The reader of a record set: it runs the statement the view builder made and holds the rows
// it reads (RowStore), as the user reads them. Its reading policy, in one place:
//  - open reads the first batch; a row further down (a value, a position, a grid scrolling) reads
//    on up to it, in batches that grow as the reader goes on;
//  - the rows not read yet are counted away from the window (RowCounter), or on the set's own
//    connection when its transaction has written; the count shown is the database's until the
//    end is reached, and then the rows actually read;
//  - a jump near the end of a long list reads the last rows by position, held apart after a gap
//    of rows not read; reading on across the gap drops them, but for rows posted here among them;
//  - a commit or rollback that ends the statement half way runs it again and passes over the
//    rows already held (by key), so no row comes twice.
// Shown rows are the rows read in order, then the last rows held apart; under a view in memory
// they are the rows read, in the view's order. The host (the record set) calculates the rows
// read, hears of the count, and keeps its current row when the rows under it move.

#include "RecordFields.h"
#include "RecordView.h"
#include "RowStore.h"

#include <QHash>
#include <QSet>

#include <limits>
#include <memory>
#include <vector>

class Connection;
class Cursor;
class QObject;

class RecordReader {
public:
    // A row by its key values (and its shown row, where to look first).
    struct Mark {
        QVector<QVariant> keys;
        int row = -1;
        bool isValid() const { return row >= 0; }
    };

    class Host {
    public:
        virtual void rowsRead(int begin, int end) = 0;   // shown rows begin to end - 1: calculate them
        virtual void countChanged() = 0;
        virtual QVariant shownValue(int row, int field) const = 0;   // lookups too
        virtual int currentRow() const = 0;
        virtual int editingRow() const = 0;   // the row being typed, -1 when none
        virtual void keepCurrent(const Mark &mark) = 0;   // back on the marked row

    protected:
        ~Host() = default;
    };

    // `asker` names the record set to the background counter.
    RecordReader(Connection &connection, const RecordFields &fields, Host &host, QObject *asker);
    ~RecordReader();

    void setColumns(const QVector<RowStore::Column> &columns);
    void addColumn(const RowStore::Column &column);

    // Runs `statement` and reads the first batch (every row when `whole`), then counts the rest.
    void start(const RecordStatement &statement, bool whole);
    void reset();   // every row dropped, the statement closed, the count cancelled
    void close();   // and the cursor let go
    const RecordStatement &statement() const { return m_statement; }
    // Counts the readings of the statement (open, refresh, a run again after a commit).
    quint64 reading() const { return m_reading; }

    bool isFullyRead() const { return m_atEnd || m_ordered; }
    int rowsHeld() const { return m_ordered ? int(m_order.size()) : m_store.rowCount(); }
    int recordCount() const;
    bool isCounted() const { return m_counted || isFullyRead(); }
    bool isFetching() const { return m_fetching; }
    qint64 bytesHeld() const;
    void countNow();   // the count now, on the set's own connection

    // Reading on.
    bool ensureRow(int row);   // reads on until `row` is held; false when there is none
    bool readOn(int row);      // reads on in order until `row` is held
    void fetchAll() { readOn(std::numeric_limits<int>::max() - 1); }
    bool readTail(int row);    // the last rows from about `row`; false when not fit
    void closeGap();           // reads to the end when rows are held apart
    static constexpr int DefaultTailGap = 20000;
    static void setTailGap(int rows);

    // The last rows held apart.
    int tailStart() const { return m_tailStart; }
    int tailRows() const { return m_tailStart >= 0 ? m_tail.rowCount() : 0; }
    bool inTail(int row) const { return m_tailStart >= 0 && row >= m_tailStart; }
    bool isHeld(int row) const { return row >= 0 && (row < rowsHeld() || (inTail(row) && row < recordCount())); }
    // The number of shown rows the user can stand on (the last rows held apart included).
    int shownRows() const { return m_tailStart >= 0 ? recordCount() : rowsHeld(); }

    // The rows held.
    // The store that holds shown row `row` and the row's index in it.
    const RowStore &storeOf(int row, int *at) const;
    RowStore &storeOf(int row, int *at) { return const_cast<RowStore &>(std::as_const(*this).storeOf(row, at)); }
    QVariant heldValue(int row, int field) const;
    QVector<QVariant> rowValues(int row) const;
    void setRowValues(int row, const QVector<QVariant> &values);
    Mark markOf(int row) const;
    // Shown row whose `field` holds `key` among the rows held, the first one; -1 when none.
    int findRow(const QString &field, const QVariant &key) const;
    int findOrRead(const QString &field, const QVariant &key);   // reading on until found
    void invalidateIndexes() { m_indexes.clear(); }
    void keepIndex(const QString &field);   // the others dropped
    // True when the rows the statement gives hold the row whose key is `key` (asked by key).
    bool shownHolds(const QVariant &key) const;

    // Rows shown in an order of the view's (store rows), every row being held; clear: in order.
    void setOrder(std::vector<int> rows);
    void clearOrder();
    bool isOrdered() const { return m_ordered; }

    // Rows of this desk's.
    int insertShownRow(int row);   // a new row of defaults shown at `row`; returns its store row
    void removeShownRow(int row);
    void notePosted(int row);      // the statement may bring it again: it is held already

private:
    int storeRow(int row) const { return m_ordered ? m_order[size_t(row)] : row; }
    int fetch(int wanted);   // reads up to `wanted` more rows; returns how many came
    void startCount();
    void takeCount(qint64 rows);
    void dropTail();
    QVector<QPair<int, QVector<QVariant>>> localTailRows() const;
    QString keyIn(const RowStore &store, int row) const;
    QString cursorKey(const Cursor &cursor) const;
    void storeCursorRow(const Cursor &cursor, RowStore &store, int row);
    void noteLocalKey(int storeRow);

    Connection &m_connection;
    const RecordFields &m_fields;
    Host &m_host;
    QObject *m_asker;

    RecordStatement m_statement;
    std::unique_ptr<Cursor> m_cursor;
    QVector<int> m_columnOf;          // field -> column of the cursor, -1 when none
    RowStore m_store;
    RowStore m_tail;                  // the last rows, read by position after a jump
    int m_tailStart = -1;             // the shown row of the first of them; -1: none held
    std::vector<int> m_order;         // rows shown, as rows of the store (view in memory only)
    bool m_ordered = false;
    bool m_atEnd = true;
    bool m_fetching = false;
    qint64 m_expected = 0;            // rows counted at open
    bool m_counted = true;
    qint64 m_consumed = 0;            // rows taken from the cursor since it was run
    int m_nextBatch = 0;
    quint64 m_reading = 0;
    QSet<QString> m_skipKeys;         // rows held that the cursor may bring again
    QSet<QString> m_localTail;        // keys of rows posted here among the last rows held apart

    struct Index {
        QHash<QString, int> rows;
        int upTo = 0;                 // rows 0 to upTo - 1 are in it
        bool tail = false;            // and the last rows held apart
    };
    mutable QHash<QString, Index> m_indexes;   // by field
};
