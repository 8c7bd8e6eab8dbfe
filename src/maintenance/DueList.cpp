#include "DueList.h"

#include "data/Connection.h"
#include "data/PreventiveSchedule.h"

#include <QHash>
#include <QVector>

namespace DueList {

QString suspendedText() { return QStringLiteral("Sospeso"); }
QString overdueText() { return QStringLiteral("Scaduto"); }
QString unknownText() { return QStringLiteral("Letture insufficienti"); }
QString todayText() { return QStringLiteral("Scade oggi"); }
QString plannedText() { return QStringLiteral("In programma"); }

int compute(Connection &connection, const Filter &filter, const QDate &today)
{
    Query(connection, QStringLiteral("delete from PM_DUE")).exec();

    // The recent readings of every machine (enough for its use and its last reading).
    QHash<int, QVector<PreventiveSchedule::Reading>> readings;
    {
        QString sql = QStringLiteral("select ID_MCHN, \"A_date\", \"total_hours\" from PM_READING where \"A_date\" >= :FROM");
        if (filter.machineId)
            sql += QStringLiteral(" and ID_MCHN = :M");
        sql += QStringLiteral(" order by ID_MCHN, \"A_date\"");
        Query q(connection, sql);
        q.bind(QStringLiteral("FROM"), today.addDays(-2 * PreventiveSchedule::UseWindowDays));
        if (filter.machineId)
            q.bind(QStringLiteral("M"), filter.machineId);
        q.exec();
        while (q.next())
            readings[q.value(0).toInt()].append({q.value(1).toDate(), q.value(2).toDouble()});
    }
    QHash<int, std::optional<double>> uses;
    for (auto it = readings.cbegin(); it != readings.cend(); ++it)
        uses.insert(it.key(), PreventiveSchedule::dailyUse(it.value()));

    // Every plan with its last execution, found through the index on (plan, occurrence): its
    // occurrence, day and running hours come in one text, so each plan costs one look-up.
    QString sql = QStringLiteral(
        "select p.ID_PLAN, p.ID_MCHN, m.\"code\", p.\"code_prefix\", p.\"title\", s.\"name\", p.ID_SK, p.\"every\", "
        "p.\"unit\", p.\"every_hours\", p.\"from_date\", p.\"from_hours\", p.SUSPENDED, "
        "(select first 1 x.\"occurrence\" || ';' || x.\"A_date\" || ';' || coalesce(x.\"hours\", '') from PM_EXECUTION x "
        "where x.ID_PLAN = p.ID_PLAN order by x.ID_PLAN desc, x.\"occurrence\" desc) "
        "from PM_PLAN p left join MACHINE m on m.ID_MCHN = p.ID_MCHN left join SKILL s on s.ID_SK = p.ID_SK where 1 = 1");
    if (filter.machineId)
        sql += QStringLiteral(" and p.ID_MCHN = :M");
    if (filter.skillId)
        sql += QStringLiteral(" and p.ID_SK = :S");
    if (!filter.suspended)
        sql += QStringLiteral(" and p.SUSPENDED = 'N'");
    Query plans(connection, sql);
    if (filter.machineId)
        plans.bind(QStringLiteral("M"), filter.machineId);
    if (filter.skillId)
        plans.bind(QStringLiteral("S"), filter.skillId);
    plans.exec();

    Query insert(connection, QStringLiteral(
        "insert into PM_DUE (ID_PLAN, ID_MCHN, \"machine\", \"code_prefix\", \"title\", \"skill\", ID_SK, \"interval\", "
        "\"last_date\", \"due_date\", \"days_left\", \"hours_left\", \"occurrence\", \"state\") "
        "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const QVector<PreventiveSchedule::Reading> none;
    int rows = 0;
    while (plans.next()) {
        PreventiveSchedule::Plan plan;
        plan.every = plans.value(7).toInt();
        plan.unit = plans.value(8).toString();
        plan.everyHours = plans.value(9).toDouble();
        plan.fromDate = plans.value(10).toDate();
        if (!plans.value(11).isNull())
            plan.fromHours = plans.value(11).toDouble();
        plan.suspended = plans.value(12).toString() == QLatin1String("S");
        PreventiveSchedule::LastExecution last;
        int occurrence = 0;
        const QString lastText = plans.value(13).toString();   // "occurrence;yyyy-MM-dd;hours"
        if (!lastText.isEmpty()) {
            const QStringList parts = lastText.split(QLatin1Char(';'));
            occurrence = parts.value(0).toInt();
            last.date = QDate::fromString(parts.value(1), Qt::ISODate);
            bool ok = false;
            const double hours = parts.value(2).toDouble(&ok);
            if (ok)
                last.hours = hours;
        }
        const int machine = plans.value(1).toInt();
        auto r = readings.constFind(machine);
        const PreventiveSchedule::Due due = PreventiveSchedule::next(
            plan, last, r == readings.cend() ? none : *r, uses.value(machine));
        if (filter.until.isValid() && due.date.isValid() && due.date > filter.until)
            continue;
        QString state;
        if (due.suspended)
            state = suspendedText();
        else if (!due.date.isValid())
            state = unknownText();
        else if (due.date < today)
            state = overdueText();
        else
            state = due.date == today ? todayText() : plannedText();
        const QVariant null;
        int column = 0;
        auto put = [&insert, &column](const QVariant &v) { insert.bind(column++, v); };
        put(plans.value(0));
        put(machine);
        put(plans.value(2));
        put(plans.value(3));
        put(plans.value(4));
        put(plans.value(5));
        put(plans.value(6));
        put(PreventiveSchedule::intervalText(plan.every, plan.unit, plan.everyHours));
        put(last.date.isValid() ? QVariant(last.date) : null);
        put(due.date.isValid() ? QVariant(due.date) : null);
        put(due.date.isValid() ? QVariant(int(today.daysTo(due.date))) : null);
        put(due.hoursLeft ? QVariant(*due.hoursLeft) : null);
        put(occurrence + 1);
        put(state.isEmpty() ? null : QVariant(state));
        insert.exec();
        ++rows;
    }
    return rows;
}

} // namespace DueList
