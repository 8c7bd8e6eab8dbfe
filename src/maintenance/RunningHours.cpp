/*
 * Checks new running-hour readings against those in PM_READING and reads them back for estimates.
 * checkNew refuses bad input first, then takes the machine's row through holdMachine, and only
 * then compares with the last stored reading and returns the new total. It does not store the
 * reading: the caller does, in the same transaction, while the row is still held. For estimates,
 * around fetches the readings near a day and totalAt hands them to PreventiveSchedule, which does
 * the arithmetic.
 */
#include "RunningHours.h"

#include "data/Connection.h"
#include "data/DbError.h"
#include "workorders/WorkOrderInput.h"
#include "data/Clock.h"

#include <QLocale>

namespace RunningHours {

void holdMachine(Connection &connection, int machineId)
{
    int rows = 0;
    try {
        // The name is set to itself, so the data stays as it is, but the update makes this
        // transaction the row's holder until it ends. A plain select would not keep a second desk
        // out.
        Query hold(connection, QStringLiteral("update MACHINE set \"name\" = \"name\" where ID_MCHN = :M"));
        hold.bind(QStringLiteral("M"), machineId).exec();
        rows = hold.rowsAffected();
    } catch (const DbError &e) {
        if (e.is(DbError::Kind::Collision))
            throw e.reworded(QStringLiteral("Un'altra postazione sta registrando dati di questa macchina e non ha "
                                            "ancora confermato: nulla è stato scritto e i dati inseriti restano "
                                            "nella scheda per riprovare tra poco."));
        throw;
    }
    if (rows == 0)
        throw DbError(QStringLiteral("La macchina non esiste più: è stata eliminata da un'altra postazione. "
                                     "Nulla è stato scritto."));
}

double checkNew(Connection &connection, int machineId, const QDate &date, double hours, bool replaced)
{
    if (!date.isValid())
        throw DbError(QStringLiteral("Inserire la data della lettura!"));
    if (date > Clock::today())
        throw DbError(QStringLiteral("La data della lettura è nel futuro: inserire il giorno in cui il contaore è "
                                     "stato letto."));
    if (hours < 0)
        throw DbError(QStringLiteral("Le ore del contaore non possono essere negative!"));
    holdMachine(connection, machineId);
    Query last(connection, QStringLiteral("select first 1 \"A_date\", \"hours\", \"total_hours\" from PM_READING "
                                          "where ID_MCHN = :M order by ID_MCHN desc, \"A_date\" desc"));
    last.bind(QStringLiteral("M"), machineId).exec();
    if (!last.next())
        return PreventiveSchedule::totalAfter(std::nullopt, 0, hours, replaced);
    const QDate lastDate = last.value(0).toDate();
    const double lastHours = last.value(1).toDouble();
    // The same day is refused too: after a reading of 10 March, 10 March fails and 11 March
    // passes. This keeps a machine's dates distinct, which the strict comparison in isLast relies
    // on.
    if (date <= lastDate)
        throw DbError(QStringLiteral("La macchina ha già una lettura del %1: le nuove letture vengono dopo l'ultima.")
                          .arg(WorkOrderInput::shortDate(lastDate)));
    // Equal hours are accepted, as for a machine that stood still: after 500, a reading of 500
    // passes, while 499 is refused unless replaced is set.
    if (!replaced && hours < lastHours)
        throw DbError(QStringLiteral("Le ore lette (%1) sono meno di quelle dell'ultima lettura del %2 (%3): se il "
                                     "contaore è stato sostituito, spuntare \"Contatore sostituito\".")
                          .arg(QLocale().toString(hours, 'f', 1), WorkOrderInput::shortDate(lastDate),
                               QLocale().toString(lastHours, 'f', 1)));
    return PreventiveSchedule::totalAfter(lastHours, last.value(2).toDouble(), hours, replaced);
}

bool isLast(Connection &connection, int readingId)
{
    Query q(connection, QStringLiteral("select count(*) from PM_READING r join PM_READING l on l.ID_MCHN = r.ID_MCHN "
                                       "and l.\"A_date\" > r.\"A_date\" where r.ID_READING = :R"));
    q.bind(QStringLiteral("R"), readingId);
    return q.scalar().toInt() == 0;
}

QVector<PreventiveSchedule::Reading> around(Connection &connection, int machineId, const QDate &day)
{
    // In one statement: the readings from the use window before the last one on or before the
    // day up to the day, and the first one after the day.
    QVector<PreventiveSchedule::Reading> readings;
    // The window counts back from the last reading on or before the day, not from the day itself,
    // so a long gap before the day does not empty it. When the day precedes every reading the
    // inner select gives null, the first half returns no rows and only the following reading comes
    // back.
    Query q(connection, QStringLiteral(
        "select r.\"A_date\", r.\"total_hours\" from PM_READING r where r.ID_MCHN = :M and r.\"A_date\" <= :D "
        "and r.\"A_date\" >= dateadd(-%1 day to (select first 1 l.\"A_date\" from PM_READING l where l.ID_MCHN = :M "
        "and l.\"A_date\" <= :D order by l.ID_MCHN desc, l.\"A_date\" desc)) "
        "union all select * from (select first 1 a.\"A_date\", a.\"total_hours\" from PM_READING a "
        "where a.ID_MCHN = :M and a.\"A_date\" > :D order by a.ID_MCHN, a.\"A_date\") "
        "order by 1").arg(PreventiveSchedule::UseWindowDays));
    q.bind(QStringLiteral("M"), machineId).bind(QStringLiteral("D"), day).exec();
    while (q.next())
        readings.append({q.value(0).toDate(), q.value(1).toDouble()});
    return readings;
}

std::optional<double> totalAt(Connection &connection, int machineId, const QDate &day)
{
    QVector<PreventiveSchedule::Reading> readings = around(connection, machineId, day);
    // The use comes from the readings up to the day.
    QVector<PreventiveSchedule::Reading> upTo = readings;
    // At most one reading lies after the day. It is dropped from this copy only: the full list
    // still goes to PreventiveSchedule::totalAt.
    while (!upTo.isEmpty() && upTo.last().date > day)
        upTo.removeLast();
    return PreventiveSchedule::totalAt(readings, day, PreventiveSchedule::dailyUse(upTo));
}

} // namespace RunningHours
