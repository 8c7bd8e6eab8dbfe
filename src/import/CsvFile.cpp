/*
 * Turns the bytes of a CSV file into a header and compactly stored records. load() reads the file
 * and hands it to parse(), which settles the encoding, converts to UTF-8 where needed, picks the
 * separator from the header row and lets split() cut the text. That order matters: the separator
 * search and the split compare single bytes with ASCII characters, which in UTF-8 never occur
 * inside a longer character. The field texts lie end to end in one buffer, located by end offsets
 * and one entry per record; row() builds strings only for the row asked for.
 */
#include "CsvFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace {

// Windows-1252 differs from Latin-1 only in 0x80-0x9F; the five unassigned codes stay as they are.
const char16_t windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Codes below 0x800 take two bytes, the others three, which is enough because no code here goes
// beyond 0xFFFF. Byte 0xE8, for example, becomes C3 A8.
QByteArray utf8FromWindows1252(const char *bytes, qsizetype size)
{
    QByteArray out;
    out.reserve(size + size / 16);
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out.append(char(b));
            continue;
        }
        const char16_t c = b < 0xA0 ? windows1252High[b - 0x80] : char16_t(b);
        if (c < 0x800) {
            out.append(char(0xC0 | (c >> 6)));
        } else {
            out.append(char(0xE0 | (c >> 12)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
        }
        out.append(char(0x80 | (c & 0x3F)));
    }
    return out;
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing beyond U+10FFFF).
bool isUtf8(const char *bytes, qsizetype size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    const unsigned char *const end = p + size;
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        int more;
        char32_t c;
        // Lead bytes 0xC0 and 0xC1 could only begin overlong forms, and those above 0xF4 only
        // codes beyond U+10FFFF, so they fall through to the refusal.
        if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            c = b & 0x07;
        } else {
            return false;
        }
        // The sequence takes more + 1 bytes. Checked before the loop, so that a character cut off
        // at the end of the text is refused and not read past it.
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (p[i] & 0x3F);
        }
        // The lead byte alone cannot rule these out: E0 80 80 has the right shape but gives 0, and
        // ED A0 80 gives the surrogate D800.
        if ((more == 2 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (more == 3 && (c < 0x10000 || c > 0x10FFFF)))
            return false;
        p += more + 1;
    }
    return true;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The separator the header row uses: up to its first line break outside quotes.
char separatorOf(const char *text, qsizetype size)
{
    int semicolons = 0, tabs = 0, commas = 0;
    bool quoted = false, seen = false;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = text[i];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == '\n' || c == '\r')) {
            // Line breaks before the first visible character are passed over, as split() drops
            // empty lines ahead of the header; both must settle on the same row.
            if (seen)
                break;
            continue;
        } else if (!quoted && c == ';')
            ++semicolons;
        else if (!quoted && c == '\t')
            ++tabs;
        else if (!quoted && c == ',')
            ++commas;
        seen = seen || !isBlank(c);
    }
    // A comma is likelier inside a title than a tab, and a tab than a semicolon.
    if (semicolons > 0)
        return ';';
    if (tabs > 0)
        return '\t';
    // With no separator at all the header comes out as one column, which parse() reports as a
    // problem.
    return commas > 0 ? ',' : ';';
}

// A field's text as the import takes it: blanks around it dropped unless it was quoted, then
// the protective apostrophe taken away.
void finish(QByteArray *field, bool quoted)
{
    if (!quoted) {
        qsizetype from = 0, to = field->size();
        while (from < to && isBlank(field->at(from)))
            ++from;
        while (to > from && isBlank(field->at(to - 1)))
            --to;
        *field = field->mid(from, to - from);
        // Blanks beyond ASCII (a no-break space) as every text field drops them.
        if (!field->isEmpty() && (quint8(field->front()) >= 0x80 || quint8(field->back()) >= 0x80))
            *field = QString::fromUtf8(*field).trimmed().toUtf8();
    }
    // Done after the trimming, so the apostrophe is found behind leading blanks too, and for
    // quoted fields as well. "'-5" becomes "-5", while "'abc" keeps its apostrophe. unprotect()
    // applies the same rule to a QString: change both together.
    if (field->size() >= 2 && field->at(0) == '\'') {
        const char next = field->at(1);
        if (next == '=' || next == '+' || next == '-' || next == '@' || next == '\t' || next == '\r')
            field->remove(0, 1);
    }
}

} // namespace

// Walks the text once, closing a field at each separator and a record at each line break outside
// quotes. The separator must be set beforehand. Records are appended to what the object holds, so
// it has to be a fresh one, as in parse().
void CsvFile::split(const char *text, qsizetype n)
{
    const char sep = separator.toLatin1();
    QByteArray field;
    // `quoted` is true between the quotes; `wasQuoted` lasts to the end of the field, so that
    // finish() keeps its blanks; `any` tells that the record had a quote or a separator, and so is
    // not an empty line.
    bool quoted = false, wasQuoted = false, any = false, inHeader = true;
    int line = 1, start = 1;
    qsizetype recordFields = 0;   // fields of the record being read
    QStringList headerFields;
    auto endField = [&] {
        finish(&field, wasQuoted);
        if (inHeader) {
            headerFields << QString::fromUtf8(field);
        } else {
            // Only the end is stored, since a field starts where the one before it ends. Fields
            // "ab", "" and "c" give the text "abc" and the ends 2, 2, 3.
            m_text.append(field);
            m_fieldEnds.append(quint32(m_text.size()));
        }
        ++recordFields;
        field.clear();
        wasQuoted = false;
    };
    auto endRecord = [&] {
        const qsizetype before = m_text.size();
        endField();
        // A record of one empty field is an empty line.
        const bool empty = !any && recordFields == 1 && (inHeader ? headerFields.first().isEmpty() : m_text.size() == before);
        // An empty line added no text, so taking back its end offset undoes it completely. Before
        // the header it only clears the list, and the next line can still be the header. A line
        // holding just "" sets `any` and stays a record.
        if (empty) {
            if (inHeader)
                headerFields.clear();
            else
                m_fieldEnds.removeLast();
        } else if (inHeader) {
            header = headerFields;
            headerLine = start;
            inHeader = false;
        } else {
            // The fields of this record are already in m_fieldEnds, so its first index is the size
            // less their number: with 6 ends stored and 3 fields read, it is 3.
            m_records.append({start, quint32(m_fieldEnds.size() - recordFields)});
        }
        recordFields = 0;
        any = false;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < n && text[i + 1] == '"') {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // A line break inside quotes is part of the field but still counts as a line, so
                // the records after it keep their true line numbers; `start` stays at the line
                // where this record began.
                if (c == '\n')
                    ++line;
                field += c;
            }
            continue;
        }
        // A quote opens a quoted field only when nothing but blanks came before it, and those are
        // dropped. Elsewhere it is plain text: 5" pipe keeps its quote.
        if (c == '"' && std::all_of(field.cbegin(), field.cend(), isBlank)) {
            quoted = wasQuoted = any = true;
            field.clear();
        } else if (c == sep) {
            any = true;
            endField();
        } else if (c == '\r' || c == '\n') {
            // A carriage return and line feed together are one line break; taken apart they would
            // count two lines.
            if (c == '\r' && i + 1 < n && text[i + 1] == '\n')
                ++i;
            endRecord();
            start = ++line;
        } else {
            field += c;
        }
    }
    // Closes a last record that has no line break after it. When the text ends with one, nothing
    // is pending and no extra record appears.
    if (any || !std::all_of(field.cbegin(), field.cend(), isBlank) || recordFields > 0)
        endRecord();
    m_text.squeeze();
    m_fieldEnds.squeeze();
    m_records.squeeze();
}

// The index must be a valid one. Rows are not evened out: each has as many fields as its own line,
// whatever the header's size.
CsvFile::Row CsvFile::row(int index) const
{
    Row r;
    const Record &record = m_records.at(index);
    r.line = record.line;
    // A record ends where the next one's first field begins; the last takes all the ends that
    // remain.
    const qsizetype last = index + 1 < m_records.size() ? m_records.at(index + 1).firstField : m_fieldEnds.size();
    quint32 from = record.firstField == 0 ? 0 : m_fieldEnds.at(record.firstField - 1);
    r.fields.reserve(last - record.firstField);
    for (qsizetype f = record.firstField; f < last; ++f) {
        const quint32 to = m_fieldEnds.at(f);
        r.fields << QString::fromUtf8(m_text.constData() + from, to - from);
        from = to;
    }
    return r;
}

// Counts reserved capacity, not just used size, of the three record arrays; the header is left
// out.
qint64 CsvFile::bytesHeld() const
{
    return m_text.capacity() + m_fieldEnds.capacity() * qint64(sizeof(quint32))
        + m_records.capacity() * qint64(sizeof(Record));
}

QString CsvFile::unprotect(const QString &field)
{
    if (field.size() >= 2 && field.at(0) == QLatin1Char('\'')) {
        const QChar next = field.at(1);
        if (next == QLatin1Char('=') || next == QLatin1Char('+') || next == QLatin1Char('-') || next == QLatin1Char('@')
            || next == QLatin1Char('\t') || next == QLatin1Char('\r'))
            return field.mid(1);
    }
    return field;
}

QString CsvFile::separatorName(QChar separator)
{
    if (separator == QLatin1Char('\t'))
        return QStringLiteral("tabulazione");
    return QLatin1Char('"') + separator + QLatin1Char('"');
}

CsvFile CsvFile::parse(const QByteArray &bytes, QString *problem)
{
    CsvFile file;
    if (problem)
        problem->clear();
    const char *text = bytes.constData();
    qsizetype size = bytes.size();
    // Declared out here because `text` may come to point into it, and must stay valid until
    // split() is done.
    QByteArray converted;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // UTF-16 with its byte-order mark, as spreadsheets save "Unicode text".
        const bool little = bytes.startsWith("\xFF\xFE");
        QStringDecoder utf16(little ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
        const QString decoded = utf16(QByteArrayView(bytes).sliced(2));
        // When this fails the encoding stays empty, which is the mark for the refusal further
        // down.
        if (!decoded.contains(QChar::Null) && !utf16.hasError()) {
            file.encoding = QStringLiteral("UTF-16");
            converted = decoded.toUtf8();
        }
    } else if (!bytes.contains('\0')) {
        // The mark is skipped, or it would become part of the first column's name.
        if (bytes.startsWith("\xEF\xBB\xBF")) {
            text += 3;
            size -= 3;
        }
        // UTF-8 is tried first because the Windows-1252 conversion takes any byte and so could
        // never say no. Plain ASCII is therefore reported as UTF-8.
        if (isUtf8(text, size)) {
            file.encoding = QStringLiteral("UTF-8");
        } else {
            file.encoding = QStringLiteral("Windows-1252");
            converted = utf8FromWindows1252(text, size);
        }
    }
    if (file.encoding.isEmpty()) {
        if (problem)
            *problem = QStringLiteral("non è un file di testo CSV: contiene byte nulli (forse è il file di un foglio di "
                                      "calcolo, .xlsx o .ods, o un testo UTF-16 senza il suo segno iniziale). Salvarlo "
                                      "dal foglio di calcolo come CSV (UTF-8 o Windows-1252, con \";\" o \",\" fra i "
                                      "campi) o come testo Unicode (UTF-16, con la tabulazione fra i campi).");
        return file;
    }
    if (!converted.isNull()) {
        text = converted.constData();
        size = converted.size();
    }
    file.separator = QLatin1Char(separatorOf(text, size));
    file.split(text, size);
    if (problem && file.header.isEmpty())
        *problem = QStringLiteral("è vuoto: serve almeno la riga con i nomi delle colonne.");
    else if (problem && file.header.size() == 1)
        *problem = QStringLiteral("ha una colonna sola: nella riga dei nomi delle colonne non c'è nessuno dei "
                                  "separatori che l'importazione legge (\";\", \",\" o la tabulazione). Salvarlo dal "
                                  "foglio di calcolo con uno di essi fra i campi.");
    return file;
}

bool CsvFile::load(const QString &path, CsvFile *file, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Impossibile leggere il file %1: %2").arg(QFileInfo(path).absoluteFilePath(), f.errorString());
        return false;
    }
    QString problem;
    *file = parse(f.readAll(), &problem);
    // The problem texts begin with a verb, so that they complete the sentence "Il file ..."
    // started here. The partly filled result is replaced by an empty one, whereas a file that
    // cannot be opened leaves *file untouched.
    if (!problem.isEmpty()) {
        *error = QStringLiteral("Il file %1 ").arg(QFileInfo(path).fileName()) + problem;
        *file = CsvFile();
        return false;
    }
    return true;
}
