#pragma once

#include "SlotDays.h"

#include <QDateTime>
#include <QString>

// What one alarm slot is set to, as the options window's controls hold it.
struct AlarmSlotSettings
{
    bool enabled = false;
    QString timeText;
    bool textOnly = false;
    QString fileName;
    // The one ring to leave out: that second neither rings nor is reported
    // missed; invalid when none is.
    QDateTime skipped;
    // A snoozed ring comes again at this moment; invalid while none is
    // pending. It rings late or is reported missed as any other.
    QDateTime snoozedUntil;
    // The days of the week its time rings on (SlotDays); a snooze rings
    // whatever the day.
    quint8 days = SlotDays::everyDay;

    bool operator==(const AlarmSlotSettings &) const = default;
};
