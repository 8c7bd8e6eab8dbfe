/*
 * Closes and reopens a work order, each under a savepoint that is released only after the last
 * step. Closing marks the row, sums the three cost tables, stores the sums in the work order,
 * brings the installed quantities up to what was used and lets the caller write its closure row
 * through a callback. Reopening first makes sure that the failed part has no other open work
 * order, then restores the status and zeroes the sums. Refusals leave both as a DbError.
 */
#include "WorkOrderClosure.h"

#include "OpenWorkOrderRule.h"
#include "WorkOrderBooking.h"

#include "data/Connection.h"
#include "data/DbError.h"
#include "data/SafeSums.h"
#include "data/Savepoint.h"
#include "data/Sql.h"

#include <cmath>

namespace {

const QString WorkOrderGone = QStringLiteral(
    "Il Modulo di Guasto non esiste più: è stato eliminato da un'altra postazione. Nulla è stato scritto.");

const QString TotalsTooLarge = QStringLiteral(
    "I costi del Modulo di Guasto sommati sono troppo grandi per essere registrati: controllare le quantità e "
    "i costi inseriti. Nulla è stato scritto.");

} // namespace

QString WorkOrderClosure::closedElsewhereMessage()
{
    return QStringLiteral("Il Modulo di Guasto è stato chiuso da un'altra postazione mentre lo si chiudeva qui: "
                          "la chiusura non è stata scritta.\n"
                          "Annullare (Cancel) e riaprire i dettagli per vedere la chiusura registrata.");
}

QString WorkOrderClosure::busyMessage()
{
    return QStringLiteral("Il Modulo di Guasto è in chiusura o in modifica su un'altra postazione, che non ha "
                          "ancora confermato il suo lavoro: la chiusura non è stata scritta e i dati inseriti "
                          "restano nella scheda per riprovare più tardi.");
}

WorkOrderClosure::Start WorkOrderClosure::readStart(int workOrderId) const
{
    Start start;
    Query query(m_connection, QStringLiteral("select \"start_date\", \"start_time\", \"code_prefix\", STATUS "
                                             "from WORK_ORDER where ID_WO = :ID_WO"));
    query.bind(QStringLiteral("ID_WO"), workOrderId).exec();
    // No row leaves found as it was built, which is how reopen tells a deleted work order from one
    // with null fields.
    if (query.next()) {
        start.found = true;
        start.date = query.value(0).toDate();
        start.time = query.value(1).toTime();
        start.codePrefix = query.value(2).toString();
        start.status = query.value(3).toString();
    }
    return start;
}

// Times count only when both dates are equal. A start on 10 May at 14:00 refuses an end on 10 May
// at 13:30 but accepts 11 May at 08:00; an end equal to the start is accepted. A start date or
// time that is not valid skips its own check.
WorkOrderClosure::EndCheck WorkOrderClosure::checkEnd(const Start &start, const QDate &endDate, const QTime &endTime)
{
    if (start.date.isValid() && start.date > endDate)
        return EndCheck::DateBeforeStart;
    if (start.date == endDate && start.time.isValid() && start.time > endTime)
        return EndCheck::TimeBeforeStart;
    return EndCheck::Ok;
}

WorkOrderClosure::Totals WorkOrderClosure::totals(int workOrderId) const
{
    // Sums exact to the cent that never fail on a huge stored cost (SafeSums); an empty table
    // adds up to 0.
    const QString cost = SafeSums::Money::columns(QStringLiteral("COST"));
    // Each subquery is an aggregate without grouping and so gives exactly one row, which lets the
    // cross join return a single row even when a table holds no costs for this work order.
    Query query(m_connection, QStringLiteral(
        "select a.*, b.*, c.* from (select %1 from SPARE_PART_COST where ID_WO = :ID_WO) a (W, F) "
        "cross join (select %1 from SUPPLIER_COST where ID_WO = :ID_WO) b (W, F) "
        "cross join (select %1 from OPERATOR_COST where ID_WO = :ID_WO) c (W, F)").arg(cost));
    query.bind(QStringLiteral("ID_WO"), workOrderId).exec();
    Totals t;
    if (query.next()) {
        SafeSums::Money spareParts, suppliers, labour;
        // Each sum takes two columns, W and F, so the three tables start at 0, 2 and 4. Changing
        // the order of the subqueries means changing these offsets too.
        spareParts.addColumns(query, 0);
        suppliers.addColumns(query, 2);
        labour.addColumns(query, 4);
        t.spareParts = spareParts.value();
        t.suppliers = suppliers.value();
        t.labour = labour.value();
    }
    return t;
}

// The order of steps matters: the status update takes the row before the costs are read, so the
// stored sums match the rows that holdOpenWorkOrder let in. The callback may be empty; it runs
// last, once the sums and installed quantities are written.
WorkOrderClosure::Totals WorkOrderClosure::close(int workOrderId, const std::function<void()> &writeClosureRow,
                                                 Closing closing)
{
    Totals sums;
    Savepoint savepoint(m_connection);
    // The row first: from here on no other desk can book on this work order or close it.
    Query mark(m_connection, QStringLiteral("update WORK_ORDER set STATUS = 'C' where ID_WO = :ID_WO"));
    try {
        mark.bind(QStringLiteral("ID_WO"), workOrderId).exec();
    } catch (const DbError &e) {
        if (e.is(DbError::Kind::Collision))
            throw e.reworded(busyMessage());
        throw;
    }
    // No matched row means that the work order was deleted meanwhile.
    if (mark.rowsAffected() == 0)
        throw DbError(WorkOrderGone);
    // Holding the row, a closure committed by another desk is seen here before anything else
    // is written.
    if (closing == Closing::New) {
        Query closed(m_connection, QStringLiteral("select count(*) from WO_CLOSURE where ID_WO = :ID_WO"));
        closed.bind(QStringLiteral("ID_WO"), workOrderId);
        if (closed.scalar().toInt() > 0)
            throw DbError(closedElsewhereMessage());
    }
    sums = totals(workOrderId);
    // Checked before the sums are stored, so an infinite or undefined total never reaches the work
    // order.
    if (!std::isfinite(sums.spareParts) || !std::isfinite(sums.suppliers) || !std::isfinite(sums.labour))
        throw DbError(TotalsTooLarge);
    Query write(m_connection, QStringLiteral("update WORK_ORDER set SPPCOST = :SPPCOST, SUPCOST = :SUPCOST, "
                                             "OPECOST = :OPECOST where ID_WO = :ID_WO"));
    write.bind(QStringLiteral("SPPCOST"), sums.spareParts)
        .bind(QStringLiteral("SUPCOST"), sums.suppliers)
        .bind(QStringLiteral("OPECOST"), sums.labour)
        .bind(QStringLiteral("ID_WO"), workOrderId)
        .exec();
    registerUsedParts(workOrderId, readStart(workOrderId).codePrefix);
    if (writeClosureRow)
        writeClosureRow();
    savepoint.release();
    return sums;
}

// Undoes the status and the three sums, but leaves the installed quantities that registerUsedParts
// raised. Closing again does not count them twice, because that method compares quantities instead
// of adding them.
void WorkOrderClosure::reopen(int workOrderId, const std::function<void()> &deleteClosureRow)
{
    Savepoint savepoint(m_connection);
    // One open work order per failed part holds for a reopened one too.
    const Start start = readStart(workOrderId);
    if (!start.found)
        throw DbError(WorkOrderGone);
    // The failed part is held before the search for another open work order, so that the check and
    // the status update below work on the same situation. The work order's own id goes along to
    // keep it from being taken for the other one.
    OpenWorkOrderRule::holdFailedPart(m_connection, start.codePrefix);
    const OpenWorkOrderRule::OpenOne other = OpenWorkOrderRule::anotherOpen(m_connection, start.codePrefix,
                                                                            workOrderId);
    if (other.isValid())
        throw DbError(OpenWorkOrderRule::reopenRefusedMessage(start.codePrefix, other));
    Query open(m_connection, QStringLiteral("update WORK_ORDER set STATUS = 'O', SPPCOST = 0, SUPCOST = 0, "
                                            "OPECOST = 0 where ID_WO = :ID_WO"));
    open.bind(QStringLiteral("ID_WO"), workOrderId).exec();
    // The work order was found above, but it can still have been deleted before this update.
    if (open.rowsAffected() == 0)
        throw DbError(WorkOrderGone);
    if (deleteClosureRow)
        deleteClosureRow();
    savepoint.release();
}

// Makes the installed quantity of each used spare part at least the quantity booked, and returns
// how many rows were inserted or raised. With 3 used, a missing row is inserted with 3, an
// installed 2 becomes 3 and an installed 5 stays. Two cost rows of the same part, 2 and 3, end at
// 3 and not 5. A code that names no node writes nothing.
int WorkOrderClosure::registerUsedParts(int workOrderId, const QString &codePrefix)
{
    const FailedNode node = FailedNode::find(m_connection, codePrefix);
    if (!node.isValid())
        return 0;
    // The table and key column depend on the kind of node found, so they enter the text as quoted
    // identifiers, while the values stay bound.
    const QString table = quotedIdentifier(node.installedTable());
    const QString key = quotedIdentifier(node.keyColumn());
    const QString find = QStringLiteral("select \"quantity\" from %1 where ID_SPP = :ID_SPP and %2 = :NODE").arg(table, key);
    const QString insert = QStringLiteral("insert into %1 (\"quantity\", ID_SPP, %2) values (:QUANTITY, :ID_SPP, :NODE)")
                               .arg(table, key);
    const QString raise = QStringLiteral("update %1 set \"quantity\" = :QUANTITY where ID_SPP = :ID_SPP and %2 = :NODE")
                              .arg(table, key);

    // The cost rows are copied into a list first, and the inner block ends their query before the
    // loop runs its own statements.
    QList<QPair<int, double>> used;
    {
        Query rows(m_connection, QStringLiteral("select ID_SPP, QUANTITY from SPARE_PART_COST where ID_WO = :ID_WO"));
        rows.bind(QStringLiteral("ID_WO"), workOrderId).exec();
        while (rows.next())
            used.append({rows.value(0).toInt(), rows.value(1).toDouble()});
    }
    int written = 0;
    for (const auto &[part, quantity] : std::as_const(used)) {
        Query present(m_connection, find);
        present.bind(QStringLiteral("ID_SPP"), part).bind(QStringLiteral("NODE"), node.id).exec();
        if (!present.next()) {
            // A new row needs a node, a part and a quantity other than zero; null values read as 0
            // and are skipped as well.
            if (node.id == 0 || part == 0 || quantity == 0)
                continue;
            Query add(m_connection, insert);
            add.bind(QStringLiteral("QUANTITY"), quantity)
                .bind(QStringLiteral("ID_SPP"), part)
                .bind(QStringLiteral("NODE"), node.id)
                .exec();
            ++written;
        } else if (present.value(0).toDouble() < quantity) {
            Query up(m_connection, raise);
            up.bind(QStringLiteral("QUANTITY"), quantity)
                .bind(QStringLiteral("ID_SPP"), part)
                .bind(QStringLiteral("NODE"), node.id)
                .exec();
            ++written;
        }
    }
    return written;
}
