/*
 * Guards and prices the cost rows of a work order without writing them: nothing here inserts a
 * cost row or commits. The open work order is held first, so that the duplicate check and the
 * caller's own write happen while its state cannot change. The kind of cost picks the table and
 * item column that the duplicate check reads.
 */
#include "WorkOrderBooking.h"

#include "data/Connection.h"
#include "data/DbError.h"

QString WorkOrderBooking::closedMessage()
{
    return QStringLiteral("Il Modulo di Guasto è chiuso: i suoi costi non si possono più registrare, modificare "
                          "o eliminare. Nulla è stato scritto.\n"
                          "Per cambiarli eliminare prima la chiusura (scheda \"Chiusura\").");
}

QString WorkOrderBooking::busyMessage()
{
    return QStringLiteral("Il Modulo di Guasto è in chiusura o in modifica su un'altra postazione, che non ha "
                          "ancora confermato il suo lavoro: il costo non è stato scritto e i dati inseriti restano "
                          "nella scheda per riprovare più tardi.");
}

// The update is lock and test at once: a matched row proves the work order open, while zero rows
// mean closed or deleted, which the count further down tells apart. The cost row must be written
// in the same transaction, because the hold ends with it.
void WorkOrderBooking::holdOpenWorkOrder(Connection &connection, int workOrderId)
{
    int rows = 0;
    try {
        // Writes the row as it is: the database keeps it for this desk until the transaction ends.
        Query hold(connection, QStringLiteral("update WORK_ORDER set STATUS = STATUS where ID_WO = :ID_WO and STATUS = 'O'"));
        hold.bind(QStringLiteral("ID_WO"), workOrderId).exec();
        rows = hold.rowsAffected();
    } catch (const DbError &e) {
        // Only a collision with another desk gets the busy wording; other database errors pass on
        // unchanged.
        if (e.is(DbError::Kind::Collision))
            throw e.reworded(busyMessage());
        throw;
    }
    if (rows > 0)
        return;
    Query exists(connection, QStringLiteral("select count(*) from WORK_ORDER where ID_WO = :ID_WO"));
    exists.bind(QStringLiteral("ID_WO"), workOrderId);
    if (exists.scalar().toInt() == 0)
        throw DbError(QStringLiteral("Il Modulo di Guasto non esiste più: è stato eliminato da un'altra postazione. "
                                     "Il costo non è stato scritto."));
    throw DbError(closedMessage());
}

QString WorkOrderBooking::table(Kind kind)
{
    switch (kind) {
    case SparePart: return QStringLiteral("SPARE_PART_COST");
    case Labour: return QStringLiteral("OPERATOR_COST");
    case Supplier: return QStringLiteral("SUPPLIER_COST");
    }
    // Reached only by a value outside the enum, which gets an empty name.
    return QString();
}

QString WorkOrderBooking::itemColumn(Kind kind)
{
    switch (kind) {
    case SparePart: return QStringLiteral("ID_SPP");
    case Labour: return QStringLiteral("ID_OP");
    case Supplier: return QStringLiteral("ID_SUP");
    }
    return QString();
}

bool WorkOrderBooking::isBooked(Connection &connection, Kind kind, int workOrderId, const QVariant &itemId)
{
    // Table and column names cannot be bound as parameters, so they are put into the text from the
    // fixed names above; the two ids are bound.
    Query query(connection, QStringLiteral("select count(*) from %1 where ID_WO = :ID_WO and %2 = :ITEM")
                                .arg(table(kind), itemColumn(kind)));
    query.bind(QStringLiteral("ID_WO"), workOrderId).bind(QStringLiteral("ITEM"), itemId);
    return query.scalar().toInt() > 0;
}

double WorkOrderBooking::sparePartCost(double quantity, const QVariant &unitCost)
{
    return quantity * unitCost.toDouble();
}

double WorkOrderBooking::labourCost(double hours, double overtime, const QVariant &hourlyCost, const QVariant &extraCost)
{
    // With 6 hours at 20 and 2 overtime hours at 30 the cost is 120 + 60 = 180. A null rate counts
    // as 0.
    return hourlyCost.toDouble() * hours + extraCost.toDouble() * overtime;
}
