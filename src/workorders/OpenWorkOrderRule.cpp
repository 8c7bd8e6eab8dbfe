/*
 * Guards the creation and reopening of work orders against a second open one for the same failed
 * part. holdFailedPart() writes the part's row in FAILED_PART_HOLD, and anotherOpen() then looks
 * in WORK_ORDER for a row in state 'O' with the same code. The hold has to come first and in the
 * same transaction, since the look-up cannot see what another desk has not committed yet. The two
 * message functions give the Italian texts for a part held elsewhere and for a refused reopening.
 */
#include "OpenWorkOrderRule.h"

#include "WorkOrderBooking.h"
#include "WorkOrderInput.h"

#include "data/Connection.h"
#include "data/DbError.h"

QString OpenWorkOrderRule::busyMessage()
{
    return QStringLiteral("Un'altra postazione sta registrando un Modulo di Guasto per questa parte guastata "
                          "(o ne modifica i dati) e non ha ancora confermato il suo lavoro: il Modulo di Guasto "
                          "non è stato scritto e i dati inseriti restano nella scheda per riprovare più tardi.");
}

QString OpenWorkOrderRule::reopenRefusedMessage(const QString &codePrefix, const OpenOne &open)
{
    // The date and the description go in with a single arg() call, so a description that itself
    // holds something like "%3" is not taken for a placeholder.
    return QStringLiteral("Impossibile riaprire il Modulo di Guasto: la parte guastata %1 ha già un Modulo di "
                          "Guasto aperto (n° %2 del %3: %4).\n"
                          "Una parte può avere un solo Modulo di Guasto aperto: chiudere prima quello. "
                          "Nulla è stato cambiato.")
        .arg(codePrefix)
        .arg(open.id)
        .arg(WorkOrderInput::shortDate(open.startDate), open.shortDescr);
}

void OpenWorkOrderRule::holdFailedPart(Connection &connection, const QString &codePrefix)
{
    try {
        // The held row exists once a work order was ever written for the code: writing it takes it
        // for this desk. A row that another desk has just inserted and not committed yet stops the
        // insert at once as a duplicate key.
        Query hold(connection, QStringLiteral("update or insert into FAILED_PART_HOLD (CODE_PREFIX) values (:CODE) "
                                              "matching (CODE_PREFIX)"));
        hold.bind(QStringLiteral("CODE"), codePrefix).exec();
    } catch (const DbError &e) {
        // Only these two kinds mean that another desk is at work on the part; any other error goes
        // on to the tests below.
        if (e.is(DbError::Kind::Collision) || e.is(DbError::Kind::UniqueKey))
            throw e.reworded(busyMessage());
        // The missing table is recognised by the server's text. Both fragments are needed, or
        // another unknown table would be reported as this one.
        if (e.text().contains(QLatin1String("Table unknown"), Qt::CaseInsensitive)
            && e.text().contains(QLatin1String("FAILED_PART_HOLD")))
            throw DbError(QStringLiteral("Manca in questo database la tabella FAILED_PART_HOLD del programma, che non è "
                                         "stato possibile aggiungere all'apertura: il Modulo di Guasto non è stato "
                                         "scritto. Aprire il database una volta con il suo proprietario (o con "
                                         "SYSDBA) per aggiungerla.\n\n")
                              + e.text(),
                          e.code());
        throw;
    }
}

OpenWorkOrderRule::OpenOne OpenWorkOrderRule::anotherOpen(Connection &connection, const QString &codePrefix,
                                                          const QVariant &ownId)
{
    QString sql = QStringLiteral("select first 1 ID_WO, \"start_date\", \"short_descr\" from WORK_ORDER "
                                 "where \"code_prefix\" = :CODE and STATUS = 'O'");
    // With a null key the clause is left out altogether: in SQL "ID_WO <> null" is true for no
    // row, so the look-up would find nothing.
    const bool leaveOut = ownId.isValid() && !ownId.isNull();
    if (leaveOut)
        sql += QStringLiteral(" and ID_WO <> :OWN");
    sql += QStringLiteral(" order by ID_WO");
    Query query(connection, sql);
    query.bind(QStringLiteral("CODE"), codePrefix);
    // OWN is bound only when the clause that names it was added above.
    if (leaveOut)
        query.bind(QStringLiteral("OWN"), ownId);
    query.exec();
    OpenOne found;
    // Without a row `found` keeps id 0, which isValid() reports as nothing found.
    if (query.next()) {
        found.id = query.value(0).toInt();
        found.startDate = query.value(1).toDate();
        found.shortDescr = query.value(2).toString();
    }
    return found;
}
