#include "DueList.h"

#include "data/Connection.h"
#include "data/PreventiveSchedule.h"

#include <QHash>
#include <QVector>

#include <algorithm>

namespace DueList {

QString suspendedText() { return QStringLiteral("Sospeso"); }
QString overdueText() { return QStringLiteral("Scaduto"); }
QString unknownText() { return QStringLiteral("Letture insufficienti"); }

namespace {

// The working rows go in by batches of this many, each one statement (one select per row,
// joined by "union all"; the server allows 255 of them in one statement). One statement text
// for every batch, the last one filled up with empty rows that are left out, so the connection
// prepares it once.
constexpr int RowsPerBatch = 250;
constexpr int ColumnsPerRow = 14;

QString batchInsert()
{
    static const char *const types[ColumnsPerRow] = {
        "integer", "integer", "varchar(8) character set utf8", "varchar(50) character set utf8",
        "varchar(255) character set utf8", "varchar(100) character set utf8", "integer",
        "varchar(60) character set utf8", "date", "date", "integer", "double precision", "integer",
        "varchar(40) character set utf8"};
    QString row = QStringLiteral("select ");
    for (int c = 0; c < ColumnsPerRow; ++c)
        row += QStringLiteral("%1cast(? as %2)").arg(c ? QStringLiteral(", ") : QString(), QLatin1String(types[c]));
    row += QStringLiteral(" from rdb$database");
    QStringList rows;
    for (int r = 0; r < RowsPerBatch; ++r)
        rows << row;
    return QStringLiteral(
               "insert into PM_DUE (ID_PLAN, ID_MCHN, \"machine\", \"code_prefix\", \"title\", \"skill\", ID_SK, "
               "\"interval\", \"last_date\", \"due_date\", \"days_left\", \"hours_left\", \"occurrence\", \"state\") "
               "select * from (")
           + rows.join(QStringLiteral(" union all "))
           + QStringLiteral(") d (ID_PLAN, ID_MCHN, M, CODE, TITLE, SKILL, ID_SK, EVERY, LAST_DATE, DUE_DATE, "
                            "DAYS_LEFT, HOURS_LEFT, OCCURRENCE, STATE) where d.ID_PLAN is not null");
}

// Writes the rows, RowsPerBatch at a time.
void writeRows(Connection &connection, const QVector<QVariantList> &rows)
{
    if (rows.isEmpty())
        return;
    static const QString sql = batchInsert();
    Query insert(connection, sql);
    for (int first = 0; first < rows.size(); first += RowsPerBatch) {
        for (int r = 0; r < RowsPerBatch; ++r) {
            const int row = first + r;
            for (int c = 0; c < ColumnsPerRow; ++c)
                insert.bind(r * ColumnsPerRow + c, row < rows.size() ? rows.at(row).at(c) : QVariant());
        }
        insert.exec();
    }
}

// "yyyy-MM-dd;hours" as the database writes a date and a number.
PreventiveSchedule::Reading readingOf(const QVariant &text)
{
    const QString t = text.toString();
    return {QDate::fromString(t.section(QLatin1Char(';'), 0, 0), Qt::ISODate), t.section(QLatin1Char(';'), 1).toDouble()};
}

} // namespace

int compute(Connection &connection, const Filter &filter, const QDate &today)
{
    Query(connection, QStringLiteral("delete from PM_DUE")).exec();

    // Every machine's readings of the use window: the days up to its last reading.
    QHash<int, QVector<PreventiveSchedule::Reading>> window;
    {
        QString sql = QStringLiteral(
            "select m.ID_MCHN, r.\"A_date\", r.\"total_hours\" from MACHINE m left join PM_READING r "
            "on r.ID_MCHN = m.ID_MCHN and r.\"A_date\" >= dateadd(-%1 day to (select first 1 l.\"A_date\" from PM_READING l "
            "where l.ID_MCHN = m.ID_MCHN order by l.ID_MCHN desc, l.\"A_date\" desc)) where r.ID_MCHN is not null")
                          .arg(PreventiveSchedule::UseWindowDays);
        if (filter.machineId)
            sql += QStringLiteral(" and m.ID_MCHN = :M");
        sql += QStringLiteral(" order by 1, 2");
        Query q(connection, sql);
        if (filter.machineId)
            q.bind(QStringLiteral("M"), filter.machineId);
        q.exec();
        while (q.next())
            window[q.value(0).toInt()].append({q.value(1).toDate(), q.value(2).toDouble()});
    }
    QHash<int, std::optional<double>> uses;
    for (auto it = window.cbegin(); it != window.cend(); ++it)
        uses.insert(it.key(), PreventiveSchedule::dailyUse(it.value()));

    // Every plan with its last execution (through the index on plan and occurrence) and, for a
    // limit in hours, the first reading from the start of the count on that reaches it and the
    // last one before that: each found through the readings' index on machine and day.
    const QString limit = QStringLiteral("t.BASE_HOURS + t.\"every_hours\" - %1").arg(PreventiveSchedule::HoursTolerance);
    QString plansSql = QStringLiteral(
        "select u.*, "
        "(select first 1 r.\"A_date\" || ';' || r.\"total_hours\" from PM_READING r where r.ID_MCHN = u.ID_MCHN "
        "and r.\"A_date\" = u.REACHED), "
        "(select first 1 r.\"A_date\" || ';' || r.\"total_hours\" from PM_READING r where r.ID_MCHN = u.ID_MCHN "
        "and r.\"A_date\" >= u.BASE_DATE and r.\"A_date\" < u.REACHED order by r.ID_MCHN desc, r.\"A_date\" desc) "
        "from (select t.*, (select first 1 r.\"A_date\" from PM_READING r where r.ID_MCHN = t.ID_MCHN "
        "and r.\"A_date\" >= t.BASE_DATE and r.\"total_hours\" >= %1 order by r.ID_MCHN, r.\"A_date\") REACHED "
        "from (select p.ID_PLAN, p.ID_MCHN, m.\"code\", p.\"code_prefix\", p.\"title\", s.\"name\", p.ID_SK, p.\"every\", "
        "p.\"unit\", p.\"every_hours\", p.\"from_date\", p.\"from_hours\", p.SUSPENDED, x.\"occurrence\", x.\"A_date\", "
        "x.\"hours\", iif(x.\"A_date\" >= p.\"from_date\", x.\"A_date\", p.\"from_date\") BASE_DATE, "
        "iif(x.\"A_date\" >= p.\"from_date\", x.\"hours\", p.\"from_hours\") BASE_HOURS "
        "from PM_PLAN p left join MACHINE m on m.ID_MCHN = p.ID_MCHN left join SKILL s on s.ID_SK = p.ID_SK "
        "left join PM_EXECUTION x on x.ID_PLAN = p.ID_PLAN and x.\"occurrence\" = "
        "(select max(y.\"occurrence\") from PM_EXECUTION y where y.ID_PLAN = p.ID_PLAN) where 1 = 1")
                           .arg(limit);
    if (filter.machineId)
        plansSql += QStringLiteral(" and p.ID_MCHN = :M");
    if (filter.skillId)
        plansSql += QStringLiteral(" and p.ID_SK = :S");
    if (!filter.suspended)
        plansSql += QStringLiteral(" and p.SUSPENDED = 'N'");
    plansSql += QStringLiteral(") t) u");
    Query plans(connection, plansSql);
    if (filter.machineId)
        plans.bind(QStringLiteral("M"), filter.machineId);
    if (filter.skillId)
        plans.bind(QStringLiteral("S"), filter.skillId);
    plans.exec();

    QVector<QVariantList> rows;
    const QVariant null;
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
        const int occurrence = plans.value(13).toInt();
        last.date = plans.value(14).toDate();
        if (!plans.value(15).isNull())
            last.hours = plans.value(15).toDouble();
        const int machine = plans.value(1).toInt();

        // The readings the schedule needs: the two around the limit reached, and the window.
        QVector<PreventiveSchedule::Reading> readings = window.value(machine);
        for (const int column : {19, 20}) {
            if (plans.value(column).isNull())
                continue;
            const PreventiveSchedule::Reading r = readingOf(plans.value(column));
            auto at = std::lower_bound(readings.begin(), readings.end(), r.date,
                                       [](const PreventiveSchedule::Reading &a, const QDate &d) { return a.date < d; });
            if (at == readings.end() || at->date != r.date)
                readings.insert(at, r);
        }
        const PreventiveSchedule::Due due = PreventiveSchedule::next(plan, last, readings, uses.value(machine));
        if (filter.until.isValid() && due.date.isValid() && due.date > filter.until)
            continue;
        QString state;
        if (due.suspended)
            state = suspendedText();
        else if (!due.date.isValid())
            state = unknownText();
        else if (due.date < today)
            state = overdueText();
        rows.append({plans.value(0), machine, plans.value(2), plans.value(3), plans.value(4), plans.value(5),
                     plans.value(6), PreventiveSchedule::intervalText(plan.every, plan.unit, plan.everyHours),
                     last.date.isValid() ? QVariant(last.date) : null,
                     due.date.isValid() ? QVariant(due.date) : null,
                     due.date.isValid() ? QVariant(int(today.daysTo(due.date))) : null,
                     due.hoursLeft ? QVariant(*due.hoursLeft) : null, occurrence + 1,
                     state.isEmpty() ? null : QVariant(state)});
    }
    writeRows(connection, rows);
    return int(rows.size());
}

} // namespace DueList
