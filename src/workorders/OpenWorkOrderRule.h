#pragma once

#include <QString>
#include <QVariant>

class Connection;

// One open work order per failed machine or part.
//
// Two desks posting a work order for the same part at the same moment would each miss the
// other's uncommitted one; so before looking, the desk takes the failed machine's or part's own
// row (until it commits or rolls back). The second desk is then refused at once with a clear
// message instead of both work orders being committed.
class OpenWorkOrderRule {
public:
    // Takes the row of the machine or part that the code names (nothing when it names none).
    // Throws DbError with a clear Italian message when another desk holds it.
    static void holdFailedPart(Connection &connection, const QString &codePrefix);

    // True when a work order other than `ownId` (null: none left out) with this code_prefix is
    // open. One indexed look-up by code_prefix.
    static bool anotherIsOpen(Connection &connection, const QString &codePrefix, const QVariant &ownId);

    static QString busyMessage();
};
