#pragma once

#include "FieldType.h"
#include "TypedInput.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <QVector>
#include <functional>

class Connection;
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
    Digits        // general format with `digits` significant digits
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
};

// A named query whose rows are all held in memory, with a current row, lookup and calculated
// fields, and (when it has update statements) insert, edit, post, cancel and delete that write
// through at once inside the connection's open transaction.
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
    // Runs once after the rows are read, before the rows are calculated: room for one aggregated
    // query that serves every row. What it gathers is good for that one pass only: a calc handler
    // uses it while bulkCalculation() is true and computes a row afresh otherwise (a row posted,
    // edited or re-read later must show what the data holds at that moment).
    using PrepareHandler = std::function<void(RecordSet &)>;

    RecordSet(Connection &connection, const QString &name, const QString &sql, QObject *parent = nullptr);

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
    State state() const { return m_state; }
    bool isEditing() const { return m_state == Insert || m_state == Edit; }

    // ---- position
    int recNo() const { return m_current + 1; }     // 0 when there is no row
    int recordCount() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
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

private:
    void requireActive() const;
    void requireEditable() const;
    void moveTo(int row);
    void readRows();
    void calculate(int row);
    QVariant coerce(const FieldDef &def, const QVariant &value) const;
    QVariant lookupValue(const FieldDef &def, int row) const;
    int findRow(const QString &field, const QVariant &key) const;
    void invalidateIndexes();
    void setState(State state);
    class DbError staleRowError(const QVector<QVariant> &old, bool modifying) const;
    void bindRow(class Query &query, const QStringList &names, const QVector<QVariant> &old) const;

    Connection &m_connection;
    QString m_sql;
    QVector<QPair<QString, QVariant>> m_params;   // upper-case name, value
    const TableDef *m_table = nullptr;
    const UpdateSql *m_update = nullptr;
    QVector<FieldDef> m_fields;
    QHash<QString, int> m_fieldIndex;
    CalcHandler m_calc;
    PrepareHandler m_prepare;

    QVector<QVector<QVariant>> m_rows;
    QVector<QVariant> m_old;          // the row as it was before Edit
    int m_current = -1;
    bool m_eof = true;
    bool m_bof = true;
    State m_state = Inactive;
    bool m_calculating = false;
    bool m_bulk = false;
    mutable QHash<QString, QHash<QString, int>> m_indexes;   // lookup indexes by field
};
