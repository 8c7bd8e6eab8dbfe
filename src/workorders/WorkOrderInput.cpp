#include "WorkOrderInput.h"

#include <QDate>
#include <QLocale>

namespace WorkOrderInput {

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
