#pragma once

#include "FormatSettings.h"
#include "SlotDays.h"

#include <QDateTime>
#include <QString>

// When a slot rings next, said as a person reads it: the date and time and
// how long until then. A time the clock never shows (a typo such as "7:30"
// where the clock shows "07:30:00") would never ring: the forecast says so.
struct RingForecast
{
    QDateTime next; // invalid when the time never matches the clock
    QString text;
    // What to type instead of a time that never matches but reads as one.
    QString suggestion;

    bool rings() const { return next.isValid(); }

    // The ring at `skipped`, if any, is passed over.
    // Only days (SlotDays) ring; a label names the slot.
    static RingForecast of(int slot, const QString &timeText, const FormatSettings &format, const QDateTime &now,
                           const QDateTime &skipped = QDateTime(), quint8 days = SlotDays::everyDay,
                           const QString &label = QString());
    // "через 7 ч 12 мин"; under a minute, "меньше чем через минуту".
    static QString inWords(qint64 seconds);
};
