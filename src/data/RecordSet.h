#pragma once

#include "FieldType.h"
#include "RowStore.h"
#include "TypedInput.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class Connection;
class Cursor;
class RecordSet;

// The insert, modify and delete statements of one table. Parameters are named after the columns;
// modify and delete find the row by "OLD_" + key column, the key values before the edit. The
// insert returns the key columns, so a new row learns the key the database gave it at once.
struct UpdateSql {
    QString name;
    const TableDef *table = nullptr;
    QString insertSql;
    QString modifySql;
    QString deleteSql;

    static UpdateSql forTable(const QString &name, const TableDef &table);
};

enum class FieldKind { Data, Lookup, Calculated };

enum class DisplayFormat {
    Plain,        // integers as they are, numbers in general format, text as stored
    Money,        // local currency
    HourMinute,   // "hh:mm"
    Digits,       // general format with `digits` significant digits
    Decimals      // fixed format with `digits` decimals, the same for every row of a column
};

struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;
    bool required = false;
    FieldKind kind = FieldKind::Data;

    // Lookup fields: the value of `resultField` in the row of `lookupSet` whose `lookupKey`
    // equals this row's `keyField` (which may itself be a lookup field).
    QString keyField;
    RecordSet *lookupSet = nullptr;
    QString lookupKey;
    QString resultField;

    DisplayFormat format = DisplayFormat::Plain;
    int digits = 15;
    // What a typed number of a Double field may be (its limit); integers take the 32-bit range.
    TypedInput::Kind numberKind = TypedInput::Kind::Measure;
    QString editMask;
    QVariant defaultValue;   // value a new row starts with

    // Calculated fields: the same value as an SQL expression over the row's columns, each
    // written "{column}" (for example "coalesce({SUPCOST}, 0) + coalesce({OPECOST}, 0)"), so
    // that finding and sorting by the field run in the database. Empty: they run in memory,
    // after every row is read.
    QString sql;
};

// A named query with a current row, lookup and calculated fields, and (when it has update
// statements) insert, edit, post, cancel and delete that write through at once inside the
// connection's open transaction.
//
// Rows are read as they are asked for: open() reads the first batch and counts the rows; asking
// for a row further down (value(), setRecNo(), last(), locate(), a grid scrolling) reads on up
// to it, in batches that grow as the reader goes on. A jump near the end of a long list (last(), a
// row number far beyond the rows read) reads instead the last rows by their position, the
// database passing over the rows in between: those rows are then held apart (tailRows()), after
// a gap of rows not read, which is read, from the first rows on, when a row of it is asked for.
// Reading on across the gap drops the rows held apart (the rows read in order win), but for rows
// posted here among them, which stay where they were shown. A new row goes where the user is,
// among the last rows too (the list is not read to its end for it); editing or deleting a row
// first reads the list to the end. The statement stays open in the connection's
// transaction; when a commit or rollback ends it half way, the next read runs it again and skips
// the rows already held (by key), so no row comes twice. The count shown is the database's count
// until the end is reached, and then the rows actually read. Rows are held compactly (RowStore).
//
// Calculated fields are filled batch by batch: the prepare handler runs once per batch (rows
// batchBegin() to batchEnd()), then the calc handler for each of its rows. A record set whose
// calculations need every row at once reads whole (setReadWhole()).
//
// A lookup finds its value among the rows its look-up set holds; when that set has not read
// every row, a key it does not hold yet is read by key through the set's own statement (in
// blocks of keys), or, for a calculated or lookup result, by reading the set on until it holds it.
//
// Finding and sorting (setView) change which rows the record set holds and in which order: in the
// database, by wrapping the statement, when every field involved has an SQL form; otherwise in
// memory over every row read. The current row, the count and every rule built on them work on the
// rows shown.
class RecordSet : public QObject {
    Q_OBJECT
public:
    enum State { Inactive, Browse, Insert, Edit };
    Q_ENUM(State)

    struct Bookmark {
        QVector<QVariant> keys;
        int row = -1;
        bool isValid() const { return row >= 0; }
    };

    // Calculation of the calculated fields of one row (row index from 0).
    using CalcHandler = std::function<void(RecordSet &, int row)>;
    // Runs once for every batch of rows read, before they are calculated (rows batchBegin() to
    // batchEnd()): room for one aggregated query that serves every row of the batch. What it
    // gathers is good for that one pass only: a calc handler uses it while bulkCalculation() is
    // true and computes a row afresh otherwise (a row posted, edited or re-read later must show
    // what the data holds at that moment).
    using PrepareHandler = std::function<void(RecordSet &)>;

    RecordSet(Connection &connection, const QString &name, const QString &sql, QObject *parent = nullptr);
    ~RecordSet() override;

    // ---- definition
    QString name() const { return objectName(); }
    void setSql(const QString &sql);
    QString sql() const { return m_sql; }
    void setParam(const QString &name, const QVariant &value);
    void setParam(int index, const QVariant &value);
    QVariant param(const QString &name) const;
    QStringList paramNames() const;

    // The data columns: `columns` of `table`, in table order (all of them when empty).
    void setColumns(const TableDef &table, const QStringList &columns = QStringList());
    void setUpdateSql(const UpdateSql *update);   // makes the record set editable
    const UpdateSql *updateSql() const { return m_update; }
    bool isEditable() const { return m_update != nullptr; }
    const TableDef *table() const { return m_table; }

    FieldDef &addLookup(const QString &name, const QString &keyField, RecordSet *lookupSet,
                        const QString &lookupKey, const QString &resultField);
    FieldDef &addCalculated(const QString &name, FieldType type, int size = 0);
    void setCalcHandler(CalcHandler handler) { m_calc = std::move(handler); }
    void setPrepareHandler(PrepareHandler handler) { m_prepare = std::move(handler); }
    // True while the rows just read are calculated one after the other, right after the prepare
    // handler ran; false for every other calculation of a single row.
    bool bulkCalculation() const { return m_bulk; }
    // The batch being prepared and calculated: rows batchBegin() to batchEnd() - 1.
    int batchBegin() const { return m_batchBegin; }
    int batchEnd() const { return m_batchEnd; }
    // Counts the readings of the statement (open, refresh, a run again after a commit): what a
    // prepare handler gathered for one reading may serve the later batches of the same reading.
    quint64 reading() const { return m_reading; }

    int fieldCount() const { return m_fields.size(); }
    int fieldIndex(const QString &name) const;   // -1 when unknown
    const FieldDef &field(int index) const { return m_fields.at(index); }
    FieldDef &fieldDef(const QString &name);      // throws DbError when unknown
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }

    // ---- life
    void open();
    void close();
    void refresh();        // reads again, keeping the current row where it can
    // Reads again only the rows whose `keyField` (the table's one key column) holds one of
    // `keys`, straight from the table, and calculates them afresh; a row gone from the table
    // leaves the list. Keys not in the list are ignored (new rows need a full read).
    void refreshRows(const QString &keyField, const QVector<QVariant> &keys);
    bool isActive() const { return m_state != Inactive; }

    // ---- reading as the user reads
    // Every row at open, for lists whose calculations need them all (indicators, statistics).
    void setReadWhole(bool whole) { m_readWhole = whole; }
    bool readsWhole() const { return m_readWhole; }
    bool isFullyRead() const;      // every row of the statement is held
    int rowsHeld() const;          // rows read so far from the first on (and rows inserted here)
    int tailRows() const { return m_tailStart >= 0 ? m_tail.rowCount() : 0; }   // last rows held apart
    // How far beyond the rows read a row must be for a jump to read the last rows by position.
    static constexpr int DefaultTailGap = 20000;
    static void setTailGap(int rows);
    void fetchAll();               // reads every remaining row
    // The count of the rows not read yet comes a moment after open (counted away from the
    // window); this counts them now, on the record set's own connection.
    void countRows();
    bool isCounted() const { return m_counted || isFullyRead(); }
    qint64 bytesHeld() const;      // memory of the rows held

    // ---- finding and sorting
    struct View {
        QString filter;            // rows whose text in one of `filterFields` contains it
        QStringList filterFields;  // ignoring case and accents
        QString sortField;         // empty: the statement's own order
        bool descending = false;
        bool isEmpty() const { return filter.isEmpty() && sortField.isEmpty(); }
    };
    // Applies at once to an open record set (read again, the current row kept when it is still
    // among the first rows), and to every later open until changed or cleared.
    void setView(const View &view);
    void clearView() { setView(View()); }
    const View &view() const { return m_viewSpec; }
    bool hasView() const { return !m_viewSpec.isEmpty(); }
    // True when the view in force runs in memory (some field has no SQL form, or the list
    // reads whole), false when the database runs it.
    bool viewInMemory() const { return m_memoryView; }
    // Text as the filter compares it: case and accents folded.
    static QString foldedText(const QString &text);
    // The field's value as an SQL expression over the statement's row (alias `alias`), or a null
    // string when it has none; parameters it needs are added to `params`.
    QString sqlValue(int field, const QString &alias, QVector<QPair<QString, QVariant>> *params) const;
    // The same as the grid shows it (text), for finding.
    QString sqlText(int field, const QString &alias, QVector<QPair<QString, QVariant>> *params) const;
    State state() const { return m_state; }
    bool isEditing() const { return m_state == Insert || m_state == Edit; }

    // ---- position
    int recNo() const { return m_current + 1; }     // 0 when there is no row
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    void first();
    void prior();
    void next();
    void last();
    void setRecNo(int recNo);
    int currentRow() const { return m_current; }   // index from 0, -1 when empty
    Bookmark bookmark() const;
    void gotoBookmark(const Bookmark &bookmark);
    bool locate(const QString &field, const QVariant &value);

    // ---- values of the current row (the row being edited while inserting or editing)
    QVariant value(const QString &field) const;
    void setValue(const QString &field, const QVariant &value);
    bool isNull(const QString &field) const;
    QString asString(const QString &field) const;
    int asInt(const QString &field) const;
    double asDouble(const QString &field) const;
    QDate asDate(const QString &field) const;
    QTime asTime(const QString &field) const;
    // Parses text as the user typed it (numbers with the locale's decimal separator, times as
    // hh:mm); empty text gives NULL. Throws DbError with a readable message on a bad value.
    void setAsString(const QString &field, const QString &text);
    QString displayText(const QString &field) const;

    // ---- values of any row (index from 0), for grids and calculations
    QVariant value(int row, int field) const;
    QVariant value(int row, const QString &field) const;
    QString displayText(int row, int field) const;
    void setCalculatedValue(int row, const QString &field, const QVariant &value);
    void setCalculatedValue(int row, int field, const QVariant &value);
    static QString formatValue(const FieldDef &def, const QVariant &value);
    // The value as an edit box shows it: no currency, no digit limit.
    static QString editText(const FieldDef &def, const QVariant &value);
    // Keys compare by this text: 3, 3.0 and "3" are the same key.
    static QString keyText(const QVariant &value);

    // ---- editing
    void insert();    // a new row before the current one
    void append();    // a new row at the end
    void edit();
    void post();
    void cancel();
    void remove();
    void checkBrowseMode();   // posts a pending insert or edit

    Connection &connection() const { return m_connection; }

signals:
    void stateChanged(RecordSet::State state);
    void currentChanged(int row);
    void fieldChanged(const QString &field);
    void rowsReset();
    void rowChanged(int row);
    void rowInserted(int row);
    void rowRemoved(int row);
    // The count changed while reading on: the end was reached with fewer rows than counted, or
    // more rows came than counted (another desk committed in between).
    void countChanged();

private:
    void requireActive() const;
    void requireEditable() const;
    void moveTo(int row);
    void calculate(int row);
    QVariant coerce(const FieldDef &def, const QVariant &value) const;
    QVariant lookupValue(const FieldDef &def, int row) const;
    int findRow(const QString &field, const QVariant &key) const;   // among the rows held
    int findOrRead(const QString &field, const QVariant &key);      // reading on until found
    void invalidateIndexes();
    void setState(State state);
    class DbError staleRowError(const QVector<QVariant> &old, bool modifying) const;
    void bindRow(class Query &query, const QStringList &names, const QVector<QVariant> &old) const;

    // reading
    int storeRow(int row) const { return m_memoryView ? m_view[size_t(row)] : row; }
    // The store that holds shown row `row` (the rows read in order, or the last rows held apart)
    // and the row's index in it.
    const RowStore &storeOf(int row, int *at) const;
    RowStore &storeOf(int row, int *at) { return const_cast<RowStore &>(std::as_const(*this).storeOf(row, at)); }
    QVariant heldValue(int row, int field) const;
    void keepCurrent(const Bookmark &mark);   // back on the marked row, bof and eof as they were
    bool inTail(int row) const { return m_tailStart >= 0 && row >= m_tailStart; }
    bool isHeld(int row) const { return row >= 0 && (row < rowsHeld() || (inTail(row) && row < recordCount())); }
    bool readTail(int row);             // the last rows from about `row`; false when not fit
    void dropTail();
    QVector<QPair<int, QVector<QVariant>>> localTailRows() const;
    QString tailKey(int tailRow) const;
    QString keyIn(const RowStore &store, int row) const;
    void closeGap();                    // reads to the end when rows are held apart
    bool readOn(int row);               // reads on in order until `row` is held
    void calculateBatch(int begin, int end);
    void startReading();                // runs the statement and reads the first batch
    void startCount();
    void countNow();
    void takeCount(qint64 rows);
    bool ensureRow(int row);            // reads on until `row` is held; false when there is none
    int fetch(int wanted);              // reads up to `wanted` more rows; returns how many came
    void storeCursorRow(const Cursor &cursor, RowStore &store, int row);
    QString cursorKey(const Cursor &cursor) const;
    QString rowKey(int storeRow) const;
    void noteLocalKey(int storeRow);
    void statementParts(QString *body, QString *order, QVector<QPair<QString, QVariant>> *params) const;
    bool viewNeedsMemory() const;
    bool shownHolds(const QVariant &key) const;
    void buildStatement();
    void applyMemoryView();
    const QVector<QVariant> *keyedRow(const QString &field, const QVariant &key, const RecordSet *asker,
                                      const FieldDef &def, int askerRow) const;
    void readByKeys(const QString &field, const QVector<QVariant> &keys) const;
    void dropCaches();
    void forgetKeyed(const QString &keyField, const QVector<QVariant> &keys);
    void resetReading();
    void removeShownRow(int row);
    int insertShownRow(int row);   // a new row of defaults shown at `row`; returns its store row

    Connection &m_connection;
    QString m_sql;
    QVector<QPair<QString, QVariant>> m_params;   // upper-case name, value
    const TableDef *m_table = nullptr;
    const UpdateSql *m_update = nullptr;
    QVector<FieldDef> m_fields;
    QHash<QString, int> m_fieldIndex;
    CalcHandler m_calc;
    PrepareHandler m_prepare;

    RowStore m_store;
    RowStore m_tail;                 // the last rows, read by position after a jump
    int m_tailStart = -1;            // the shown row of the first of them; -1: none held
    std::vector<int> m_view;         // rows shown, as rows of the store (memory view only)
    bool m_memoryView = false;
    View m_viewSpec;
    QVector<QVariant> m_old;          // the row as it was before Edit
    int m_current = -1;
    bool m_eof = true;
    bool m_bof = true;
    State m_state = Inactive;
    bool m_calculating = false;
    bool m_bulk = false;
    int m_batchBegin = 0;
    int m_batchEnd = 0;

    std::unique_ptr<Cursor> m_cursor;
    QString m_statement;                              // what runs: the statement with the view
    QString m_countStatement;
    QString m_probeStatement;         // is a row (by its key) among those shown
    QVector<QPair<QString, QVariant>> m_statementParams;
    QVector<int> m_columnOf;          // field -> column of the cursor, -1 when none
    bool m_readWhole = false;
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
    mutable QHash<QString, Index> m_indexes;   // lookup indexes by field
    // Rows read by key for lookups, by key field and key text (an empty vector: no such row).
    mutable QHash<QString, QHash<QString, QVector<QVariant>>> m_keyed;
};
