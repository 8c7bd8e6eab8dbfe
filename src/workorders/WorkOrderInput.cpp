#include "WorkOrderInput.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

namespace WorkOrderInput {

bool parseNumber(const QString &text, double *value)
{
    const QString decimal = QLocale().decimalPoint();
    const QString t = text.trimmed();
    static QRegularExpression pattern;
    static QString patternDecimal;
    if (patternDecimal != decimal) {
        const QString d = QRegularExpression::escape(decimal);
        pattern.setPattern(QStringLiteral("^[+-]?(\\d+(%1\\d*)?|%1\\d+)$").arg(d));
        patternDecimal = decimal;
    }
    if (!pattern.match(t).hasMatch())
        return false;
    QString plain = t;
    plain.replace(decimal, QStringLiteral("."));
    if (plain.endsWith(QLatin1Char('.')))
        plain.chop(1);
    bool ok = false;
    const double v = plain.toDouble(&ok);   // C locale: '.' only, no grouping
    if (!ok || !qIsFinite(v))
        return false;
    *value = v;
    return true;
}

bool parseTime(const QString &text, QTime *value)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2})[:.](\\d{2})$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    const int hours = m.captured(1).toInt();
    const int minutes = m.captured(2).toInt();
    if (hours > 23 || minutes > 59)
        return false;
    *value = QTime(hours, minutes);
    return true;
}

QString longTime(const QTime &time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}

QString shortDate(const QDate &date)
{
    // The locale's short format with the full year ("dd/MM/yyyy" in Italian): a closing date
    // compared with "05/03/24" would leave the century to guess.
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return QLocale().toString(date, format);
}

} // namespace WorkOrderInput
