#pragma once

#include <QDateTime>
#include <QString>

// One slot's answer on a check: it goes off now (on time or late) for the
// given alarm second, or that second lies too far back and is only reported.
struct AlarmDecision
{
    enum class Timing { OnTime, Late, Missed };

    int slot = 0; // 1 or 2
    Timing timing = Timing::OnTime;
    QDateTime second;
    qint64 lateSeconds = 0;
    QString timeText;
    // The ring comes back after a snooze; timeText is then the clock text
    // of the moment it was snoozed to.
    bool snoozed = false;

    bool rings() const { return timing != Timing::Missed; }
    // What the reminder says besides itself; empty for an alarm on time.
    QString notice() const;
};
