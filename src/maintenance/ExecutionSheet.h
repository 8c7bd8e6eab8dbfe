#pragma once

#include "PreventiveExecution.h"

#include "sheets/Sheet.h"

class Connection;
class QWidget;

// The printed sheet of one preventive execution: the plant, the plan, its machine or part with the
// full code and name and its machine, the due occurrence, when it was done, the operators with
// their hours and costs, the tasks with their ticks, the spare parts with quantities and costs, the
// notes, the totals and the signatures.
//
// An execution not recorded yet (printed from the execution window, to be taken to the machine)
// leaves every task's box empty, the day, the time and the notes to be written by hand, ruled rows
// for the operators and the parts beyond those the plan lists, and no cost.
namespace ExecutionSheet {

// Reads the asset's names; throws DbError.
Sheet build(Connection &connection, const PreventiveExecution &execution);

// Reads the recorded execution and prints it after the print dialog; a database error or an
// execution no longer there is told. False when nothing was printed.
bool print(Connection &connection, int executionId, QWidget *parent);
// Prints the execution as it stands (recorded or not).
bool print(Connection &connection, const PreventiveExecution &execution, QWidget *parent);

// The boxes of the task list: done, and not done or still to do.
QString doneBox();
QString emptyBox();

} // namespace ExecutionSheet
