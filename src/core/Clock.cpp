/*
 * Returns the system time unless a fixed moment is set; one mutex guards that moment so threads
 * can read and set it concurrently.
 */
#include "Clock.h"

#include <QMutex>

namespace {
QMutex mutex;
QDateTime fixedMoment;
} // namespace

QDateTime Clock::now()
{
    QMutexLocker lock(&mutex);
    return fixedMoment.isValid() ? fixedMoment : QDateTime::currentDateTime();
}

void Clock::setFixed(const QDateTime &moment)
{
    QMutexLocker lock(&mutex);
    fixedMoment = moment;
}
