/*
 * Keeps one absolute wall-clock timer: armFor() picks the moment, arm() sets it, and disarm() is
 * arm() with an invalid moment.
 */
#include "WakeAlarm.h"

#include <sys/timerfd.h>
#include <unistd.h>

WakeAlarm::WakeAlarm()
    : m_fd(timerfd_create(CLOCK_REALTIME_ALARM, TFD_NONBLOCK | TFD_CLOEXEC))
{
}

WakeAlarm::~WakeAlarm()
{
    if (m_fd >= 0)
        close(m_fd);
}

void WakeAlarm::arm(const QDateTime &moment)
{
    if (m_fd < 0)
        return;
    // Left at zero for an invalid moment, which disarms the timer.
    itimerspec at{};
    if (moment.isValid()) {
        const qint64 msecs = moment.toMSecsSinceEpoch();
        at.it_value.tv_sec = msecs / 1000;
        at.it_value.tv_nsec = (msecs % 1000) * 1000000;
    }
    timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &at, nullptr);
}

void WakeAlarm::armFor(const QDateTime &alarmSecond, const QDateTime &now)
{
    if (!alarmSecond.isValid()) {
        disarm();
        return;
    }
    // With the 60 s lead, an alarm 30 s away is armed for its own second.
    const QDateTime early = alarmSecond.addSecs(-leadSeconds);
    arm(early > now ? early : alarmSecond);
}

void WakeAlarm::disarm()
{
    arm(QDateTime());
}
