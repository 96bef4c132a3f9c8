#include "AlarmJudge.h"

#include "ClockTextTimes.h"
#include "ClockTexts.h"

namespace {

// The offset from UTC, from the wall time and the instant: unlike
// QDateTime::offsetFromUtc() it looks up no time zone.
qint64 offsetOf(const QDateTime &wall, qint64 secs)
{
    return QDate(1970, 1, 1).daysTo(wall.date()) * 86400 + wall.time().msecsSinceStartOfDay() / 1000 - secs;
}

}

QList<AlarmDecision> AlarmJudge::judge(const Slots &slotSettings, const FormatSettings &format, const QDateTime &now)
{
    return judgeAt(slotSettings, format, now, std::nullopt);
}

QList<AlarmDecision> AlarmJudge::judge(const Slots &slotSettings, const FormatSettings &format, const QDateTime &now,
                                       const QString &nowText)
{
    return judgeAt(slotSettings, format, now, nowText);
}

QList<AlarmDecision> AlarmJudge::judgeAt(const Slots &slotSettings, const FormatSettings &format,
                                         const QDateTime &now, std::optional<QString> nowText)
{
    const qint64 nowSecs = now.toSecsSinceEpoch();
    const qint64 nowOffset = offsetOf(now, nowSecs);
    const std::optional<qint64> previous = m_lastJudged;
    const qint64 previousOffset = m_lastOffset;
    m_lastJudged = nowSecs;
    m_lastOffset = nowOffset;

    // Seconds other than now's went by unchecked, or the clock jumped
    // forward into now's (a skipped hour ends there). On the usual tick,
    // one second after the last, neither holds and now's text says it all.
    const bool passedOver = previous && *previous < nowSecs
            && (nowSecs - *previous > 1 || previousOffset != nowOffset);

    QList<AlarmDecision> decisions;
    // Formatted only when a slot is on.
    for (int i = 0; i < slotCount; ++i) {
        const AlarmSlotSettings &slot = slotSettings.at(i);
        SlotMemory &memory = m_memory.at(i);
        if (slot.enabled != memory.enabled || slot.timeText != memory.timeText) {
            // A new time or a box ticked anew may go off at once.
            memory = {slot.enabled, slot.timeText, {}, {}, memory.snoozeJudged};
        }
        if (!slot.enabled || previous == nowSecs)
            continue;

        if (!nowText)
            nowText = ClockTexts::clockText(format, now);
        std::optional<qint64> second;
        if (*nowText == slot.timeText && SlotDays::includes(slot.days, now.date()))
            second = nowSecs;
        else if (passedOver)
            second = latestPassedOver(slot.timeText, format, *previous + 1, nowSecs, slot.days);
        // A snooze is a moment, not a clock text: also one that fell while
        // the program was not running, before the seconds the start counts
        // as judged, is judged (late or missed), once.
        bool snoozed = false;
        if (!second && slot.snoozedUntil.isValid()) {
            const qint64 due = slot.snoozedUntil.toSecsSinceEpoch();
            if (due <= nowSecs && memory.snoozeJudged != due) {
                memory.snoozeJudged = due;
                second = due;
                snoozed = true;
            }
        }
        if (!second)
            continue;

        const QDateTime alarmSecond = QDateTime::fromSecsSinceEpoch(*second);
        AlarmDecision decision;
        decision.slot = i + 1;
        decision.second = alarmSecond;
        decision.lateSeconds = nowSecs - *second;
        decision.snoozed = snoozed;
        decision.timeText = snoozed ? ClockTexts::clockText(format, alarmSecond) : slot.timeText;
        if (decision.lateSeconds > ringWindowSeconds)
            decision.timing = AlarmDecision::Timing::Missed;
        else if (decision.lateSeconds >= lateNoticeSeconds)
            decision.timing = AlarmDecision::Timing::Late;
        if (!snoozed) {
            // Once a date: a clock set back or an hour shown twice must not
            // ring it again. A missed one may still ring if its time comes
            // round.
            QDate &judged = decision.rings() ? memory.rangDate : memory.missedDate;
            if (judged == alarmSecond.date() || memory.rangDate == alarmSecond.date())
                continue;
            judged = alarmSecond.date();
            if (alarmSecond == slot.skipped)
                continue;
        }
        decisions.append(decision);
    }
    return decisions;
}

QDateTime AlarmJudge::snoozeRings(const QDateTime &snoozedUntil, const QDateTime &now)
{
    if (!snoozedUntil.isValid() || snoozedUntil > now)
        return snoozedUntil;
    if (snoozedUntil.secsTo(now) >= ringWindowSeconds)
        return {};
    // The next check judges it: the tick of the next second.
    return QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch() + 1);
}

void AlarmJudge::judgedUntil(const QDateTime &moment)
{
    m_lastJudged = moment.toSecsSinceEpoch();
    m_lastOffset = offsetOf(moment, *m_lastJudged);
}

// The last second in [from, to] whose clock text is timeText, or the first
// second after a jump that skipped it. Found from the time the text names
// rather than by rendering every second of a gap that may last hours.
std::optional<qint64> AlarmJudge::latestPassedOver(const QString &timeText, const FormatSettings &format,
                                                   qint64 from, qint64 to, quint8 days) const
{
    const QList<QTime> times = ClockTextTimes::timesOfDay(format, timeText);
    if (times.isEmpty())
        return std::nullopt;
    const QDate lastDate = QDateTime::fromSecsSinceEpoch(to).date();
    // Within any gap only the latest occurrence matters; it lies in the
    // last day, give or take a changed offset.
    const QDate firstDate = std::max(QDateTime::fromSecsSinceEpoch(from).date(), lastDate.addDays(-2));
    std::optional<qint64> latest;
    for (QDate date = firstDate; date <= lastDate; date = date.addDays(1)) {
        if (!SlotDays::includes(days, date))
            continue;
        for (const QTime &time : times) {
            for (const ClockTextTimes::Instant &instant : ClockTextTimes::instantsOf(date, time)) {
                if (instant.secs < from || instant.secs > to)
                    continue;
                if (!instant.skipped
                    && ClockTexts::clockText(format, QDateTime::fromSecsSinceEpoch(instant.secs)) != timeText)
                    continue;
                if (!latest || instant.secs > *latest)
                    latest = instant.secs;
            }
        }
    }
    return latest;
}

QDateTime AlarmJudge::nextAlarmSecond(const QString &timeText, const FormatSettings &format, const QDateTime &after,
                                      quint8 days)
{
    const QList<QTime> times = ClockTextTimes::timesOfDay(format, timeText);
    const qint64 afterSecs = after.toSecsSinceEpoch();
    std::optional<qint64> next;
    // A week and a day on: the same weekday comes round again, whatever the
    // offset did meanwhile.
    for (QDate date = after.date().addDays(-1); date <= after.date().addDays(8) && !next; date = date.addDays(1)) {
        if (!SlotDays::includes(days, date))
            continue;
        for (const QTime &time : times) {
            for (const ClockTextTimes::Instant &instant : ClockTextTimes::instantsOf(date, time)) {
                if (instant.secs > afterSecs && (!next || instant.secs < *next))
                    next = instant.secs;
            }
        }
    }
    return next ? QDateTime::fromSecsSinceEpoch(*next) : QDateTime();
}

QDateTime AlarmJudge::nextAlarmSecond(const QString &timeText, const QDateTime &skipped, const FormatSettings &format,
                                      const QDateTime &after, quint8 days)
{
    const QDateTime next = nextAlarmSecond(timeText, format, after, days);
    return next.isValid() && next == skipped ? nextAlarmSecond(timeText, format, next, days) : next;
}
