/*
 * Turns typed text into numbers, times and dates, and numbers back into text. A reader stores its
 * value only after the whole text has been accepted, so a refused entry leaves the caller's
 * variable as it was. readNumber() goes through plainNumber(), which rewrites the text in C form,
 * and then compares the result with limit(); the other readers check the characters themselves
 * before converting. The decimal separator comes from the default QLocale at each call, in reading
 * and in writing alike.
 */
#include "TypedInput.h"

#include <QLocale>
#include <cmath>

namespace TypedInput {

namespace {

// Accepts ASCII digits only. QChar::isDigit() would also take the decimal digits of other scripts.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// "[+-]digits[sep digits]" with at least one digit, as plain C text ("-12.5"); false otherwise.
bool plainNumber(const QString &text, QString *plain)
{
    const QString separator = QLocale().decimalPoint();
    QString t = text.trimmed();
    QString out;
    int i = 0;
    if (i < t.size() && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-')))
        out += t.at(i++);
    int digits = 0;
    bool decimal = false;
    while (i < t.size()) {
        if (isDigit(t.at(i))) {
            out += t.at(i++);
            ++digits;
        } else if (!decimal && !separator.isEmpty() && QStringView(t).mid(i).startsWith(separator)) {
            // In an Italian locale "2,53" becomes "2.53". The flag makes a second separator fall
            // through to the refusal, and so does the point of "1.000", which is neither a digit
            // nor the separator there.
            out += QLatin1Char('.');
            i += int(separator.size());
            decimal = true;
        } else {
            return false;
        }
    }
    // Digits on both sides of the separator are counted together, so ",5" and "5," pass while ","
    // and "+" alone do not.
    if (digits == 0)
        return false;
    *plain = out;
    return true;
}

} // namespace

double limit(Kind kind)
{
    switch (kind) {
    case Kind::Quantity: return 1e6;
    case Kind::Money: return 1e7;
    case Kind::Hours: return 1e4;
    case Kind::Budget: return 1e9;
    case Kind::Measure: return 1e12;
    // This is 2 to the power 31. The limit itself is refused, so 2147483647 is the largest whole
    // number that passes.
    case Kind::Integer: return 2147483648.0;
    }
    // Reached only by a value outside the enumeration. No magnitude is below 0, so readNumber()
    // then refuses every number.
    return 0;
}

bool readNumber(const QString &text, Kind kind, double *value, bool *tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    QString t = text.trimmed();
    if (kind == Kind::Money) {
        // A euro sign before or after the amount, as the amounts are shown.
        const QChar euro(0x20AC);
        // One sign is removed, from one end. A second one stays in the text and plainNumber()
        // refuses it.
        if (t.startsWith(euro))
            t = t.mid(1).trimmed();
        else if (t.endsWith(euro))
            t = t.left(t.size() - 1).trimmed();
    }
    QString plain;
    if (!plainNumber(t, &plain))
        return false;
    // This must come before the trailing point is dropped: "5," is "5." here and is refused as a
    // whole number, while for the other kinds it becomes 5.
    if (kind == Kind::Integer && plain.contains(QLatin1Char('.')))
        return false;
    if (plain.endsWith(QLatin1Char('.')))
        plain.chop(1);
    bool ok = false;
    double v = plain.toDouble(&ok);   // C rules: '.' only, no grouping; the form is checked above
    // The form is already checked, so a failed or infinite conversion means a number beyond the
    // range of a double, such as one of 400 digits. It counts as too large.
    if (!ok || !std::isfinite(v) || std::fabs(v) >= limit(kind)) {
        if (tooLarge)
            *tooLarge = true;   // the form is right: only too many digits
        return false;
    }
    if (v == 0)
        v = 0.0;   // no negative zero
    *value = v;
    return true;
}

bool readInteger(const QString &text, int *value, int minimum, int maximum)
{
    const QString t = text.trimmed();
    int i = 0;
    if (i < t.size() && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-')))
        ++i;
    if (i == t.size())
        return false;
    for (; i < t.size(); ++i)
        if (!isDigit(t.at(i)))
            return false;
    bool ok = false;
    // The conversion is done in 64 bits and the range is checked before narrowing to int, so
    // 3000000000 is refused and does not wrap round.
    const qlonglong n = t.toLongLong(&ok);
    if (!ok || n < minimum || n > maximum)
        return false;
    *value = int(n);
    return true;
}

bool readTime(const QString &text, QTime *value)
{
    const QString t = text.trimmed();
    int at = -1;
    for (int i = 0; i < t.size(); ++i) {
        if (t.at(i) == QLatin1Char(':') || t.at(i) == QLatin1Char('.')) {
            at = i;
            break;
        }
    }
    // The hour has one or two characters and the minutes exactly two. For "9:30" at is 1 and 4 - 1
    // - 1 is 2; for "9:5" the result is 1 and the text is refused.
    if (at < 1 || at > 2 || t.size() - at - 1 != 2)
        return false;
    for (int i = 0; i < t.size(); ++i)
        if (i != at && !isDigit(t.at(i)))
            return false;
    const int hours = t.left(at).toInt();
    const int minutes = t.mid(at + 1).toInt();
    if (hours > 23 || minutes > 59)
        return false;
    *value = QTime(hours, minutes);
    return true;
}

bool readDate(const QString &text, QDate *value)
{
    const QString t = text.trimmed();
    int parts[3] = {0, 0, 0};
    int lengths[3] = {0, 0, 0};
    int part = 0;
    QChar separator;
    for (const QChar c : t) {
        if (isDigit(c)) {
            parts[part] = parts[part] * 10 + c.digitValue();
            // Checking the length at each digit stops a long run early, before the number in parts
            // could overflow.
            if (++lengths[part] > (part == 2 ? 4 : 2))
                return false;
        } else if (c == QLatin1Char('/') || c == QLatin1Char('.') || c == QLatin1Char('-')) {
            // The first separator decides for both, so "1/11-2026" is refused, as are an empty
            // part and a third separator.
            if (part == 2 || lengths[part] == 0 || (!separator.isNull() && c != separator))
                return false;
            separator = c;
            ++part;
        } else {
            return false;
        }
    }
    if (part != 2 || lengths[0] == 0 || lengths[1] == 0 || lengths[2] != 4)
        return false;
    const QDate d(parts[2], parts[1], parts[0]);
    if (!d.isValid())
        return false;
    *value = d;
    return true;
}

QString tooLargeMessage(Kind kind)
{
    QString words;
    switch (kind) {
    case Kind::Quantity: words = QStringLiteral("un milione"); break;
    case Kind::Money: words = QStringLiteral("dieci milioni"); break;
    case Kind::Hours: words = QStringLiteral("diecimila"); break;
    case Kind::Budget: words = QStringLiteral("un miliardo"); break;
    case Kind::Measure: words = QStringLiteral("mille miliardi"); break;
    case Kind::Integer: words = QStringLiteral("2147483648"); break;
    }
    return QStringLiteral("'%1' è troppo grande: scrivere un numero inferiore a ") + words + QLatin1Char('.');
}

QString numberText(double value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Fifteen digits hide binary rounding, so 0.1 + 0.2 is written as 0.3. The comparison with 0
    // turns a negative zero into a plain one.
    return locale.toString(value == 0 ? 0.0 : value, 'g', 15);
}

} // namespace TypedInput
