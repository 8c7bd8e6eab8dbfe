#pragma once

#include <QString>
#include <QVariant>

class Connection;
class DbError;

// The rules of the cost rows booked on a work order (spare parts, internal labour, external
// suppliers), without any window.
class WorkOrderBooking {
public:
    enum Kind { SparePart, Labour, Supplier };

    // Before a cost row of the work order is written, changed or removed. Takes the work order's
    // row for this desk until it commits or rolls back, so that no other desk can close the work
    // order in between (WorkOrderClosure takes the same row before it sums). Refuses, with a
    // DbError carrying a clear Italian message, a work order that is closed (by this desk or by
    // another that committed), one that another desk is closing or changing right now, and one
    // that no longer exists. Nothing is written then.
    static void holdOpenWorkOrder(Connection &connection, int workOrderId);

    // True when the work order already has a cost row of that kind for the item (spare part,
    // operator or supplier).
    static bool isBooked(Connection &connection, Kind kind, int workOrderId, const QVariant &itemId);

    // A spare part's cost: the quantity at the part's unit cost now.
    static double sparePartCost(double quantity, const QVariant &unitCost);
    // An operator's cost: ordinary hours at the hourly rate plus overtime at the overtime rate.
    static double labourCost(double hours, double overtime, const QVariant &hourlyCost, const QVariant &extraCost);

    // The cost table of a kind and its item column ("SPARE_PART_COST", "ID_SPP"; ...).
    static QString table(Kind kind);
    static QString itemColumn(Kind kind);

    static QString closedMessage();
    static QString busyMessage();
};
