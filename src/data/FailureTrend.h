#pragma once

#include <QDate>
#include <QList>
#include <QString>

class Connection;

// The number of work orders opened on each day of a period (both days included), of every
// status: of the whole plant, or of one machine (its own work orders and those of every part
// below it). Days without work orders are left out; the days come in ascending order. The
// database counts them in one grouped statement.
namespace FailureTrend {

struct Day {
    QDate day;
    int count = 0;
};

QList<Day> countPerDay(Connection &connection, const QDate &from, const QDate &to);
QList<Day> countPerDay(Connection &connection, const QDate &from, const QDate &to, const QString &machineCode);

} // namespace FailureTrend
