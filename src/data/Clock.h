#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

// The program's one source of "today" and "now". Every default day of a window (a new work
// order, a movement, an expense, a reading), every "not in the future" check and every period
// that ends today reads it; nothing asks the system or the database for the date directly.
//
// Tests fix it at a local date and time (the clock then stands still) so that no test depends
// on the day it runs; reset() gives the system's clock back. Safe from any thread.
class Clock {
public:
    static QDate today();
    static QDateTime now();   // local time
    static QTime time() { return now().time(); }

    // Fixes the clock at `localNow` (an invalid value gives the system's clock back).
    static void set(const QDateTime &localNow);
    static void set(const QDate &day, const QTime &time = QTime(9, 0)) { set(QDateTime(day, time)); }
    static void reset() { set(QDateTime()); }
    static bool isFixed();
};
