#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

class Connection;

// One open work order per failed machine or part.
//
// Two desks posting (or reopening) a work order for the same part at the same moment would each
// miss the other's uncommitted one; so before looking, the desk takes the part's row in the
// program's own table of held parts (FAILED_PART_HOLD, one row per failed code, written until
// the desk commits or rolls back). The second desk is then refused at once with a clear message
// instead of both work orders being committed. The machine's or part's own row is not written,
// so another desk can still edit the asset in the location editor meanwhile.
class OpenWorkOrderRule {
public:
    // An open work order found for a part.
    struct OpenOne {
        int id = 0;
        QDate startDate;
        QString shortDescr;
        bool isValid() const { return id > 0; }
    };

    // Takes the failed code for this desk until its transaction ends. Throws DbError with a clear
    // Italian message when another desk holds it.
    static void holdFailedPart(Connection &connection, const QString &codePrefix);

    // The open work order (lowest key) other than `ownId` (null: none left out) with this
    // code_prefix, if any. One indexed look-up by code_prefix.
    static OpenOne anotherOpen(Connection &connection, const QString &codePrefix, const QVariant &ownId);
    static bool anotherIsOpen(Connection &connection, const QString &codePrefix, const QVariant &ownId)
    {
        return anotherOpen(connection, codePrefix, ownId).isValid();
    }

    static QString busyMessage();
    // A closed work order cannot be reopened while its part has another one open.
    static QString reopenRefusedMessage(const QString &codePrefix, const OpenOne &open);
};
