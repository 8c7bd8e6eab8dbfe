/*
 * Turns the bytes of a CSV file into a header and numbered rows. parse() decodes the bytes, picks
 * the separator from the text, splits the text into records and takes off protective apostrophes;
 * each step needs the result of the one before. The first record that is not empty becomes the
 * header. Rows keep however many fields they have, so code that reads them must compare the count
 * with the header's.
 */
#include "CsvFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

// Windows-1252 differs from Latin-1 only in 0x80-0x9F; the five unassigned codes stay as they are.
const char16_t windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Each byte gives one character, so the text has the size of the input and the conversion cannot
// fail. Byte 0x80 takes entry 0 of the table, U+20AC; byte 0xE8 lies outside the table and stays
// U+00E8.
QString fromWindows1252(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = (b >= 0x80 && b < 0xA0) ? QChar(windows1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

// Splits the text into records of fields; `lines` receives the line each record starts on.
QList<QStringList> split(const QString &text, QChar separator, QList<int> *lines)
{
    QList<QStringList> records;
    QStringList fields;
    QString field;
    // quoted is true between the quotes, wasQuoted until the field ends, so that its blanks are
    // kept. any marks a record that has a quote or a separator, even if all its fields are empty.
    bool quoted = false, wasQuoted = false, any = false;
    int line = 1, start = 1;
    auto endField = [&] {
        fields << (wasQuoted ? field : field.trimmed());
        field.clear();
        wasQuoted = false;
    };
    auto endRecord = [&] {
        // The last field has to be closed first, because the test below looks at the finished
        // list. A line holding just "" or ; still counts as a record, since any is set.
        endField();
        // A record of one empty field is an empty line.
        if (any || fields.size() > 1 || !fields.first().isEmpty()) {
            records << fields;
            lines->append(start);
        }
        fields.clear();
        any = false;
    };
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Looks one character ahead: in "a""b" the doubled quote adds one quote to the
                // field and reading goes on inside it.
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // Line breaks inside a field are counted too, so the next record still reports its
                // true line in the file.
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
            continue;
        }
        // A quote opens a quoted field only where nothing but blanks precedes it, and those blanks
        // are dropped. In 5"x it is an ordinary character.
        if (c == QLatin1Char('"') && field.trimmed().isEmpty()) {
            quoted = wasQuoted = any = true;
            field.clear();
        } else if (c == separator) {
            any = true;
            endField();
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            endRecord();
            start = ++line;
        } else {
            field += c;
        }
    }
    // Keeps a last record that has no line break after it, including one whose quote is never
    // closed.
    if (any || !field.trimmed().isEmpty() || !fields.isEmpty())
        endRecord();
    return records;
}

QChar separatorOf(const QString &text)
{
    // The header row: up to the first line break outside quotes.
    int semicolons = 0, commas = 0;
    bool quoted = false, seen = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r'))) {
            // Blank lines before the header are passed over; the first break after visible text
            // ends the search.
            if (seen)
                break;
            continue;
        } else if (!quoted && c == QLatin1Char(';'))
            ++semicolons;
        else if (!quoted && c == QLatin1Char(','))
            ++commas;
        seen = seen || !c.isSpace();
    }
    return commas > 0 && semicolons == 0 ? QLatin1Char(',') : QLatin1Char(';');
}

} // namespace

QString CsvFile::decode(const QByteArray &bytes, QString *encoding)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        if (encoding)
            *encoding = QStringLiteral("UTF-8");
        return QString::fromUtf8(bytes.mid(3));
    }
    // Stateless makes a sequence cut off at the end of the data count as an error, so such bytes
    // go to Windows-1252.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (!utf8.hasError()) {
        if (encoding)
            *encoding = QStringLiteral("UTF-8");
        return text;
    }
    if (encoding)
        *encoding = QStringLiteral("Windows-1252");
    return fromWindows1252(bytes);
}

QString CsvFile::unprotect(const QString &field)
{
    // "'-5" becomes "-5", while an apostrophe before a letter belongs to the text and stays.
    if (field.size() >= 2 && field.at(0) == QLatin1Char('\'')) {
        const QChar next = field.at(1);
        if (next == QLatin1Char('=') || next == QLatin1Char('+') || next == QLatin1Char('-') || next == QLatin1Char('@')
            || next == QLatin1Char('\t') || next == QLatin1Char('\r'))
            return field.mid(1);
    }
    return field;
}

CsvFile CsvFile::parse(const QByteArray &bytes)
{
    CsvFile file;
    const QString text = decode(bytes, &file.encoding);
    file.separator = separatorOf(text);
    QList<int> lines;
    const QList<QStringList> records = split(text, file.separator, &lines);
    for (int r = 0; r < records.size(); ++r) {
        QStringList fields = records.at(r);
        for (QString &f : fields)
            f = unprotect(f);
        if (r == 0) {
            file.header = fields;
            file.headerLine = lines.at(r);
        } else {
            file.rows << Row{lines.at(r), fields};
        }
    }
    return file;
}

bool CsvFile::load(const QString &path, CsvFile *file, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Impossibile leggere il file %1: %2").arg(QFileInfo(path).absoluteFilePath(), f.errorString());
        return false;
    }
    *file = parse(f.readAll());
    // The caller's object has already been replaced by now, so after a failure its earlier content
    // is gone. error must point to a string.
    if (file->header.isEmpty()) {
        *error = QStringLiteral("Il file %1 è vuoto: serve almeno la riga con i nomi delle colonne.")
                     .arg(QFileInfo(path).fileName());
        return false;
    }
    return true;
}
