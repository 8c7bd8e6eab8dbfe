#pragma once

#include "PreventiveExecution.h"
#include "data/Clock.h"

#include <QDateTime>
#include <QStringList>

class Connection;

// Records an execution of a preventive plan: the execution with its operators, tasks and parts,
// each part withdrawn from the store as a stock movement of its own (the store's rules: never
// more than the shelf holds at that moment), and, when asked and some task was not done, a
// failure work order on the plan's machine or part, under the register's rule of one open work
// order per failed part. All of it is written under one savepoint, or nothing is.
//
// The due occurrence is part of the execution's unique key: the same occurrence recorded on two
// desks is refused on the second, with a clear message.
//
// Refusals come as DbError, as in the rest of the area: the program's own reasons (a check, a
// plan or asset gone, too little stock, the occurrence recorded already) with no server code, the
// database's failures (another desk holding a part, a lost connection) as the database raised them.
class ExecutionPosting {
public:
    // The checks that need no database: a day and time not in the future (`now`), at least one
    // operator, each with hours above zero and once only, quantities above zero, each part once.
    // Empty when the execution may be recorded.
    static QString check(const PreventiveExecution &execution, const QDateTime &now);

    // Writes the execution into the open transaction (the caller commits). On success fills in
    // the keys and costs of `execution` and returns what is worth telling about what was written
    // (parts below the reorder level); refused, raises DbError and writes nothing.
    static QStringList post(Connection &connection, PreventiveExecution &execution, bool openWorkOrder,
                            const QDateTime &now = Clock::now());

    static QString alreadyRecordedMessage();
};
