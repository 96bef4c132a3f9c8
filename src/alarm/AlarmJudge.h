#pragma once

#include "AlarmDecision.h"
#include "AlarmSlotSettings.h"
#include "FormatSettings.h"

#include <QDateTime>
#include <QList>

#include <array>
#include <optional>

// Decides on each check which slot goes off, late or missed, for which
// second. A slot goes off when the clock text equals its time; seconds the
// checks passed over (a late tick, suspend, the clock set forward, a skipped
// hour) are judged as soon as the gap is seen.
class AlarmJudge
{
public:
    static constexpr int slotCount = 2;
    // A passed-over alarm still rings when at most this late...
    static constexpr qint64 ringWindowSeconds = 10 * 60;
    // ...and says how late from this much on.
    static constexpr qint64 lateNoticeSeconds = 60;

    using Slots = std::array<AlarmSlotSettings, slotCount>;

    // Judges every second after the last one judged up to now's. The first
    // check judges now's second alone. At most one decision per slot.
    QList<AlarmDecision> judge(const Slots &slotSettings, const FormatSettings &format, const QDateTime &now);
    // The same, given the clock's text at now, which the tick has already made.
    QList<AlarmDecision> judge(const Slots &slotSettings, const FormatSettings &format, const QDateTime &now,
                               const QString &nowText);

    // When a snooze to snoozedUntil rings, as seen at now: at its moment,
    // or at the next check if that has passed; invalid if it is too late
    // to ring (it is reported missed) or there is none.
    static QDateTime snoozeRings(const QDateTime &snoozedUntil, const QDateTime &now);

    // Seconds up to moment count as judged: nothing before it can ring.
    void judgedUntil(const QDateTime &moment);

    // The first second after moment whose clock text equals the slot's time
    // (or that follows a skipped time); invalid when there is none. Only
    // seconds of a date
    // on one of days.
    static QDateTime nextAlarmSecond(const QString &timeText, const FormatSettings &format, const QDateTime &after,
                                     quint8 days = SlotDays::everyDay);
    // The same, passing over the second that is skipped.
    static QDateTime nextAlarmSecond(const QString &timeText, const QDateTime &skipped, const FormatSettings &format,
                                     const QDateTime &after, quint8 days = SlotDays::everyDay);

private:
    // nowText is made from now when a slot needs it and none was given.
    QList<AlarmDecision> judgeAt(const Slots &slotSettings, const FormatSettings &format, const QDateTime &now,
                                 std::optional<QString> nowText);

    struct SlotMemory
    {
        bool enabled = false;
        QString timeText;
        // The date it last went off, and the last date it was reported
        // missed, for its current time text.
        QDate rangDate;
        QDate missedDate;
        // The snooze moment last judged.
        std::optional<qint64> snoozeJudged;
    };

    std::optional<qint64> latestPassedOver(const QString &timeText, const FormatSettings &format, qint64 from,
                                           qint64 to, quint8 days) const;

    std::array<SlotMemory, slotCount> m_memory;
    std::optional<qint64> m_lastJudged;
    // The offset from UTC at the last second judged.
    qint64 m_lastOffset = 0;
};
