#pragma once

#include <QDateTime>

// The one source of "now" for core code; tests can fix it.
class Clock
{
public:
    static QDateTime now();
    // Fixes the time returned by now(); an invalid value returns to the system clock.
    static void setFixed(const QDateTime &moment);
};
