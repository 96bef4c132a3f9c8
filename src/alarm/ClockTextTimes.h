#pragma once

#include "FormatSettings.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

// The way back from a clock text to the moments that show it.
namespace ClockTextTimes {

// The times of day whose clock text is exactly text: none for a text the
// clock never shows, two where the designators cannot tell the halves apart.
QList<QTime> timesOfDay(const FormatSettings &settings, const QString &text);

// What the clock shows for a text that is not a clock text but reads as a
// time of day ("17:46", "7.30", "07 30", "7:30 pm" where the clock shows
// 24 hours); empty for anything else, and for a text the clock shows.
QString suggestion(const FormatSettings &settings, const QString &text);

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
