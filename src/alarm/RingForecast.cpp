/*
 * Turns the next second found for a slot's time into the sentence shown for it. With no such
 * second, next stays invalid and the text says why instead: no day chosen, or a time that does not
 * match the clock.
 */
#include "RingForecast.h"

#include "AlarmJudge.h"
#include "ClockTextTimes.h"

RingForecast RingForecast::of(int slot, const QString &timeText, const FormatSettings &format, const QDateTime &now,
                              const QDateTime &skipped, quint8 days, const QString &label)
{
    RingForecast forecast;
    forecast.next = AlarmJudge::nextAlarmSecond(timeText, skipped, format, now, days);
    // No day chosen leaves even a good time without a ring, so the days are blamed only when the
    // text is a clock text; a mistyped time goes on to the branch below.
    if (!forecast.rings() && (days & SlotDays::everyDay) == 0 && !ClockTextTimes::timesOfDay(format, timeText).isEmpty()) {
        forecast.text = QStringLiteral("Будильник %1 не сработает: не выбран ни один день").arg(slot);
        return forecast;
    }
    if (!forecast.rings()) {
        forecast.suggestion = ClockTextTimes::suggestion(format, timeText);
        forecast.text = forecast.suggestion.isEmpty()
                ? QStringLiteral("Время «%1» не совпадает с часами: будильник не сработает").arg(timeText)
                : QStringLiteral("Время «%1» не совпадает с часами: наберите «%2»").arg(timeText, forecast.suggestion);
        return forecast;
    }
    const QString name = label.isEmpty() ? QString::number(slot) : QStringLiteral("%1 «%2»").arg(slot).arg(label);
    // One arg() call fills all four places in a single pass, so a label holding "%2" stays as
    // typed.
    forecast.text = QStringLiteral("Будильник %1 сработает %2 в %3, %4")
                            .arg(name, forecast.next.toString(QStringLiteral("dd.MM.yyyy")), timeText,
                                 inWords(now.secsTo(forecast.next)));
    return forecast;
}

QString RingForecast::inWords(qint64 seconds)
{
    // Rounded down to whole minutes: 25920 s is 432 min, 7 h 12 min.
    const qint64 minutes = seconds / 60;
    if (minutes < 1)
        return QStringLiteral("меньше чем через минуту");
    if (minutes < 60)
        return QStringLiteral("через %1 мин").arg(minutes);
    if (minutes % 60 == 0)
        return QStringLiteral("через %1 ч").arg(minutes / 60);
    return QStringLiteral("через %1 ч %2 мин").arg(minutes / 60).arg(minutes % 60);
}
