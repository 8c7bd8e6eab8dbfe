#pragma once

#include "FieldType.h"
#include "LookupResolver.h"
#include "RecordEditor.h"
#include "RecordFields.h"
#include "RecordReader.h"
#include "RecordView.h"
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

// A named query with a current row, lookup and calculated fields, and (when it has update
// statements) insert, edit, post, cancel and delete that write through at once inside the
// connection's open transaction.
//
// The façade of four parts, as a Qt model stands before its source; each says in its header
// what it owns:
//  - RecordReader: the rows read as the user reads them (batches, the count, the last rows read
//    apart after a jump, the statement run again after a commit), held compactly (RowStore);
//  - RecordView: finding and sorting, in the database by wrapping the statement, or in memory;
//  - LookupResolver: lookup fields (read by key from a set not read to its end) and calculated
//    fields, batch by batch;
//  - RecordEditor: the update statements, posting and the stale-row check.
// The record set itself keeps the definition (statement, parameters, fields), the current row
// and the edit state, and tells the windows what changed (its signals).
//
// A new row goes where the user is, among the last rows read apart too (the list is not read to
// its end for it); editing or deleting a row first reads the list to the end. The current row,
// the count and every rule built on them work on the rows shown.
class RecordSet : public QObject {
    Q_OBJECT
public:
    enum State { Inactive, Browse, Insert, Edit };
    Q_ENUM(State)

    using Bookmark = RecordReader::Mark;

    // Calculation of the calculated fields of one row (row index from 0).
    using CalcHandler = LookupResolver::CalcHandler;
    // Runs once for every batch of rows read, before they are calculated (rows batchBegin() to
    // batchEnd()): room for one aggregated query that serves every row of the batch. What it
    // gathers is good for that one pass only: a calc handler uses it while bulkCalculation() is
    // true and computes a row afresh otherwise (a row posted, edited or re-read later must show
    // what the data holds at that moment).
    using PrepareHandler = LookupResolver::PrepareHandler;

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
    const UpdateSql *updateSql() const { return m_editor.updateSql(); }
    bool isEditable() const { return m_editor.updateSql() != nullptr; }
    const TableDef *table() const { return m_fields.table(); }

    FieldDef &addLookup(const QString &name, const QString &keyField, RecordSet *lookupSet,
                        const QString &lookupKey, const QString &resultField);
    FieldDef &addCalculated(const QString &name, FieldType type, int size = 0);
    void setCalcHandler(CalcHandler handler) { m_lookups.setCalcHandler(std::move(handler)); }
    void setPrepareHandler(PrepareHandler handler) { m_lookups.setPrepareHandler(std::move(handler)); }
    // True while the rows just read are calculated one after the other, right after the prepare
    // handler ran; false for every other calculation of a single row.
    bool bulkCalculation() const { return m_lookups.bulkCalculation(); }
    // The batch being prepared and calculated: rows batchBegin() to batchEnd() - 1.
    int batchBegin() const { return m_lookups.batchBegin(); }
    int batchEnd() const { return m_lookups.batchEnd(); }
    // Counts the readings of the statement (open, refresh, a run again after a commit): what a
    // prepare handler gathered for one reading may serve the later batches of the same reading.
    quint64 reading() const { return m_reader.reading(); }

    int fieldCount() const { return m_fields.count(); }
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
    int tailRows() const { return m_reader.tailRows(); }   // last rows held apart
    // How far beyond the rows read a row must be for a jump to read the last rows by position.
    static constexpr int DefaultTailGap = RecordReader::DefaultTailGap;
    static void setTailGap(int rows);
    void fetchAll();               // reads every remaining row
    // The count of the rows not read yet comes a moment after open (counted away from the
    // window); this counts them now, on the record set's own connection.
    void countRows();
    bool isCounted() const { return m_reader.isCounted(); }
    qint64 bytesHeld() const;      // memory of the rows held

    // ---- finding and sorting
    using View = RecordView::Spec;
    // Applies at once to an open record set (read again, the current row kept when it is still
    // among the first rows), and to every later open until changed or cleared.
    void setView(const View &view);
    void clearView() { setView(View()); }
    const View &view() const { return m_view.spec(); }
    bool hasView() const { return !m_view.spec().isEmpty(); }
    // True when the view in force runs in memory (some field has no SQL form, or the list
    // reads whole), false when the database runs it.
    bool viewInMemory() const { return m_reader.isOrdered(); }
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
    friend class LookupResolver;
    friend class RecordView;

    // What the reader asks of the record set.
    class ReaderHost : public RecordReader::Host {
    public:
        explicit ReaderHost(RecordSet &set) : m_set(set) {}
        void rowsRead(int begin, int end) override { m_set.m_lookups.calculateBatch(begin, end); }
        void countChanged() override { emit m_set.countChanged(); }
        QVariant shownValue(int row, int field) const override { return m_set.value(row, field); }
        int currentRow() const override { return m_set.m_current; }
        int editingRow() const override { return m_set.isEditing() ? m_set.m_current : -1; }
        void keepCurrent(const RecordReader::Mark &mark) override { m_set.keepCurrent(mark); }

    private:
        RecordSet &m_set;
    };

    const RecordStatement &runningStatement() const { return m_reader.statement(); }
    void requireActive() const;
    void requireEditable() const;
    void requireField(int field, const QString &name) const;
    void moveTo(int row);
    void keepCurrent(const Bookmark &mark);   // back on the marked row, bof and eof as they were
    void setState(State state);
    void startReading();      // runs the statement with its view and reads the first batch
    void applyMemoryView();
    void resetReading();
    void removeShownRow(int row);

    Connection &m_connection;
    QString m_sql;
    SqlParams m_params;
    RecordFields m_fields;
    bool m_readWhole = false;
    ReaderHost m_host{*this};
    RecordReader m_reader;
    RecordView m_view;
    LookupResolver m_lookups;
    RecordEditor m_editor;

    int m_current = -1;
    bool m_eof = true;
    bool m_bof = true;
    State m_state = Inactive;
};
