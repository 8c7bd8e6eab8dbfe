// Preventive maintenance on the large plant: the due list of every plan, recording one execution
// with its withdrawals, and the history of a machine.

#include "BenchSupport.h"

#include "data/PreventiveSchedule.h"
#include "data/Savepoint.h"
#include "maintenance/DueList.h"
#include "maintenance/ExecutionPosting.h"
#include "maintenance/MaintenanceSets.h"
#include "maintenance/TPMHistoryDlg.h"

#include <QHash>
#include <memory>

namespace {

// Adds up to three benchmark paths for preventive maintenance: recomputing and reading the due
// list, posting one execution, and reading the history of a machine. The set-up queries run once,
// here; the lambdas put into the paths do the repeated work and return a short text of counts,
// costs or checksums. Dates, ids and the prepared execution are captured by value, but the
// connection and the data module by reference, so both must outlive the paths. A record set is
// made on the first run that needs it and reused through a shared cell. With no plans nothing is
// added; with no suitable plan only the posting path is left out.
const BenchPaths maintenancePaths(80, [](std::vector<Path> &paths, BenchContext &context) {
    TDataModule1 &dm = context.dm;
    Connection &c = context.c;
    const int plans = Query(c, QStringLiteral("select count(*) from PM_PLAN")).scalar().toInt();
    if (plans == 0) {
        out << "(no preventive plans in this plant: generate it again for the maintenance paths)\n";
        return;
    }
    // The reference day comes from the data, not from the clock: a last reading on a Monday makes
    // today the Tuesday. The same plant therefore gives the same due list whenever the benchmark
    // is run.
    const QDate today = Query(c, QStringLiteral("select max(\"A_date\") from PM_READING")).scalar().toDate().addDays(1);
    // The cell holds a pointer so that copies of the lambda share one record set, and so that a
    // lambda that is not mutable can still fill it in. The shared pointer frees only the cell, not
    // the record set it points to.
    auto due = std::make_shared<RecordSet *>(nullptr);

    // ---- the due list ------------------------------------------------------------------------
    paths.push_back({QStringLiteral("Due list (Scadenzario), %1 plans").arg(plans),
                     [&dm, &c, due, today]() {
                         // Only the first run pays for making the set; later runs find the pointer
                         // filled.
                         if (!*due)
                             *due = MaintenanceSets::make(&dm, QStringLiteral("ZQueryPM_DUE"),
                                                          QStringLiteral("select * from PM_DUE order by \"due_date\" nulls last"),
                                                          QStringLiteral("PM_DUE"), false);
                         // The computation must come before the set is opened again, because the
                         // rows read below are those of PM_DUE. Closing and opening runs the
                         // select afresh instead of going on with the rows of the previous run.
                         DueList::compute(c, {}, today);
                         RecordSet *list = *due;
                         list->close();
                         list->open();
                         // Both sums are fed with the plan id next to the value, so a figure is
                         // tied to its plan and not just added to a total.
                         RowChecksum days, occurrences;
                         list->fetchAll();   // read to the end: the count may not have come
                         for (int r = 0; r < list->recordCount(); ++r) {
                             const long long plan = list->value(r, QStringLiteral("ID_PLAN")).toLongLong();
                             const QVariant d = list->value(r, QStringLiteral("due_date"));
                             // A plan without a due date counts as 0. That cannot be mistaken for
                             // a real one: the Julian day of a date in this century is above
                             // 2,451,000, and moving a due date by one day changes the value by
                             // exactly 1.
                             days.add(plan, d.isNull() ? 0.0 : double(d.toDate().toJulianDay()));
                             occurrences.add(plan, list->value(r, QStringLiteral("occurrence")).toDouble());
                         }
                         return days.text() + QStringLiteral("; ") + occurrences.text();
                     },
                     {},
                     [&c, today]() {
                         // The least any method reads: the plans with their last execution, and
                         // the recent readings.
                         const size_t p = readAll(c, QStringLiteral("select p.*, (select max(\"occurrence\") from PM_EXECUTION e "
                                                                    "where e.ID_PLAN = p.ID_PLAN) from PM_PLAN p")).size();
                         // Goes back twice the use window, first day included: with a window of 30
                         // days it would read from 60 days before today.
                         const size_t r = readAll(c, QStringLiteral("select * from PM_READING where \"A_date\" >= ?"),
                                                  {today.addDays(-2 * PreventiveSchedule::UseWindowDays)}).size();
                         return QStringLiteral("%1 + %2 rows").arg(p).arg(r);
                     }});

    // ---- recording one execution with its withdrawals ----------------------------------------
    // A plan with spare parts whose parts are on the shelf; undone after each run (the transaction
    // ends after the last).
    Query pick(c, QStringLiteral("select first 1 p.ID_PLAN from PM_PLAN p where p.SUSPENDED = 'N' and exists "
                                 "(select 1 from PM_PLAN_PART x where x.ID_PLAN = p.ID_PLAN) and not exists "
                                 "(select 1 from PM_PLAN_PART x join SPARE_PART s on s.ID_SPP = x.ID_SPP "
                                 "where x.ID_PLAN = p.ID_PLAN and s.\"quantity\" < x.\"quantity\") order by p.ID_PLAN"));
    // The plan chosen is the one with the lowest id that is not suspended, has at least one part
    // and has none short. The stock test is strict, so a part that needs 3 with 3 on the shelf
    // still qualifies. If no plan does, the scalar is null and becomes 0, which the test below
    // takes as none.
    const int plan = pick.scalar().toInt();
    const int op = Query(c, QStringLiteral("select min(ID_OP) from OPERATOR")).scalar().toInt();
    // Ends the transaction of the set-up reads; the plan and the operator are already plain
    // integers and do not depend on it.
    c.rollback();
    if (plan) {
        // The execution as the window hands it over (the plan's next occurrence, ready to be
        // recorded); each run posts a copy of it.
        PreventiveExecution ready = PreventiveExecution::forPlan(
            c, plan,
            Query(c, QStringLiteral("select coalesce(max(\"occurrence\"), 0) + 1 from PM_EXECUTION where ID_PLAN = %1")
                         .arg(plan)).scalar().toInt(),
            QDate());
        // Performed the day before the reference day at 10:00, while the posting below is stamped
        // at noon of the reference day, 26 hours later. Both are fixed, so each run posts the same
        // moment.
        ready.date = today.addDays(-1);
        ready.time = QTime(10, 0);
        ready.operators = {{op, QStringLiteral("OPERATORE"), 2.0, 0.0}};
        for (auto &t : ready.tasks)
            t.done = true;
        c.rollback();
        paths.push_back({QStringLiteral("Record an execution with its withdrawals"),
                         [&c, ready, today]() {
                             // A run's writes are undone to a savepoint never released, not by
                             // ending the transaction: what is timed is the posting itself, not the
                             // disk's sync at the transaction's end (the same for every method).
                             Savepoint undone(c);
                             // The captured execution is const inside the lambda, and a fresh copy
                             // gives every run the same starting state. The parts and costs
                             // reported below are read from this copy after the posting.
                             PreventiveExecution e = ready;
                             try {
                                 ExecutionPosting::post(c, e, false, QDateTime(today, QTime(12, 0)));
                             } catch (const DbError &refused) {
                                 // A refusal becomes the result text, so the run ends normally and
                                 // the text shows that nothing was posted. The savepoint object
                                 // goes out of scope on this return as on the other.
                                 return refused.text();
                             }
                             // Two parts and a total of 145.5 give "posted, 2 parts, cost 145.50".
                             return QStringLiteral("posted, %1 parts, cost %2")
                                 .arg(e.parts.size())
                                 .arg(e.labourCost() + e.partsCost(), 0, 'f', 2);
                         },
                         {},
                         [&c, plan, op, today]() {
                             // The same rows written by plain statements: the execution, its
                             // operator, tasks and parts, a movement and a stock change per part.
                             Savepoint undone(c);
                             // This insert must come first: the id it returns is the key written
                             // in the operator, task and part rows. The occurrence is a fixed
                             // number and the costs are zero, so nothing has to be looked up or
                             // worked out.
                             const int id = Query(c, QStringLiteral("insert into PM_EXECUTION (ID_PLAN, \"occurrence\", \"A_date\", "
                                                                    "\"time\", OPECOST, SPPCOST) values (%1, 999999, '%2', "
                                                                    "'10:00', 0, 0) returning ID_EXEC")
                                                         .arg(plan).arg(today.addDays(-1).toString(Qt::ISODate)))
                                                .scalar()
                                                .toInt();
                             Query(c, QStringLiteral("insert into PM_EXEC_OPERATOR values (%1, %2, 2, 60)").arg(id).arg(op)).exec();
                             // One statement copies all the tasks of the plan, with the new
                             // execution id as a constant column.
                             Query(c, QStringLiteral("insert into PM_EXEC_TASK select %1, \"position\", \"text\", 'S' from PM_TASK "
                                                     "where ID_PLAN = %2").arg(id).arg(plan)).exec();
                             const Rows parts = readAll(c, QStringLiteral("select ID_SPP, \"quantity\" from PM_PLAN_PART where ID_PLAN = ?"),
                                                        {plan});
                             // For a part with quantity 3 and a stock of 10, the stock drops to 7,
                             // and both the movement and the execution's part row carry 3.
                             for (const auto &p : parts) {
                                 // The quantity goes into the SQL as text. A plain %1 marker
                                 // writes a double with a decimal point whatever the locale, so
                                 // the statement stays valid where the comma is the separator.
                                 Query(c, QStringLiteral("update SPARE_PART set \"quantity\" = \"quantity\" - %1 where ID_SPP = %2")
                                              .arg(p[1].toDouble()).arg(p[0].toInt())).exec();
                                 Query(c, QStringLiteral("insert into ADD_PICK (ID_SPP, ID_OP, \"A_date\", QUANTITY, ADDPICK) "
                                                         "values (%1, %2, current_date, %3, 'P')")
                                              .arg(p[0].toInt()).arg(op).arg(p[1].toDouble())).exec();
                                 Query(c, QStringLiteral("insert into PM_EXEC_PART values (%1, %2, %3, 0, 0)")
                                              .arg(id).arg(p[0].toInt()).arg(p[1].toDouble())).exec();
                             }
                             return QStringLiteral("%1 parts").arg(parts.size());
                         }});
    }

    // ---- the history of a machine ------------------------------------------------------------
    // The first machine: about 400 work orders and 300 executions over ten years.
    const QString machine = Query(c, QStringLiteral("select first 1 \"code\" from MACHINE order by ID_MCHN")).scalar().toString();
    c.rollback();
    auto history = std::make_shared<RecordSet *>(nullptr);
    paths.push_back({QStringLiteral("History of machine %1").arg(machine),
                     [&dm, history, machine]() {
                         // The set is made once and kept, and each run only fills it again for the
                         // same machine.
                         if (!*history)
                             *history = TPMHistoryDlg::newHistorySet(&dm);
                         TPMHistoryDlg::readHistory(*history, machine);
                         RecordSet *h = *history;
                         RowChecksum costs;
                         h->fetchAll();   // read to the end: the count may not have come
                         // Work orders and executions are numbered separately, so their ids can
                         // coincide. The sign keeps them apart: a "Guasto" row with ref 12 goes in
                         // as 12, a row of another kind with ref 12 as -12. The
                         // statement-by-statement run below uses the same signs, so the two texts
                         // can be compared.
                         for (int r = 0; r < h->recordCount(); ++r)
                             costs.add(h->value(r, QStringLiteral("ref")).toLongLong()
                                           * (h->value(r, QStringLiteral("kind")).toString() == QLatin1String("Guasto") ? 1 : -1),
                                       h->value(r, QStringLiteral("cost")).toDouble());
                         return costs.text();
                     },
                     [&c, machine](bool) {
                         // Each work order and each execution read by a statement of its own.
                         RowChecksum costs;
                         // Matches the machine itself and whatever lies below it. The slash
                         // matters: for a machine "M1" it lets "M1/A" in and keeps "M10" out,
                         // which a bare prefix would include.
                         for (const auto &w : readAll(c, QStringLiteral("select ID_WO from WORK_ORDER where \"code_prefix\" = ? "
                                                                        "or \"code_prefix\" starting with ?"),
                                                      {machine, machine + QLatin1Char('/')})) {
                             // Each cost is coalesced on its own, because one null would make the
                             // whole sum null: 100, null and 20 give 120.
                             const Rows row = readAll(c, QStringLiteral("select coalesce(SUPCOST, 0) + coalesce(OPECOST, 0) + "
                                                                        "coalesce(SPPCOST, 0) from WORK_ORDER where ID_WO = ?"),
                                                      {w[0]});
                             costs.add(w[0].toLongLong(), row[0][0].toDouble());
                         }
                         // Adding 0 leaves the join's result as it is but keeps an index on the
                         // plan's id from being used for it, which steers the optimizer to start
                         // from the plans of the machine and go from there to their executions.
                         for (const auto &e : readAll(c, QStringLiteral("select e.ID_EXEC from PM_EXECUTION e join PM_PLAN p "
                                                                        "on e.ID_PLAN = p.ID_PLAN + 0 where p.\"code_prefix\" = ? "
                                                                        "or p.\"code_prefix\" starting with ?"),
                                                      {machine, machine + QLatin1Char('/')})) {
                             const Rows row = readAll(c, QStringLiteral("select OPECOST + SPPCOST from PM_EXECUTION where ID_EXEC = ?"),
                                                      {e[0]});
                             // Negative key, as for the executions in the run above.
                             costs.add(-e[0].toLongLong(), row[0][0].toDouble());
                         }
                         return costs.text();
                     },
                     [&c, machine]() {
                         // Reads the whole rows in two statements, one per table, with the same
                         // machine filter as above. Only the row counts are reported, so this text
                         // is not comparable with the checksums.
                         const size_t w = readAll(c, QStringLiteral("select * from WORK_ORDER where \"code_prefix\" = ? "
                                                                    "or \"code_prefix\" starting with ?"),
                                                  {machine, machine + QLatin1Char('/')}).size();
                         const size_t e = readAll(c, QStringLiteral("select e.* from PM_PLAN p join PM_EXECUTION e on "
                                                                    "e.ID_PLAN = p.ID_PLAN + 0 where p.\"code_prefix\" = ? "
                                                                    "or p.\"code_prefix\" starting with ?"),
                                                  {machine, machine + QLatin1Char('/')}).size();
                         return QStringLiteral("%1 + %2 rows").arg(w).arg(e);
                     }});
});

} // namespace
