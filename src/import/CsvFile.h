#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// A CSV file as a spreadsheet writes it, read into its header and rows.
//
// Encoding: UTF-8 (with or without a byte-order mark), UTF-16 with its byte-order mark (what a
// spreadsheet saves as "Unicode text"), else Windows-1252 (the encoding of spreadsheets saved on
// Windows in Western Europe), chosen by whether the bytes are valid UTF-8. Bytes that are no text
// (a spreadsheet's own file, UTF-16 without its mark) are refused, saying so.
// Separator: ";", a tab or ",", whichever the header row uses (";" when it has several or none);
// a header of one column is refused, naming the separators that are read.
// Fields may be quoted with double quotes, a quote inside doubled; a quoted field may hold the
// separator and line breaks. Blanks around fields are dropped; an apostrophe put before a field
// that starts with =, +, -, @, a tab or a carriage return (so that a spreadsheet does not take
// it for a formula) is taken away. Empty lines are skipped.
//
// With "," as separator a number with a decimal comma must be quoted ("12,50"); unquoted it
// splits into two fields and its row has more fields than the header, which the import refuses
// saying so.
//
// The rows are held compactly (every field's text once, in UTF-8, and where each ends), so that a
// file of half a million rows takes little more memory than its own size; row() makes one row's
// fields when they are read.
class CsvFile {
public:
    struct Row {
        int line = 0;        // line of the file where the row starts (the header is line 1 or later)
        QStringList fields;
    };

    QString encoding;        // "UTF-8", "UTF-16" or "Windows-1252"
    QChar separator = QLatin1Char(';');
    int headerLine = 0;      // 0 when the file has no header (it is empty)
    QStringList header;

    int rowCount() const { return int(m_records.size()); }
    Row row(int index) const;
    int lineOf(int index) const { return m_records.at(index).line; }
    // Memory the rows take.
    qint64 bytesHeld() const;

    // Reads the file; false with a message when it cannot be read or is not a file the import
    // reads (empty, no text, no separator).
    static bool load(const QString &path, CsvFile *file, QString *error);
    // Reads the bytes of a file; `problem`, when given, says why they are not a file the import
    // reads (empty when they are).
    static CsvFile parse(const QByteArray &bytes, QString *problem = nullptr);

    // The text of a field as stored: the protective apostrophe taken away.
    static QString unprotect(const QString &field);
    // The separator in words, as the import window names it.
    static QString separatorName(QChar separator);

private:
    void split(const char *text, qsizetype size);

    QByteArray m_text;                 // the rows' fields, one after another, in UTF-8
    QVector<quint32> m_fieldEnds;      // where each field ends in m_text
    struct Record {
        int line;
        quint32 firstField;            // its first field among m_fieldEnds
    };
    QVector<Record> m_records;
};
