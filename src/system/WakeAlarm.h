#pragma once

#include <QDateTime>

// A CLOCK_REALTIME_ALARM timer that wakes a suspended machine at a moment.
// It is never read: it only wakes; the tick decides what goes off. Needs
// CAP_WAKE_ALARM; without it the alarm is unavailable and arms nothing.
class WakeAlarm
{
public:
    WakeAlarm();
    ~WakeAlarm();
    WakeAlarm(const WakeAlarm &) = delete;
    WakeAlarm &operator=(const WakeAlarm &) = delete;

    bool isAvailable() const { return m_fd >= 0; }

    // The machine wakes this long before an alarm, to be up and ticking.
    static constexpr qint64 leadSeconds = 60;

    // Wakes at the given moment; an invalid one disarms.
    void arm(const QDateTime &moment);
    // Wakes the lead time before alarmSecond, or at it when that is past.
    void armFor(const QDateTime &alarmSecond, const QDateTime &now);
    void disarm();

private:
    int m_fd = -1;
};
