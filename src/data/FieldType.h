#pragma once

#include <QString>
#include <QVector>

// The kinds of value a column or derived field holds.
enum class FieldType {
    Integer,   // 32-bit signed
    Double,    // DOUBLE PRECISION
    String,    // VARCHAR(n), UTF-8
    Date,      // calendar day
    Time       // time of day (hours and minutes)
};

struct ColumnDef {
    QString name;        // exactly as the database holds it, letter case included
    FieldType type = FieldType::String;
    int size = 0;        // characters for String, 0 otherwise
    bool required = false;
    // A BLOB of bytes (a file's content): read and written through Blob only, never a field of a
    // record set (a record set over the table lists its other columns).
    bool binary = false;
};

struct TableDef {
    QString name;
    QVector<ColumnDef> columns;
    QStringList keys;    // primary key columns, in key order
    bool generatedKey = false; // single integer key given by generator + trigger

    const ColumnDef *column(const QString &name) const
    {
        for (const ColumnDef &c : columns)
            if (c.name == name)
                return &c;
        return nullptr;
    }
};
