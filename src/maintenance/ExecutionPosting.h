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
class ExecutionPosting {
public:
    struct Result {
        bool posted = false;
        QString message;            // why nothing was written
        QStringList warnings;       // written, but worth telling (parts below the reorder level)
    };

    // The checks that need no database: a day and time not in the future (`now`), at least one
    // operator, each with hours above zero and once only, quantities above zero, each part once.
    // Empty when the execution may be recorded.
    static QString check(const PreventiveExecution &execution, const QDateTime &now);

    // Writes the execution into the open transaction (the caller commits). On success fills in
    // the keys and costs of `execution`.
    static Result post(Connection &connection, PreventiveExecution &execution, bool openWorkOrder,
                       const QDateTime &now = Clock::now());

    static QString alreadyRecordedMessage();
};
