#pragma once

#include "data/PreventiveSchedule.h"

#include <QDate>
#include <QString>
#include <optional>

class Connection;

// The running-hour readings of the machines ("Letture contaore"), without any window.
//
// A machine's readings go forward in time: a new reading comes after the machine's last one,
// and shows at least as many hours unless the counter was replaced (then it shows what the new
// counter reads). Each reading stores the machine's total running hours over all its counters,
// which is what the plans count in.
namespace RunningHours {

// Checks a new reading against the machine's last one and returns the total it gives; throws
// DbError with a plain Italian message when it is refused. Takes the machine's row first, so
// that two desks recording readings of one machine at once do not both count from the same last
// reading (the second is told at once), and a machine deleted meanwhile is told.
double checkNew(Connection &connection, int machineId, const QDate &date, double hours, bool replaced);

// Only the machine's last reading may be removed (the totals of later ones count from it).
bool isLast(Connection &connection, int readingId);

// The machine's readings the schedule needs around a day: those of the use window before it,
// the last one on or before it, and the first one after it, in date order.
QVector<PreventiveSchedule::Reading> around(Connection &connection, int machineId, const QDate &day);
// The machine's total running hours at a day, estimated from its readings; nothing without any.
std::optional<double> totalAt(Connection &connection, int machineId, const QDate &day);

// Takes the machine's row for this desk until it commits or rolls back; throws DbError with a
// plain Italian message when another desk holds it or the machine no longer exists.
void holdMachine(Connection &connection, int machineId);

} // namespace RunningHours
