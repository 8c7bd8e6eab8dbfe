#pragma once

#include "FailedNode.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <functional>

class Connection;

// Closing and reopening a work order, without any window.
//
// Closing: the work order is marked closed ("C"), its three totals become the sums of its booked
// costs, every spare part booked on it is registered as installed on the failed machine or part,
// and then the caller writes the closure row (through the details dialog's record set). All of it
// runs under one savepoint: it is written together or not at all, and a failure leaves the open
// transaction exactly as it was before.
//
// Several desks: closing takes the work order's row first (the status update), and only then
// sums the bookings. A booking always takes the same row first (WorkOrderBooking), so a booking
// that another desk has not committed yet makes the closure fail at once with the database's
// text, and once the closure holds the row no other desk can book on the work order until this
// desk commits or rolls back: the totals always equal the sum of the cost rows.
//
// Reopening: status "O", totals 0, then the caller deletes the closure row; again all or nothing.
// The bookings and the installed parts stay as they are. A work order whose failed part has
// another open work order (or one that another desk is writing) is not reopened: one open work
// order per part (OpenWorkOrderRule).
class WorkOrderClosure {
public:
    struct Start {
        bool found = false;
        QDate date;
        QTime time;
        QString codePrefix;
        QString status;
    };
    struct Totals {
        double spareParts = 0;   // SPPCOST
        double suppliers = 0;    // SUPCOST
        double labour = 0;       // OPECOST
    };
    enum class EndCheck {
        Ok,
        DateBeforeStart,   // the closing date is before the start date
        TimeBeforeStart    // same day, closing time before the start time
    };

    explicit WorkOrderClosure(Connection &connection) : m_connection(connection) {}

    // Told to a desk whose closure comes after another desk's committed one.
    static QString closedElsewhereMessage();
    // Told while another desk holds the work order (closing it or booking on it, not committed).
    static QString busyMessage();

    // The start, failed part and status of a work order (found is false when there is none).
    Start readStart(int workOrderId) const;
    // A closing moment against the start: a later date passes whatever the times; on the same
    // date an equal time passes.
    static EndCheck checkEnd(const Start &start, const QDate &endDate, const QTime &endTime);

    // The sums of the booked costs (rows without a cost skipped, 0 without rows).
    Totals totals(int workOrderId) const;

    // A new closure, or one that was there and is being changed.
    enum class Closing { New, Edited };

    // Closes the work order, then calls writeClosureRow (which throws DbError on failure).
    // Throws DbError with nothing written when any step fails: a new closure of a work order that
    // another desk closed meanwhile is refused with closedElsewhereMessage(), one that another
    // desk is closing or changing right now with busyMessage().
    Totals close(int workOrderId, const std::function<void()> &writeClosureRow, Closing closing = Closing::New);
    // Reopens it, then calls deleteClosureRow. Throws DbError with nothing written on failure,
    // naming the open work order when the part has another one.
    void reopen(int workOrderId, const std::function<void()> &deleteClosureRow);

    // Registers the spare parts booked on the work order as installed on the node its
    // code_prefix names: a new row with the used quantity, or an installed quantity raised to
    // the used one, never lowered and never added up. Nothing when the code names no node, and
    // no new row for a quantity of 0. Returns the rows inserted or raised.
    int registerUsedParts(int workOrderId, const QString &codePrefix);

private:
    Connection &m_connection;
};
