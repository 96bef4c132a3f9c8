#pragma once

#include "FormatSettings.h"

#include <QDate>
#include <QList>
#include <QTime>

// The way back from a clock text to the moments that show it.
namespace ClockTextTimes {

// The times of day whose clock text is exactly text: none for a text the
// clock never shows, two where the designators cannot tell the halves apart.
QList<QTime> timesOfDay(const FormatSettings &settings, const QString &text);

// The seconds since the epoch at which the local clock shows time on date:
// one as a rule, two in an hour the clock repeats. A time the clock skips
// (a jump forward) gives the first second after the jump instead, with
// skipped set.
struct Instant
{
    qint64 secs = 0;
    bool skipped = false;
};
QList<Instant> instantsOf(const QDate &date, const QTime &time);

}
