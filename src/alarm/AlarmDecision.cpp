/*
 * Words the Russian notice for a late or missed alarm, counting whole minutes: 119 seconds late
 * reads as 1.
 */
#include "AlarmDecision.h"

QString AlarmDecision::notice() const
{
    switch (timing) {
    case Timing::OnTime:
        break;
    case Timing::Late:
        return QStringLiteral("Будильник %1 (%2) опоздал на %3 мин").arg(slot).arg(timeText).arg(lateSeconds / 60);
    case Timing::Missed:
        return QStringLiteral("Пропущен будильник %1: %2").arg(slot).arg(timeText);
    }
    return {};
}
