#pragma once

#include <QString>
#include <QTime>

// How the work order dialogs write days and times of day in their messages and headers. What
// they accept as typed numbers and times is TypedInput's.
namespace WorkOrderInput {

// "HH:MM:SS" of a stored time of day, as the closure's messages show it.
QString longTime(const QTime &time);
// A day in the locale's short date format, with the full year.
QString shortDate(const QDate &date);

} // namespace WorkOrderInput
