#pragma once

#include <QString>
#include <QVariant>
#include <functional>

class Connection;
class DbError;

// A stock movement and its effect on the part, written together or not at all.
//
// The database computes the new stock from what it holds at that moment, never from a value
// read earlier: a withdrawal subtracts only while enough is on the shelf (the update names that
// condition and the number of rows it changed tells whether it applied), a receipt adds to the
// stored stock and sets the part's current price. The part's change and the movement row run
// under one savepoint: when either fails, both are undone and the transaction stays open.
//
// Two desks moving the same part at once: the second one's update meets the first one's
// unfinished change and fails at once; it is told as a collision, and nothing of it remains.
class StockMovement {
public:
    enum Kind { Receipt, Withdrawal };
    enum Outcome {
        Posted,          // the part changed and the row stored
        NotEnoughStock,  // a withdrawal larger than the stock held now: nothing written
        PartMissing      // the part is no longer in the store: nothing written
    };

    // The stock and reorder level of one part as the database holds them now.
    struct Stock {
        bool exists = false;
        double quantity = 0;
        double reorderPoint = 0;   // 0 when empty
    };
    static Stock readStock(Connection &connection, const QVariant &partId);

    // Quantities are floating-point: a difference this small is no difference (taking 0,3 out of
    // 0,1 + 0,2 empties the shelf instead of being refused).
    static constexpr double Tolerance = 1e-9;
    // The stock left after taking `quantity` out of `stock`; a remainder within the tolerance
    // of zero is zero.
    static double remainingAfter(double stock, double quantity);
    static bool isShort(double remaining) { return remaining < 0; }
    // The reorder warning: something left, yet below a set reorder level. An empty shelf
    // gives no warning.
    static bool belowReorderPoint(double remaining, double reorderPoint)
    {
        return remaining > 0 && reorderPoint > 0 && remaining < reorderPoint;
    }

    // Changes the part and calls `storeRow` (which writes the movement row, for instance the
    // record set's post) under a savepoint. A database error (a collision, a lost connection, a
    // refused row) undoes both and is raised again; a collision is raised with collisionMessage().
    // Posted, `left` (when given) is the part's stock and reorder level as the movement left them,
    // which is what the reorder warning goes by: a warning belongs to a movement that was stored.
    static Outcome apply(Connection &connection, Kind kind, const QVariant &partId, double quantity,
                         double price, const std::function<void()> &storeRow, Stock *left = nullptr);

    static QString collisionMessage();
};
