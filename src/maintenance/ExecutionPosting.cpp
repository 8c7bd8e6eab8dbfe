/*
 * Records one carried-out occurrence of a preventive maintenance plan, with its operators, tasks,
 * parts taken from the store and, on request, a work order for what was left undone. check() looks
 * only at the data entered and touches no table; post() runs it first and then does the writing
 * inside one savepoint, so a refusal halfway also undoes the rows and stock movements before it.
 * The execution's own row goes in first, because its key is needed by the rows that follow, and
 * its cost totals are filled in last. Input problems come back from check() as text, while post()
 * raises them as DbError.
 */
#include "ExecutionPosting.h"

#include "PlanRules.h"
#include "RunningHours.h"

#include "data/Connection.h"
#include "data/DbError.h"
#include "data/Savepoint.h"
#include "stores/StockMovement.h"
#include "workorders/FailedNode.h"
#include "workorders/OpenWorkOrderRule.h"
#include "workorders/WorkOrderBooking.h"
#include "workorders/WorkOrderInput.h"

#include <QHash>
#include <QLocale>
#include <QSet>

namespace {

// Longer texts are cut to these sizes with left(), not refused. The first serves both the task
// rows, where it is also the width in the cast, and the work order's short description; the second
// serves the execution's notes and the work order's description.
constexpr int ShortDescrSize = 255;
constexpr int DescriptionSize = 3200;

// A refusal in the program's own words: raised inside the savepoint, it undoes everything.
[[noreturn]] void refuse(const QString &message)
{
    throw DbError(message);
}

QString quantityText(double q)
{
    return QLocale().toString(q, 'g', 10);
}

// Rows written by one statement: "insert into T (columns) select ... union all select ...", each
// value bound and cast to its column's type.
void insertRows(Connection &connection, const QString &table, const QStringList &columns, const QStringList &types,
                const QList<QVariantList> &rows)
{
    // No rows means no statement: without a single select the text would end after the column
    // list. An execution without tasks relies on this.
    if (rows.isEmpty())
        return;
    QStringList casts;
    for (const QString &type : types)
        casts << QStringLiteral("cast(? as %1)").arg(type);
    // RDB$DATABASE holds exactly one row, so each select yields one row of bound values. The casts
    // are needed because a bare "?" in a select list has no type the server could infer.
    const QString select = QStringLiteral("select ") + casts.join(QStringLiteral(", ")) + QStringLiteral(" from RDB$DATABASE");
    QStringList selects;
    for (int r = 0; r < rows.size(); ++r)
        selects << select;
    Query insert(connection, QStringLiteral("insert into %1 (%2) ").arg(table, columns.join(QStringLiteral(", ")))
                                 + selects.join(QStringLiteral(" union all ")));
    // Parameters are numbered through all the rows, row after row: with four columns, the second
    // row starts at index 4. Every row must therefore hold as many values as there are types, in
    // the same order, or all the later values shift.
    int index = 0;
    for (const QVariantList &row : rows)
        for (const QVariant &value : row)
            insert.bind(index++, value);
    insert.exec();
}

// "?, ?, ?" for a list of `count` keys.
QString placeholders(int count)
{
    // A count of 0 gives an empty text, and "in ()" is not valid SQL, so callers make sure the
    // list has something in it: check() demands an operator, and the parts are queried only when
    // there are some.
    QStringList marks;
    for (int i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

} // namespace

// One wording for two cases post() cannot tell the user apart usefully: the occurrence is already
// stored, or another desk holds it unconfirmed.
QString ExecutionPosting::alreadyRecordedMessage()
{
    return QStringLiteral("Questa scadenza del piano è già stata registrata (da un'altra postazione, o ne sta registrando "
                          "una in questo momento): l'esecuzione non è stata scritta e il magazzino non è cambiato.\n"
                          "Aggiornare lo scadenzario per vedere la prossima scadenza.");
}

// Returns the first problem found, or an empty text when the data can be posted. Date and time are
// tested separately before they are combined, since the comparison with `now` means something only
// if both are valid.
QString ExecutionPosting::check(const PreventiveExecution &e, const QDateTime &now)
{
    if (!e.date.isValid())
        return QStringLiteral("Inserire la data dell'esecuzione!");
    if (!e.time.isValid())
        return QStringLiteral("Inserire un'ora valida (es. 08:30)!");
    // One minute of tolerance: with `now` at 10:00:00, an execution at 10:01:00 passes and one at
    // 10:01:01 is refused.
    if (QDateTime(e.date, e.time) > now.addSecs(60))
        return QStringLiteral("La data e l'ora dell'esecuzione sono nel futuro: si registra il lavoro già fatto.");
    if (e.operators.isEmpty())
        return QStringLiteral("Inserire almeno un operatore con le sue ore!");
    QSet<int> seen;
    for (const auto &o : e.operators) {
        if (o.hours <= 0)
            return QStringLiteral("Le ore di %1 devono essere maggiori di zero!").arg(o.name);
        if (seen.contains(o.id))
            return QStringLiteral("L'operatore %1 compare due volte: indicarlo una volta sola con tutte le sue ore.").arg(o.name);
        seen.insert(o.id);
    }
    // Operators and parts have separate keys, so the set is emptied between them: operator 7 and
    // part 7 may appear in the same execution.
    seen.clear();
    for (const auto &p : e.parts) {
        if (p.quantity <= 0)
            return QStringLiteral("La quantità di %1 deve essere maggiore di zero (togliere il ricambio se non è stato "
                                  "usato)!").arg(p.code);
        if (seen.contains(p.id))
            return QStringLiteral("Il ricambio %1 compare due volte: indicarlo una volta sola.").arg(p.code);
        seen.insert(p.id);
    }
    return QString();
}

// Returns warnings that do not stop the posting, such as parts to reorder; whatever does stop it
// is thrown. On success `e` receives the new keys, costs, task positions and running hours.
QStringList ExecutionPosting::post(Connection &connection, PreventiveExecution &e, bool openWorkOrder,
                                   const QDateTime &now)
{
    const QString wrong = check(e, now);
    if (!wrong.isEmpty())
        refuse(wrong);
    // All the work is done on a copy, so that after a refusal the caller's execution is as it was,
    // without keys of rows that were undone.
    PreventiveExecution done = e;
    QStringList warnings;
    {
        Savepoint savepoint(connection);
        // The plan as it stands now: still there, not suspended, on an asset that still exists.
        Query plan(connection, QStringLiteral("select p.\"code_prefix\", p.SUSPENDED, p.ID_MCHN, ")
                                   + FailedNode::existsExpression(QStringLiteral("p.\"code_prefix\""))
                                   + QStringLiteral(" from PM_PLAN p where p.ID_PLAN = :P"));
        plan.bind(QStringLiteral("P"), done.planId).exec();
        if (!plan.next())
            refuse(QStringLiteral("Il piano di manutenzione non esiste più: è stato eliminato da un'altra "
                                  "postazione. Nulla è stato scritto."));
        const QString code = plan.value(0).toString();
        const bool suspended = plan.value(1).toString() == QLatin1String("S");
        const int machine = plan.value(2).toInt();
        const bool assetThere = plan.value(3).toInt() != 0;
        if (suspended)
            refuse(QStringLiteral("Il piano è sospeso: riprenderlo prima di registrarne un'esecuzione. "
                                  "Nulla è stato scritto."));
        // Only looked up, not held: a desk editing the plan (which holds its asset) does not stop
        // the technicians from recording.
        if (!assetThere)
            refuse(PlanRules::assetGoneMessage(code));
        // From here on the asset is the one the plan names now, whatever the caller's copy held,
        // and the work order below uses the same code.
        done.codePrefix = code;
        // The machine's total on the day of the execution, not today's; when there is none, the
        // column stays null.
        done.hours = RunningHours::totalAt(connection, machine, done.date);

        // This insert comes before any stock movement, so a clash on the occurrence stops the
        // posting early. The two costs start at 0 and are updated once the operators' and parts'
        // lines have been worked out.
        try {
            Query head(connection, QStringLiteral("insert into PM_EXECUTION (ID_PLAN, \"occurrence\", \"due_date\", \"A_date\", "
                                                  "\"time\", \"hours\", \"notes\", OPECOST, SPPCOST) "
                                                  "values (:P, :N, :DUE, :D, :T, :H, :NOTES, 0, 0) returning ID_EXEC"));
            head.bind(QStringLiteral("P"), done.planId)
                .bind(QStringLiteral("N"), done.occurrence)
                .bind(QStringLiteral("DUE"), done.dueDate.isValid() ? QVariant(done.dueDate) : QVariant())
                .bind(QStringLiteral("D"), done.date)
                .bind(QStringLiteral("T"), done.time)
                .bind(QStringLiteral("H"), done.hours ? QVariant(*done.hours) : QVariant())
                .bind(QStringLiteral("NOTES"), done.notes.isEmpty() ? QVariant() : QVariant(done.notes.left(DescriptionSize)))
                .exec();
            done.id = head.value(0).toInt();
        } catch (const DbError &error) {
            // The occurrence is in the execution's unique key: recorded already, or being
            // recorded on another desk right now (its row not confirmed yet).
            if (error.is(DbError::Kind::UniqueKey) || error.is(DbError::Kind::Collision))
                throw DbError(alreadyRecordedMessage(), DbError::Kind::Other, 0,
                              error.details().isEmpty() ? error.text() : error.details());
            // Other database errors go up unchanged, with their own kind and text.
            throw;
        }

        // The operators' rates read together, their rows and the tasks' rows written together.
        QHash<int, QPair<QVariant, QVariant>> rates;
        {
            Query rate(connection, QStringLiteral("select ID_OP, \"hourly_cost\", \"extra_cost\" from OPERATOR "
                                                  "where ID_OP in (%1)").arg(placeholders(done.operators.size())));
            for (int i = 0; i < done.operators.size(); ++i)
                rate.bind(i, done.operators.at(i).id);
            rate.exec();
            while (rate.next())
                rates.insert(rate.value(0).toInt(), {rate.value(1), rate.value(2)});
        }
        QList<QVariantList> rows;
        for (auto &o : done.operators) {
            const auto rate = rates.constFind(o.id);
            // An operator deleted since the form was filled in is missing from the rates, and the
            // whole execution is refused rather than written without his row.
            if (rate == rates.constEnd())
                refuse(QStringLiteral("L'operatore %1 non esiste più. Nulla è stato scritto.").arg(o.name));
            o.cost = WorkOrderBooking::labourCost(o.hours, 0, rate->first, rate->second);
            rows << QVariantList{done.id, o.id, o.hours, o.cost};
        }
        insertRows(connection, QStringLiteral("PM_EXEC_OPERATOR"),
                   {QStringLiteral("ID_EXEC"), QStringLiteral("ID_OP"), QStringLiteral("\"hours\""), QStringLiteral("COST")},
                   {QStringLiteral("integer"), QStringLiteral("integer"), QStringLiteral("double precision"),
                    QStringLiteral("double precision")},
                   rows);
        rows.clear();
        int position = 0;
        for (auto &t : done.tasks) {
            // Positions are renumbered from 1 in list order, replacing any the caller had set.
            t.position = ++position;
            rows << QVariantList{done.id, t.position, t.text.left(ShortDescrSize), QString(QLatin1String(t.done ? "S" : "N"))};
        }
        insertRows(connection, QStringLiteral("PM_EXEC_TASK"),
                   {QStringLiteral("ID_EXEC"), QStringLiteral("\"position\""), QStringLiteral("\"text\""), QStringLiteral("DONE")},
                   {QStringLiteral("integer"), QStringLiteral("integer"), QStringLiteral("varchar(%1)").arg(ShortDescrSize),
                    QStringLiteral("varchar(1)")},
                   rows);

        // Each part leaves the store through the store's own movement, withdrawn by the first
        // operator at the execution's day and time.
        const int withdrawer = done.operators.first().id;
        // The movement's row is written by the function handed to apply(), which also keeps its
        // key for the part row further down. If the third part is short, the refusal undoes the
        // withdrawals of the first two as well.
        for (auto &p : done.parts) {
            const StockMovement::Outcome outcome = StockMovement::apply(
                connection, StockMovement::Withdrawal, p.id, p.quantity, 0, [&] {
                    Query movement(connection, QStringLiteral("insert into ADD_PICK (ID_SPP, ID_OP, \"A_date\", \"time\", "
                                                              "QUANTITY, ADDPICK, PRICE) values (:S, :O, :D, :T, :Q, 'P', null) "
                                                              "returning ID_ADDPCK"));
                    movement.bind(QStringLiteral("S"), p.id).bind(QStringLiteral("O"), withdrawer)
                        .bind(QStringLiteral("D"), done.date).bind(QStringLiteral("T"), done.time)
                        .bind(QStringLiteral("Q"), p.quantity).exec();
                    p.movementId = movement.value(0).toInt();
                });
            if (outcome == StockMovement::PartMissing)
                refuse(QStringLiteral("Il ricambio %1 non è più in magazzino: nulla è stato scritto.").arg(p.code));
            if (outcome == StockMovement::NotEnoughStock)
                refuse(QStringLiteral("Giacenza insufficiente per il ricambio %1: in magazzino %2, richiesti %3. "
                                      "L'esecuzione non è stata scritta e il magazzino non è cambiato.")
                           .arg(p.code, quantityText(StockMovement::readStock(connection, p.id).quantity),
                                quantityText(p.quantity)));
        }
        if (!done.parts.isEmpty()) {
            // What is left of every part taken, its reorder level and its unit cost, read together
            // once the withdrawals hold the parts; then the execution's part rows.
            struct Left { double quantity, reorderPoint; QVariant unitCost; };
            QHash<int, Left> left;
            // Read after the withdrawals, so the quantities are what remains: with 5 in store and
            // 3 taken, the reorder level is compared with 2, and the warning shows 2.
            Query stock(connection, QStringLiteral("select ID_SPP, \"quantity\", \"reorder_point\", \"unit_cost\" "
                                                   "from SPARE_PART where ID_SPP in (%1)").arg(placeholders(done.parts.size())));
            for (int i = 0; i < done.parts.size(); ++i)
                stock.bind(i, done.parts.at(i).id);
            stock.exec();
            while (stock.next())
                left.insert(stock.value(0).toInt(), {stock.value(1).toDouble(), stock.value(2).toDouble(), stock.value(3)});
            QList<QVariantList> partRows;
            for (auto &p : done.parts) {
                // Inside this loop `now` is the part's stock and hides the parameter of the same
                // name.
                const Left now = left.value(p.id);
                p.cost = WorkOrderBooking::sparePartCost(p.quantity, now.unitCost);
                partRows << QVariantList{done.id, p.id, p.quantity, p.cost, p.movementId};
                if (StockMovement::belowReorderPoint(now.quantity, now.reorderPoint))
                    warnings << QStringLiteral("Il ricambio %1 è sceso sotto il punto di riordino (in magazzino %2).")
                                    .arg(p.code, quantityText(now.quantity));
            }
            insertRows(connection, QStringLiteral("PM_EXEC_PART"),
                       {QStringLiteral("ID_EXEC"), QStringLiteral("ID_SPP"), QStringLiteral("QUANTITY"), QStringLiteral("COST"),
                        QStringLiteral("ID_ADDPCK")},
                       {QStringLiteral("integer"), QStringLiteral("integer"), QStringLiteral("double precision"),
                        QStringLiteral("double precision"), QStringLiteral("integer")},
                       partRows);
        }

        const QStringList notDone = done.tasksNotDone();
        // Without the request, or with every task done, no work order is opened and the execution
        // alone records the outcome.
        if (openWorkOrder && !notDone.isEmpty()) {
            // The register's rule: one open work order per failed machine or part.
            OpenWorkOrderRule::holdFailedPart(connection, code);
            // The asset is held before this look, not after it, so that the answer still stands
            // when the new work order is inserted.
            if (OpenWorkOrderRule::anotherIsOpen(connection, code, QVariant()))
                refuse(QStringLiteral("Per %1 c'è già un Modulo di Guasto aperto: l'esecuzione non è stata scritta.\n"
                                      "Togliere la spunta \"Apri un Modulo Guasto\" e annotare le attività non "
                                      "eseguite nel Modulo di Guasto aperto.").arg(code));
            // The join puts "\n- " only between tasks, and the pattern supplies the first dash:
            // tasks A and B become "- A" and "- B" on two lines. All three texts go in through one
            // arg() call, so a "%1" typed in a title or task stays as it is.
            QString description = QStringLiteral("Attività non eseguite nella manutenzione preventiva del %1 (%2):\n- %3")
                                      .arg(WorkOrderInput::shortDate(done.date), done.planTitle,
                                           notDone.join(QStringLiteral("\n- ")));
            if (!done.notes.isEmpty())
                description += QStringLiteral("\n\nNote: ") + done.notes;
            Query wo(connection, QStringLiteral("insert into WORK_ORDER (ID_OP, \"code_prefix\", \"start_date\", \"start_time\", "
                                                "\"short_descr\", \"description\", SUPCOST, OPECOST, SPPCOST, STATUS, "
                                                "MACHINE_STATUS, PRIORITY) values (:O, :C, :D, :T, :S, :DESCR, 0, 0, 0, 'O', "
                                                "'Y', 'M') returning ID_WO"));
            wo.bind(QStringLiteral("O"), withdrawer).bind(QStringLiteral("C"), code).bind(QStringLiteral("D"), done.date)
                .bind(QStringLiteral("T"), done.time)
                .bind(QStringLiteral("S"), (QStringLiteral("PREVENTIVA NON COMPLETATA - ") + done.planTitle.toUpper())
                                               .left(ShortDescrSize))
                .bind(QStringLiteral("DESCR"), description.left(DescriptionSize))
                .exec();
            done.workOrderId = wo.value(0).toInt();
        }

        // Needs the cost of each operator and part set in the loops above, and the work order's
        // key, null when none was opened.
        Query totals(connection, QStringLiteral("update PM_EXECUTION set OPECOST = :OC, SPPCOST = :SC, ID_WO = :WO "
                                                "where ID_EXEC = :E"));
        totals.bind(QStringLiteral("OC"), done.labourCost()).bind(QStringLiteral("SC"), done.partsCost())
            .bind(QStringLiteral("WO"), done.workOrderId ? QVariant(done.workOrderId) : QVariant())
            .bind(QStringLiteral("E"), done.id).exec();
        // Must stay the last step inside the block: an exception before it leaves the savepoint
        // unreleased, and everything since it is undone.
        savepoint.release();
    }
    // Reached only when every write has succeeded.
    e = done;
    return warnings;
}
