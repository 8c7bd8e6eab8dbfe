#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVector>
#include <optional>

class Connection;

// One execution of a preventive maintenance plan, as it is recorded and as a sheet prints it:
// the plan and its asset, the due occurrence it fulfils, when it was done, who worked on it for
// how long and at what cost, which tasks were done, the spare parts taken from the store, the
// notes, and the failure work order opened from it (if any).
struct PreventiveExecution {
    struct Operator {
        int id = 0;
        QString name;
        double hours = 0;
        double cost = 0;          // fixed when recorded: the hours at the operator's hourly rate then
    };
    struct Task {
        int position = 0;
        QString text;
        bool done = false;
    };
    struct Part {
        int id = 0;
        QString code, name;
        double quantity = 0;
        double cost = 0;          // fixed when recorded: the quantity at the part's unit cost then
        int movementId = 0;       // the withdrawal (ADD_PICK) it made
    };

    int id = 0;                   // 0 until recorded
    int planId = 0;
    QString planTitle;
    QString codePrefix;           // the machine or part of the plan
    QString machineCode, machineName;
    QString skillName;            // the skill the plan needs
    std::optional<double> duration;   // the plan's estimated hours, when given
    int occurrence = 0;           // the plan's executions before it, plus one
    QDate dueDate;                // the day that occurrence was due (invalid when not known)
    QDate date;
    QTime time;
    std::optional<double> hours;  // the machine's total running hours then, when known
    QString notes;
    int workOrderId = 0;          // the failure work order opened from it; 0 when none
    QVector<Operator> operators;
    QVector<Task> tasks;
    QVector<Part> parts;

    double labourCost() const;
    double partsCost() const;
    QStringList tasksNotDone() const;

    // The plan's next due occurrence, made ready to be recorded: its tasks (none done yet) and its
    // spare parts with their quantities. Throws DbError when the plan no longer exists.
    static PreventiveExecution forPlan(Connection &connection, int planId, int occurrence, const QDate &dueDate);
    // A recorded execution with everything it holds. Throws DbError when it does not exist.
    static PreventiveExecution read(Connection &connection, int executionId);
};
