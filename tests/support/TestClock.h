#pragma once

// The clock of the tests: every test executable runs on one fixed day (the clock standing still
// at 09:00 of it), whatever the system's date, so that no test depends on the day it runs.
// CMMS_TEST_TODAY=yyyy-MM-dd runs the tests on another day (to try them on month ends, leap
// days and the days daylight saving changes). TestDatabase::setUpEnvironment fixes it.

#include "data/Clock.h"

#include <QByteArray>
#include <QDate>
#include <QTime>

namespace TestClock {

inline QDate defaultDay()
{
    const QDate asked = QDate::fromString(QString::fromLatin1(qgetenv("CMMS_TEST_TODAY")), Qt::ISODate);
    return asked.isValid() ? asked : QDate(2027, 3, 17);
}

inline void fixDefault()
{
    Clock::set(defaultDay(), QTime(9, 0));
}

// The clock fixed at another moment for a scope; the one before comes back after it.
class At {
public:
    explicit At(const QDate &day, const QTime &time = QTime(9, 0))
        : m_before(Clock::isFixed() ? Clock::now() : QDateTime())
    {
        Clock::set(day, time);
    }
    ~At() { Clock::set(m_before); }
    At(const At &) = delete;
    At &operator=(const At &) = delete;

private:
    QDateTime m_before;
};

} // namespace TestClock
