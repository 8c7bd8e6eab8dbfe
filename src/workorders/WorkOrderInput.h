#pragma once

#include <QString>
#include <QTime>

// What the work order dialogs accept as typed numbers and times of day.
//
// Numbers: digits with the locale's decimal separator and an optional sign ("2,53", "-1", ",5").
// No thousands separators, no exponent, no "nan" or "inf": with a decimal comma, "1.5" is refused
// instead of being read as 15.
//
// Times of day: hours and minutes, "9:30" or "09:30" (the locale's time separator, ':' or '.'),
// hours 0-23 and minutes 0-59 with two digits: "25:70" and "9:5" are refused.
namespace WorkOrderInput {

bool parseNumber(const QString &text, double *value);
bool parseTime(const QString &text, QTime *value);

// "HH:MM:SS" of a stored time of day, as the closure's messages show it.
QString longTime(const QTime &time);
// A day in the locale's short date format, with the full year.
QString shortDate(const QDate &date);

} // namespace WorkOrderInput
