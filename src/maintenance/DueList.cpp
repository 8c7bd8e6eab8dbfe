#include "DueList.h"

#include "data/Connection.h"
#include "data/PreventiveSchedule.h"

#include <QHash>
#include <QVector>

#include <algorithm>
#include <optional>

namespace DueList {

QString suspendedText() { return QStringLiteral("Sospeso"); }
QString overdueText() { return QStringLiteral("Scaduto"); }
QString unknownText() { return QStringLiteral("Letture insufficienti"); }
QString todayText() { return QStringLiteral("Scade oggi"); }
QString plannedText() { return QStringLiteral("In programma"); }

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

// A plan as the due list reads it.
struct Listed {
    QVariantList columns;   // plan, machine, its code, the asset, title, skill, skill key
    PreventiveSchedule::Plan plan;
    PreventiveSchedule::LastExecution last;
    int occurrence = 0;
    QVector<PreventiveSchedule::Reading> readings;   // the machine's window, and the limit's two
    int machine() const { return columns.at(1).toInt(); }
    // The limit in hours the plan counts to, with the day the count starts; nothing without an
    // interval in hours or the hours at the start.
    std::optional<std::pair<QDate, double>> limit() const
    {
        const PreventiveSchedule::CountStart start = PreventiveSchedule::countStart(plan, last);
        if (plan.suspended || plan.everyHours <= 0 || !start.hours)
            return std::nullopt;
        return std::make_pair(start.date, *start.hours + plan.everyHours);
    }
};

// For plans whose limit in hours was reached before their machine's recent readings: the first
// reading from the start of the count on that reached it and the last one before it, read for a
// few dozen plans a statement (each plan a derived row of bound values; the server takes 255
// tables in one statement). One statement text, the last batch filled up with empty rows.
constexpr int PlansPerLookup = 40;

QString lookupSql()
{
    const QString reached = QStringLiteral(
        "(select first 1 %1 from PM_READING r where r.ID_MCHN = d.M and r.\"A_date\" >= d.B and r.\"total_hours\" >= d.L "
        "order by r.ID_MCHN, r.\"A_date\")");
    const QString one = QStringLiteral(
        "select d.P, %1, (select first 1 b.\"A_date\" || ';' || b.\"total_hours\" from PM_READING b where b.ID_MCHN = d.M "
        "and b.\"A_date\" >= d.B and b.\"A_date\" < %2 order by b.ID_MCHN desc, b.\"A_date\" desc) from "
        "(select cast(? as integer) P, cast(? as integer) M, cast(? as date) B, cast(? as double precision) L "
        "from rdb$database) d")
        .arg(reached.arg(QStringLiteral("r.\"A_date\" || ';' || r.\"total_hours\"")), reached.arg(QStringLiteral("r.\"A_date\"")));
    QStringList all;
    for (int i = 0; i < PlansPerLookup; ++i)
        all << one;
    return all.join(QStringLiteral(" union all "));
}

QList<std::pair<int, QVector<PreventiveSchedule::Reading>>> aroundLimits(Connection &connection,
                                                                        const QVector<Listed> &listed,
                                                                        const QVector<int> &indexes)
{
    QList<std::pair<int, QVector<PreventiveSchedule::Reading>>> found;
    if (indexes.isEmpty())
        return found;
    static const QString sql = lookupSql();
    Query lookup(connection, sql);
    for (int first = 0; first < indexes.size(); first += PlansPerLookup) {
        for (int i = 0; i < PlansPerLookup; ++i) {
            const int at = first + i;
            std::optional<std::pair<QDate, double>> limit;
            if (at < indexes.size())
                limit = listed.at(indexes.at(at)).limit();
            lookup.bind(4 * i, limit ? QVariant(indexes.at(at)) : QVariant());
            lookup.bind(4 * i + 1, limit ? QVariant(listed.at(indexes.at(at)).machine()) : QVariant());
            lookup.bind(4 * i + 2, limit ? QVariant(limit->first) : QVariant());
            lookup.bind(4 * i + 3, limit ? QVariant(limit->second - PreventiveSchedule::HoursTolerance) : QVariant());
        }
        lookup.exec();
        while (lookup.next()) {
            if (lookup.value(0).isNull())
                continue;
            QVector<PreventiveSchedule::Reading> readings;
            for (int c : {2, 1})
                if (!lookup.value(c).isNull())
                    readings << readingOf(lookup.value(c));
            found.append({lookup.value(0).toInt(), readings});
        }
    }
    return found;
}

} // namespace

int compute(Connection &connection, const Filter &filter, const QDate &today)
{
    Query(connection, QStringLiteral("delete from PM_DUE")).exec();

    // Every machine's readings of the use window: the days up to its last reading. The plan
    // names the index on machine and day: the database's figures about its indexes are those of
    // the day they were made (an empty table, in a plant database filled over the years), and
    // by them it would read the readings of every machine's window once per machine.
    QHash<int, QVector<PreventiveSchedule::Reading>> window;
    {
        QString sql = QStringLiteral(
            "select m.ID_MCHN, r.\"A_date\", r.\"total_hours\" from MACHINE m join PM_READING r "
            "on r.ID_MCHN = m.ID_MCHN and r.\"A_date\" >= dateadd(-%1 day to (select first 1 l.\"A_date\" from PM_READING l "
            "where l.ID_MCHN = m.ID_MCHN order by l.ID_MCHN desc, l.\"A_date\" desc))")
                          .arg(PreventiveSchedule::UseWindowDays);
        if (filter.machineId)
            sql += QStringLiteral(" where m.ID_MCHN = :M");
        sql += QStringLiteral(" plan join (m natural, r index (UQ_PM_READING_DAY)) order by 1, 2");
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

    QVector<Listed> listed;
    QVector<int> farBack;   // plans whose limit was reached before their machine's window
    while (plans.next()) {
        Listed l;
        for (int c = 0; c < 7; ++c)
            l.columns << plans.value(c);
        l.plan.every = plans.value(7).toInt();
        l.plan.unit = plans.value(8).toString();
        l.plan.everyHours = plans.value(9).toDouble();
        l.plan.fromDate = plans.value(10).toDate();
        if (!plans.value(11).isNull())
            l.plan.fromHours = plans.value(11).toDouble();
        l.plan.suspended = plans.value(12).toString() == QLatin1String("S");
        const QString lastText = plans.value(13).toString();   // "occurrence;yyyy-MM-dd;hours"
        if (!lastText.isEmpty()) {
            const QStringList parts = lastText.split(QLatin1Char(';'));
            l.occurrence = parts.value(0).toInt();
            l.last.date = QDate::fromString(parts.value(1), Qt::ISODate);
            bool ok = false;
            const double hours = parts.value(2).toDouble(&ok);
            if (ok)
                l.last.hours = hours;
        }
        l.readings = window.value(plans.value(1).toInt());
        // A limit in hours that the window shows reached, with the window beginning at or past it
        // after the count started: the reading that reached it, and the one before, lie before
        // the window.
        if (const auto limit = l.limit(); limit && !l.readings.isEmpty() && limit->first < l.readings.first().date
            && l.readings.first().total >= limit->second - PreventiveSchedule::HoursTolerance)
            farBack << int(listed.size());
        listed << l;
    }
    for (const auto &[index, found] : aroundLimits(connection, listed, farBack)) {
        QVector<PreventiveSchedule::Reading> &readings = listed[index].readings;
        for (const PreventiveSchedule::Reading &r : found)
            readings.insert(std::lower_bound(readings.begin(), readings.end(), r.date,
                                             [](const PreventiveSchedule::Reading &a, const QDate &d) { return a.date < d; }),
                            r);
    }

    QVector<QVariantList> rows;
    const QVariant null;
    for (const Listed &l : std::as_const(listed)) {
        const PreventiveSchedule::Due due = PreventiveSchedule::next(l.plan, l.last, l.readings, uses.value(l.machine()));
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
        QVariantList row = l.columns;
        row << PreventiveSchedule::intervalText(l.plan.every, l.plan.unit, l.plan.everyHours)
            << (l.last.date.isValid() ? QVariant(l.last.date) : null) << (due.date.isValid() ? QVariant(due.date) : null)
            << (due.date.isValid() ? QVariant(int(today.daysTo(due.date))) : null)
            << (due.hoursLeft ? QVariant(*due.hoursLeft) : null) << l.occurrence + 1
            << (state.isEmpty() ? null : QVariant(state));
        rows << row;
    }
    writeRows(connection, rows);
    return int(rows.size());
}

} // namespace DueList
