/*
 * Puts a day mask into words, trying the named sets before listing single days.
 */
#include "SlotDays.h"

#include <QStringList>

QString SlotDays::shortName(int dayOfWeek)
{
    static const char16_t *const names[] = {u"Пн", u"Вт", u"Ср", u"Чт", u"Пт", u"Сб", u"Вс"};
    return QString::fromUtf16(names[dayOfWeek - 1]);
}

QString SlotDays::text(quint8 days)
{
    // Bit 7 stands for no day and is dropped, so 0xff still reads as every day.
    days &= everyDay;
    if (days == everyDay)
        return {};
    if (days == weekdays)
        return QStringLiteral("по будням");
    if (days == weekend)
        return QStringLiteral("по выходным");
    if (days == 0)
        return QStringLiteral("ни в один день");
    QStringList names;
    for (int day = 1; day <= 7; ++day) {
        // 0x15 has bits 0, 2 and 4: "Пн Ср Пт".
        if (days & bitOf(day))
            names.append(shortName(day));
    }
    return names.join(u' ');
}
