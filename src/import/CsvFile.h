#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A CSV file as a spreadsheet writes it, read into its header and rows.
//
// Encoding: UTF-8 (with or without a byte-order mark), else Windows-1252 (the encoding of
// spreadsheets saved on Windows in Western Europe), chosen by whether the bytes are valid UTF-8.
// Separator: ";" or ",", whichever the header row uses (";" when it has both or neither).
// Fields may be quoted with double quotes, a quote inside doubled; a quoted field may hold the
// separator and line breaks. Blanks around fields are dropped; an apostrophe put before a field
// that starts with =, +, -, @, a tab or a carriage return (so that a spreadsheet does not take
// it for a formula) is taken away. Empty lines are skipped.
//
// With "," as separator a number with a decimal comma must be quoted ("12,50"); unquoted it
// splits into two fields and its row has more fields than the header, which the import refuses
// saying so.
class CsvFile {
public:
    struct Row {
        int line = 0;        // line of the file where the row starts (the header is line 1 or later)
        QStringList fields;
    };

    QString encoding;        // "UTF-8" or "Windows-1252"
    QChar separator = QLatin1Char(';');
    int headerLine = 0;      // 0 when the file has no header (it is empty)
    QStringList header;
    QList<Row> rows;

    // Reads the file; false with a message when it cannot be read.
    static bool load(const QString &path, CsvFile *file, QString *error);
    static CsvFile parse(const QByteArray &bytes);

    static QString decode(const QByteArray &bytes, QString *encoding = nullptr);
    // The text of a field as stored: the protective apostrophe taken away.
    static QString unprotect(const QString &field);
};
