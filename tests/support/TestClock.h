#pragma once

// The clock of the tests: every test executable runs on one fixed day (the clock standing still
// at 09:00 of it), whatever the system's date, so that no test depends on the day it runs.
// CMMS_TEST_TODAY=yyyy-MM-dd runs the tests on another day (to try them on month ends, leap
// days and the days daylight saving changes). TestDatabase::setUpEnvironment fixes it.

#include "data/Clock.h"

#include <QByteArray>
#include <QList>
#include <QDate>
#include <QTime>

#include <ctime>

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

// The process in another time zone for a scope (TZ), the one before after it; the zones a day
// must survive: the users' one, zones west and east of it, and the two farthest from UTC.
class InZone {
public:
    explicit InZone(const QByteArray &zone) : m_before(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~InZone()
    {
        if (m_had)
            qputenv("TZ", m_before);
        else
            qunsetenv("TZ");
        tzset();
    }
    InZone(const InZone &) = delete;
    InZone &operator=(const InZone &) = delete;
    static QList<QByteArray> zones()
    {
        return {"Europe/Rome", "America/New_York", "Pacific/Kiritimati", "Pacific/Pago_Pago", "UTC"};
    }

private:
    QByteArray m_before;
    bool m_had;
};

} // namespace TestClock
