#include "OpenWorkOrderRule.h"

#include "FailedNode.h"
#include "WorkOrderBooking.h"

#include "data/Connection.h"
#include "data/DbError.h"
#include "data/Sql.h"

QString OpenWorkOrderRule::busyMessage()
{
    return QStringLiteral("Un'altra postazione sta registrando un Modulo di Guasto per questa parte guastata "
                          "(o ne modifica i dati) e non ha ancora confermato il suo lavoro: il Modulo di Guasto "
                          "non è stato scritto.\nI dati inseriti restano nella scheda: riprovare più tardi.");
}

void OpenWorkOrderRule::holdFailedPart(Connection &connection, const QString &codePrefix)
{
    const FailedNode node = FailedNode::find(connection, codePrefix);
    if (!node.isValid())
        return;
    const QString key = quotedIdentifier(node.keyColumn());
    try {
        // Writes the row as it is: the database keeps it for this desk until the transaction ends.
        Query hold(connection, QStringLiteral("update %1 set \"name\" = \"name\" where %2 = :NODE")
                                   .arg(quotedIdentifier(node.table()), key));
        hold.bind(QStringLiteral("NODE"), node.id).exec();
    } catch (const DbError &e) {
        if (WorkOrderBooking::isCollision(e))
            throw DbError(busyMessage() + QStringLiteral("\n\n") + e.text(), e.code());
        throw;
    }
}

bool OpenWorkOrderRule::anotherIsOpen(Connection &connection, const QString &codePrefix, const QVariant &ownId)
{
    QString sql = QStringLiteral("select count(*) from WORK_ORDER where \"code_prefix\" = :CODE and STATUS = 'O'");
    const bool leaveOut = ownId.isValid() && !ownId.isNull();
    if (leaveOut)
        sql += QStringLiteral(" and ID_WO <> :OWN");
    Query query(connection, sql);
    query.bind(QStringLiteral("CODE"), codePrefix);
    if (leaveOut)
        query.bind(QStringLiteral("OWN"), ownId);
    return query.scalar().toInt() > 0;
}
