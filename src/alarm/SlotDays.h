#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

// The days of the week a slot rings on, as bits from Monday (bit 0) to
// Sunday (bit 6) of the local calendar's dates.
class SlotDays
{
public:
    static constexpr quint8 everyDay = 0x7f;
    static constexpr quint8 weekdays = 0x1f;
    static constexpr quint8 weekend = 0x60;

    static constexpr quint8 bitOf(int dayOfWeek) { return quint8(1u << (dayOfWeek - 1)); }
    static bool includes(quint8 days, const QDate &date) { return days & bitOf(date.dayOfWeek()); }
    // "Пн", "Вт"... "Вс" for 1 to 7.
    static QString shortName(int dayOfWeek);
    // How the options window names a schedule that is not every day:
    // "по будням", "по выходным", "Пн Ср Пт", "ни в один день"; empty for
    // every day.
    static QString text(quint8 days);
};
