#pragma once

#include "FieldType.h"

#include <QByteArrayView>
#include <QVariant>
#include <QVector>

#include <cstdint>
#include <vector>

// The rows of a record set, held compactly: one typed array per column (32-bit integers, doubles,
// days, times of day, and texts as UTF-8 in one shared byte area), and a null flag per value.
// The column description is shared by every row, so a row costs only its values: a few dozen
// bytes for a row of numbers and short texts, against the kilobyte of a row of QVariants.
//
// Values go in and out as the types the record set hands out (int, double, QString, QDate,
// QTime; an invalid QVariant for NULL); the fast setters take them as the database sends them.
class RowStore {
public:
    // A column that holds nothing (a lookup field, computed when read) has no type.
    struct Column {
        bool stored = false;
        FieldType type = FieldType::String;
    };

    void setColumns(const QVector<Column> &columns);
    void addColumn(const Column &column);
    int columnCount() const { return int(m_columns.size()); }

    int rowCount() const { return m_rows; }
    void clear();
    void reserve(int rows);

    int appendRow();           // a row of nulls at the end; returns its index
    void insertRow(int at);    // a row of nulls before `at`
    void removeRow(int at);

    QVariant value(int row, int column) const;
    bool isNull(int row, int column) const;
    // `value` must already be of the column's type (see RecordSet::coerce) or null.
    void setValue(int row, int column, const QVariant &value);

    // Fast setters for values read from the database.
    void setNull(int row, int column);
    void setInt(int row, int column, qint32 value);
    void setDouble(int row, int column, double value);
    void setJulianDay(int row, int column, qint32 day);
    void setMsecs(int row, int column, qint32 msecs);
    void setUtf8(int row, int column, QByteArrayView text);
    // Fast readers of a value known not to be null.
    qint32 intAt(int row, int column) const;
    QByteArrayView utf8At(int row, int column) const;

    QVector<QVariant> rowValues(int row) const;
    void setRowValues(int row, const QVector<QVariant> &values);

    // Keeps the rows in the order given (indexes of the present rows; rows left out are dropped).
    void reorder(const std::vector<int> &rows);

    // Bytes held by the arrays (their capacity), for measuring what a row costs.
    qint64 bytesHeld() const;

private:
    struct Data {
        Column kind;
        std::vector<qint32> ints;       // Integer, Date (Julian day), Time (msecs)
        std::vector<double> doubles;    // Double
        std::vector<quint32> texts;     // String: offset into m_text, NoText for null
        std::vector<bool> nulls;        // every stored non-text column
    };
    static constexpr quint32 NoText = 0xffffffffu;
    void compactText();

    std::vector<Data> m_columns;
    std::vector<char> m_text;   // per text: its length (1 or 2 bytes), then its UTF-8 bytes
    qint64 m_deadText = 0;      // bytes of texts overwritten or dropped
    int m_rows = 0;
};
