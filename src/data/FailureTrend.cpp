/*
 * Counts work orders per opening day with one grouped select. Both public overloads go through the
 * same helper: a null machine code leaves the whole plant in, while a pointer to one adds the
 * AssetRule condition to the statement.
 */
#include "FailureTrend.h"

#include "AssetRule.h"
#include "Connection.h"

namespace FailureTrend {

namespace {

QList<Day> count(Connection &connection, const QDate &from, const QDate &to, const QString *machineCode)
{
    QString sql = QStringLiteral("select \"start_date\", count(*) from WORK_ORDER "
                                 "where \"start_date\" between :FROM_DAY and :TO_DAY");
    if (machineCode)
        sql += QStringLiteral(" and ") + AssetRule::condition(QStringLiteral("\"code_prefix\""), QStringLiteral("CODE"));
    sql += QStringLiteral(" group by \"start_date\" order by \"start_date\"");
    Query query(connection, sql);
    query.bind(QStringLiteral("FROM_DAY"), from).bind(QStringLiteral("TO_DAY"), to);
    // The same test as when the SQL was built: the CODE condition is in the statement only when a
    // machine was given, so its values are bound only then.
    if (machineCode)
        AssetRule::bind(query, QStringLiteral("CODE"), *machineCode);
    query.exec();
    QList<Day> days;
    while (query.next())
        days.append({query.value(0).toDate(), query.value(1).toInt()});
    return days;
}

} // namespace

QList<Day> countPerDay(Connection &connection, const QDate &from, const QDate &to)
{
    return count(connection, from, to, nullptr);
}

QList<Day> countPerDay(Connection &connection, const QDate &from, const QDate &to, const QString &machineCode)
{
    return count(connection, from, to, &machineCode);
}

} // namespace FailureTrend
