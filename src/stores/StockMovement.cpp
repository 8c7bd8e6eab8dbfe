/*
 * Posts a receipt or withdrawal by updating the part first and then calling the caller's
 * storeRow(), both inside one savepoint. The SQL condition decides whether a withdrawal fits, and
 * the count of changed rows carries that answer back to apply(). readStock() serves afterwards, to
 * explain a refusal or to report the stock left.
 */
#include "StockMovement.h"

#include "data/Connection.h"
#include "data/DbError.h"
#include "data/Savepoint.h"

#include <cmath>

StockMovement::Stock StockMovement::readStock(Connection &connection, const QVariant &partId)
{
    Stock stock;
    Query query(connection, QStringLiteral("select \"quantity\", \"reorder_point\" from SPARE_PART where ID_SPP = :ID_SPP"));
    query.bind(QStringLiteral("ID_SPP"), partId).exec();
    if (query.next()) {
        stock.exists = true;
        stock.quantity = query.value(0).toDouble();
        stock.reorderPoint = query.value(1).toDouble();
    }
    return stock;
}

// A shortage beyond the tolerance stays negative, which is what isShort() tests: 5 less 7 gives
// -2.
double StockMovement::remainingAfter(double stock, double quantity)
{
    const double remaining = stock - quantity;
    return std::fabs(remaining) < Tolerance ? 0.0 : remaining;
}

StockMovement::Outcome StockMovement::apply(Connection &connection, Kind kind, const QVariant &partId,
                                            double quantity, double price, const std::function<void()> &storeRow,
                                            Stock *left)
{
    try {
        Savepoint savepoint(connection);
        int changed = 0;
        if (kind == Withdrawal) {
            // The stock as it stands when the update runs; a remainder within the tolerance of
            // zero is stored as zero.
            Query update(connection,
                         QStringLiteral("update SPARE_PART set \"quantity\" = "
                                        "iif(abs(\"quantity\" - :QTY) < 1e-9, 0, \"quantity\" - :QTY) "
                                        "where ID_SPP = :ID_SPP and \"quantity\" - :QTY > -1e-9"));
            // With 5 in stock, taking 5 changes one row and stores 0; taking 6 leaves -1, fails
            // the condition and changes no row.
            update.bind(QStringLiteral("QTY"), quantity).bind(QStringLiteral("ID_SPP"), partId).exec();
            changed = update.rowsAffected();
        } else {
            Query update(connection,
                         QStringLiteral("update SPARE_PART set \"quantity\" = \"quantity\" + :QTY, \"unit_cost\" = :PRICE "
                                        "where ID_SPP = :ID_SPP"));
            update.bind(QStringLiteral("QTY"), quantity)
                .bind(QStringLiteral("PRICE"), price)
                .bind(QStringLiteral("ID_SPP"), partId)
                .exec();
            changed = update.rowsAffected();
        }
        // No row changed has two possible causes, so the part is looked up again: still there
        // means the stock was too small.
        if (changed != 1)
            return readStock(connection, partId).exists ? NotEnoughStock : PartMissing;
        // Runs only once the part has changed; an exception here skips release(), so the part's
        // update is undone too.
        storeRow();
        savepoint.release();
        if (left)
            *left = readStock(connection, partId);
        return Posted;
    } catch (const DbError &e) {
        // Only a collision gets the new wording; other database errors go on unchanged.
        if (e.is(DbError::Kind::Collision))
            throw e.reworded(collisionMessage());
        throw;
    }
}

QString StockMovement::collisionMessage()
{
    return QStringLiteral("Un'altra postazione sta movimentando la stessa parte di ricambio e non ha ancora "
                          "confermato: il movimento non è stato registrato, la giacenza non è cambiata e i dati "
                          "inseriti restano per riprovare tra poco.");
}
