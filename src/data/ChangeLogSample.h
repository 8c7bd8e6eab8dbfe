#pragma once

#include <QDate>
#include <functional>

class Connection;

// The change log of a generated plant: what the desks would have logged while the plant's last
// months were written, so the log's windows show something on a first start.
//
// The plant is filled with the log paused (its owner's pause, ChangeLogSchema::pauseForOwner), so
// the fill is not logged row by row as one moment; then write() logs the history of its last days
// from the rows themselves, each change at the day and time the plant holds for it: the work
// orders opened, booked on and closed (status, then totals), every stock movement with the part's
// stock and price before and after, the preventive executions and readings, the extra costs. A
// few changes by hand complete it: a part moved to another shelf, a reorder level changed, a
// supplier's telephone, a description added to a work order after it was opened, a user's new
// password, a work order opened twice by mistake and deleted, a colleague's account created and
// removed again (with the movements entered meanwhile), a correction made by another program with
// the database's account. The changes are by the plant's users (ADMIN and UTENTE when it has
// them) and numbered in the order of their moments.
namespace ChangeLogSample {

// Pauses the log for the rest of the open transaction (the fill).
void pause(Connection &connection);

// Ends the pause, then writes the log of the `days` days up to `lastDay` into the open transaction;
// returns how many changes it logged. The same plant and seed give the same log. `progress` gets a line now and then.
int write(Connection &connection, const QDate &lastDay, int days, quint32 seed,
          const std::function<void(const QString &)> &progress = {});

// The days the sample plants log: about four months.
constexpr int SampleDays = 120;

} // namespace ChangeLogSample
