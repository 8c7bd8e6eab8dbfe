/*
 * Answers the questions a maintenance plan must ask the database before it is written or deleted.
 * holdAsset() finds the row behind a full code, locks it with an update, then gets its machine
 * through machineOf(). The lock belongs to the transaction open on the connection, so the writes
 * that rely on it must be made in that same transaction.
 */
#include "PlanRules.h"

#include "data/Connection.h"
#include "data/DbError.h"
#include "data/Sql.h"
#include "workorders/FailedNode.h"

namespace PlanRules {

QString assetGoneMessage(const QString &codePrefix)
{
    return QStringLiteral("La macchina o parte %1 non esiste più (è stata eliminata, forse da un'altra postazione): "
                          "nulla è stato scritto. Scegliere un'altra macchina o parte.")
        .arg(codePrefix);
}

int machineOf(Connection &connection, const QString &codePrefix)
{
    Query q(connection, QStringLiteral("select ID_MCHN from MACHINE where \"code\" = :C"));
    // Cut at the first slash: for M1/02/03 the code looked up is M1, and a code without a slash is
    // used whole.
    q.bind(QStringLiteral("C"), codePrefix.section(QLatin1Char('/'), 0, 0));
    return q.scalar().toInt();
}

int holdAsset(Connection &connection, const QString &codePrefix)
{
    const FailedNode node = FailedNode::find(connection, codePrefix);
    if (!node.isValid())
        throw DbError(assetGoneMessage(codePrefix));
    try {
        // Setting the name to itself changes no data but locks the row. No row affected means it
        // was deleted after find() saw it.
        Query hold(connection, QStringLiteral("update %1 set \"name\" = \"name\" where %2 = :NODE")
                                   .arg(quotedIdentifier(node.table()), quotedIdentifier(node.keyColumn())));
        hold.bind(QStringLiteral("NODE"), node.id).exec();
        if (hold.rowsAffected() == 0)
            throw DbError(assetGoneMessage(codePrefix));
    } catch (const DbError &e) {
        // The DbError thrown just above passes here too; only a collision is reworded.
        if (e.is(DbError::Kind::Collision))
            throw e.reworded(QStringLiteral("Un'altra postazione sta modificando la macchina o parte %1 e non ha "
                                            "ancora confermato: nulla è stato scritto e i dati inseriti restano "
                                            "nella scheda per riprovare tra poco.")
                                 .arg(codePrefix));
        throw;
    }
    const int machine = machineOf(connection, codePrefix);
    if (machine == 0)
        throw DbError(assetGoneMessage(codePrefix));
    return machine;
}

bool hasExecutions(Connection &connection, int planId)
{
    Query q(connection, QStringLiteral("select count(*) from PM_EXECUTION where ID_PLAN = :P"));
    q.bind(QStringLiteral("P"), planId);
    return q.scalar().toInt() > 0;
}

} // namespace PlanRules
