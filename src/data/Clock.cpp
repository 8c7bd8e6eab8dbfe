/*
 * Returns a fixed time while a valid one is set under the mutex, otherwise the system's local
 * time.
 */
#include "Clock.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex mutex;
QDateTime fixed;   // invalid: the system's clock

} // namespace

QDateTime Clock::now()
{
    {
        QMutexLocker lock(&mutex);
        if (fixed.isValid())
            return fixed;
    }
    return QDateTime::currentDateTime();
}

QDate Clock::today()
{
    // No lock here: now() takes the mutex, which is not recursive.
    return now().date();
}

void Clock::set(const QDateTime &localNow)
{
    QMutexLocker lock(&mutex);
    fixed = localNow;
}

bool Clock::isFixed()
{
    QMutexLocker lock(&mutex);
    return fixed.isValid();
}
