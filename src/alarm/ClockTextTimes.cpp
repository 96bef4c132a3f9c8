#include "ClockTextTimes.h"

#include "ClockTexts.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace ClockTextTimes {

namespace {

// The local wall time at a second, comparable as a pair.
std::pair<qint64, int> wallAt(qint64 secs)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(secs);
    return {local.date().toJulianDay(), local.time().msecsSinceStartOfDay()};
}

}

QList<QTime> timesOfDay(const FormatSettings &settings, const QString &text)
{
    const bool twelveHour = settings.longTimePattern().contains(u"AMPM");

    // The text without its designator, and the hour its half of the day starts at.
    QList<std::pair<QString, int>> cores;
    if (!twelveHour) {
        cores.append({text, 0});
    } else {
        const std::pair<QString, int> halves[] = {{settings.timeAMString, 0}, {settings.timePMString, 12}};
        for (const auto &[designator, firstHour] : halves) {
            if (settings.markPosition != u"0") {
                const QString prefix = designator + u' ';
                if (text.startsWith(prefix))
                    cores.append({text.mid(prefix.size()), firstHour});
            } else {
                const QString suffix = u' ' + designator;
                if (text.endsWith(suffix))
                    cores.append({text.chopped(suffix.size()), firstHour});
            }
        }
    }

    // Compiled once per separator: the forecasts ask on every tick and mixer change.
    static QString compiledFor;
    static QRegularExpression digits;
    if (digits.pattern().isEmpty() || compiledFor != settings.timeSeparator) {
        const QString separator = QRegularExpression::escape(settings.timeSeparator);
        digits.setPattern(QStringLiteral("^(\\d{1,2})%1(\\d{2})%1(\\d{2})$").arg(separator));
        digits.optimize();
        compiledFor = settings.timeSeparator;
    }
    QList<QTime> times;
    for (const auto &[core, firstHour] : cores) {
        const QRegularExpressionMatch match = digits.match(core);
        if (!match.hasMatch())
            continue;
        int hour = match.captured(1).toInt();
        if (twelveHour) {
            if (hour < 1 || hour > 12)
                continue;
            hour = hour % 12 + firstHour;
        }
        const QTime time(hour, match.captured(2).toInt(), match.captured(3).toInt());
        // Only what the clock really shows counts: "7:05:09" is no match
        // where the clock shows "07:05:09".
        if (time.isValid() && !times.contains(time)
            && ClockTexts::clockText(settings, QDateTime(QDate(2000, 1, 1), time)) == text)
            times.append(time);
    }
    return times;
}

QString suggestion(const FormatSettings &settings, const QString &text)
{
    if (!timesOfDay(settings, text).isEmpty())
        return {};
    // Hours and minutes, seconds perhaps, apart by the separators people
    // type, and a designator either side.
    static const QRegularExpression shape(QStringLiteral("^\\s*(?:(\\S+)\\s+)??(\\d{1,2})[:.,\\s]\\s*(\\d{2})"
                                                         "(?:[:.,\\s]\\s*(\\d{2}))?\\s*(\\S+)?\\s*$"));
    const QRegularExpressionMatch match = shape.match(text);
    if (!match.hasMatch() || (match.hasCaptured(1) && match.hasCaptured(5)))
        return {};
    const QString designator = match.hasCaptured(1) ? match.captured(1) : match.captured(5);
    const auto isDesignator = [&designator](const QString &local, const QString &latin) {
        const QString typed = designator.toLower().remove(u'.');
        return (!local.isEmpty() && typed == QString(local).toLower().remove(u'.')) || typed == latin;
    };
    int hour = match.captured(2).toInt();
    if (!designator.isEmpty()) {
        const bool morning = isDesignator(settings.timeAMString, QStringLiteral("am"));
        const bool evening = !morning && isDesignator(settings.timePMString, QStringLiteral("pm"));
        if ((!morning && !evening) || hour < 1 || hour > 12)
            return {};
        hour = hour % 12 + (evening ? 12 : 0);
    }
    const QTime time(hour, match.captured(3).toInt(), match.hasCaptured(4) ? match.captured(4).toInt() : 0);
    if (!time.isValid())
        return {};
    return ClockTexts::clockText(settings, QDateTime(QDate(2000, 1, 1), time));
}

QList<Instant> instantsOf(const QDate &date, const QTime &time)
{
    const std::pair<qint64, int> target{date.toJulianDay(), time.msecsSinceStartOfDay()};
    const QDateTime wall(date, time);
    if (wall.isValid() && wall.date() == date && wall.time() == time) {
        QList<Instant> instants;
        const qint64 secs = wall.toSecsSinceEpoch();
        for (const qint64 other : {secs - 3600, secs, secs + 3600}) {
            if (other == secs || wallAt(other) == target)
                instants.append({other, false});
        }
        return instants;
    }

    // Skipped by a jump forward: find the first second whose wall time lies
    // beyond it. No zone jumps more than a few hours, nor twice that close.
    const qint64 guess = QDateTime(date, QTime(0, 0)).toSecsSinceEpoch() + time.msecsSinceStartOfDay() / 1000;
    qint64 before = guess - 4 * 3600;
    qint64 after = guess + 4 * 3600;
    while (before + 1 < after) {
        const qint64 middle = before + (after - before) / 2;
        if (wallAt(middle) > target)
            after = middle;
        else
            before = middle;
    }
    return {{after, true}};
}

}
