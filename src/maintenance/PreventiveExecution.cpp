/*
 * Loads a preventive execution from the database and derives its totals. forPlan() prepares a new
 * one from the plan's own tasks and parts, while read() loads a recorded one from the execution's
 * tables; both take the plan's heading data from readPlan(). The cost and task methods work only
 * on the lists in memory, so their results follow whatever those lists hold at the time of the
 * call.
 */
#include "PreventiveExecution.h"

#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/SafeSums.h"

// Summed through SafeSums::Money, not a plain double, as partsCost() does, so that both totals are
// formed in the same way.
double PreventiveExecution::labourCost() const
{
    SafeSums::Money sum;
    for (const Operator &o : operators)
        sum += o.cost;
    return sum.value();
}

double PreventiveExecution::partsCost() const
{
    SafeSums::Money sum;
    for (const Part &p : parts)
        sum += p.cost;
    return sum.value();
}

// Keeps the order of the task list. An empty result means that every task is done or that there
// are no tasks at all.
QStringList PreventiveExecution::tasksNotDone() const
{
    QStringList texts;
    for (const Task &t : tasks)
        if (!t.done)
            texts << t.text;
    return texts;
}

namespace {

// Needs e.planId set beforehand. The heading comes from the plan as it is now, so a recorded
// execution shows a title or machine changed later.
void readPlan(Connection &connection, PreventiveExecution &e)
{
    // Left joins, so that a plan with no matching machine or skill is still found; those names are
    // then empty.
    Query plan(connection, QStringLiteral("select p.\"title\", p.\"code_prefix\", m.\"code\", m.\"name\", s.\"name\", "
                                          "p.\"duration\" from PM_PLAN p left join MACHINE m on m.ID_MCHN = p.ID_MCHN "
                                          "left join SKILL s on s.ID_SK = p.ID_SK where p.ID_PLAN = :P"));
    plan.bind(QStringLiteral("P"), e.planId).exec();
    if (!plan.next())
        throw DbError(QStringLiteral("Il piano di manutenzione non esiste più: è stato eliminato da un'altra postazione."));
    e.planTitle = plan.value(0).toString();
    e.codePrefix = plan.value(1).toString();
    e.machineCode = plan.value(2).toString();
    e.machineName = plan.value(3).toString();
    e.skillName = plan.value(4).toString();
    // Left unset when the column is null, so that an unknown duration stays distinct from zero
    // hours.
    if (!plan.value(5).isNull())
        e.duration = plan.value(5).toDouble();
}

} // namespace

// Sets no id, which is how ExecutionSheet tells a form from a recorded execution, and adds no
// operators, since the plan query names none.
PreventiveExecution PreventiveExecution::forPlan(Connection &connection, int planId, int occurrence, const QDate &dueDate)
{
    PreventiveExecution e;
    e.planId = planId;
    e.occurrence = occurrence;
    e.dueDate = dueDate;
    readPlan(connection, e);
    Query tasks(connection, QStringLiteral("select \"position\", \"text\" from PM_TASK where ID_PLAN = :P order by \"position\""));
    tasks.bind(QStringLiteral("P"), planId).exec();
    // Every task starts as not done.
    while (tasks.next())
        e.tasks.append({tasks.value(0).toInt(), tasks.value(1).toString(), false});
    Query parts(connection, QStringLiteral("select pp.ID_SPP, s.\"code\", s.\"name\", pp.\"quantity\" from PM_PLAN_PART pp "
                                           "join SPARE_PART s on s.ID_SPP = pp.ID_SPP where pp.ID_PLAN = :P order by s.\"code\""));
    parts.bind(QStringLiteral("P"), planId).exec();
    // The values follow the order of Part's fields. Quantity is the plan's proposal; cost and the
    // last key stay 0, as nothing has been withdrawn yet.
    while (parts.next())
        e.parts.append({parts.value(0).toInt(), parts.value(1).toString(), parts.value(2).toString(),
                        parts.value(3).toDouble(), 0.0, 0});
    return e;
}

// Throws DbError when the execution or its plan is gone, so a caller never receives a half-filled
// object.
PreventiveExecution PreventiveExecution::read(Connection &connection, int executionId)
{
    PreventiveExecution e;
    Query head(connection, QStringLiteral("select ID_PLAN, \"occurrence\", \"due_date\", \"A_date\", \"time\", \"hours\", "
                                          "\"notes\", ID_WO from PM_EXECUTION where ID_EXEC = :E"));
    head.bind(QStringLiteral("E"), executionId).exec();
    if (!head.next())
        throw DbError(QStringLiteral("L'esecuzione non esiste più."));
    e.id = executionId;
    e.planId = head.value(0).toInt();
    e.occurrence = head.value(1).toInt();
    e.dueDate = head.value(2).toDate();
    e.date = head.value(3).toDate();
    e.time = head.value(4).toTime();
    if (!head.value(5).isNull())
        e.hours = head.value(5).toDouble();
    e.notes = head.value(6).toString();
    // A null work order reads as 0, the value ExecutionSheet takes to mean that none was opened.
    e.workOrderId = head.value(7).toInt();
    readPlan(connection, e);
    Query ops(connection, QStringLiteral("select x.ID_OP, o.\"first_name\", o.\"second_name\", x.\"hours\", x.COST "
                                         "from PM_EXEC_OPERATOR x join OPERATOR o on o.ID_OP = x.ID_OP "
                                         "where x.ID_EXEC = :E order by o.\"first_name\", o.\"second_name\""));
    ops.bind(QStringLiteral("E"), executionId).exec();
    // Costs are taken as stored with the execution, not worked out again from present rates; the
    // same holds for the parts below.
    while (ops.next())
        e.operators.append({ops.value(0).toInt(), TDataModule1::fullName(ops.value(1), ops.value(2)),
                            ops.value(3).toDouble(), ops.value(4).toDouble()});
    Query tasks(connection, QStringLiteral("select \"position\", \"text\", DONE from PM_EXEC_TASK where ID_EXEC = :E "
                                           "order by \"position\""));
    tasks.bind(QStringLiteral("E"), executionId).exec();
    // Text and tick come from the execution's own rows, not from PM_TASK, so later changes to the
    // plan's tasks do not alter them. Only "S" counts as done; any other value, null included,
    // reads as not done.
    while (tasks.next())
        e.tasks.append({tasks.value(0).toInt(), tasks.value(1).toString(), tasks.value(2).toString() == QLatin1String("S")});
    Query parts(connection, QStringLiteral("select x.ID_SPP, s.\"code\", s.\"name\", x.QUANTITY, x.COST, x.ID_ADDPCK "
                                           "from PM_EXEC_PART x join SPARE_PART s on s.ID_SPP = x.ID_SPP "
                                           "where x.ID_EXEC = :E order by s.\"code\""));
    parts.bind(QStringLiteral("E"), executionId).exec();
    while (parts.next())
        e.parts.append({parts.value(0).toInt(), parts.value(1).toString(), parts.value(2).toString(),
                        parts.value(3).toDouble(), parts.value(4).toDouble(), parts.value(5).toInt()});
    return e;
}
