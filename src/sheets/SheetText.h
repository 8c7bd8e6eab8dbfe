#pragma once

#include "data/SafeSums.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>
#include <QVariant>

// How the printed sheets write their values: money in the locale's currency, quantities and hours
// as typed (no thousands separator), days as dd/MM/yyyy with the time beside them.
namespace SheetText {

inline QString money(const QVariant &v)
{
    return v.isNull() ? QString() : QLocale().toCurrencyString(SafeSums::cents(v.toDouble()));
}

inline QString number(double v)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(v, 'g', 15);
}

inline QString when(const QVariant &day, const QVariant &time)
{
    QString text = day.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    if (!time.isNull() && time.toTime().isValid())
        text += QStringLiteral(" alle ") + time.toTime().toString(QStringLiteral("hh:mm"));
    return text;
}

inline QString codeAndName(const QString &code, const QString &name)
{
    return name.isEmpty() ? code : code + QStringLiteral(" — ") + name;
}

} // namespace SheetText
