#pragma once

#include "sheets/Sheet.h"

class Connection;
class QWidget;

// The printed sheet of one work order, as the technician takes it to the job and the office
// files it: the plant, the number and state, when it was opened and by whom, the failed machine
// or part with its full code and name and its machine, severity and machine state, the short and
// long description, and the bookings (spare parts with quantities and costs, own operators with
// hours, suppliers with charges). A closed work order adds its closure and its totals; an open
// one leaves ruled rows in the bookings and lines for the work done, the notes and the
// signatures, to be filled in by hand.
//
// The sheet shows what the connection's transaction sees: bookings posted and not yet confirmed
// on this desk are on it.
namespace WorkOrderSheet {

// Reads the work order; throws DbError. A key that names no work order gives a sheet with an
// empty title (see exists()).
Sheet build(Connection &connection, int workOrderId);
inline bool exists(const Sheet &sheet) { return !sheet.title.isEmpty(); }

// Reads and prints it after the print dialog; a database error or a work order no longer there
// is told. False when nothing was printed.
bool print(Connection &connection, int workOrderId, QWidget *parent);

} // namespace WorkOrderSheet
