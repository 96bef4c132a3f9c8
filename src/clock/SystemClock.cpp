/*
 * Reads the system's local date and time afresh at each call.
 */
#include "SystemClock.h"

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}
