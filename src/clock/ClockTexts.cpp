/*
 * Turns a moment into text by a letter pattern, and also gives weekday numbers and names and
 * converts day counts to dates. clockText() and dateText() take their pattern from the settings
 * and hand it to render(), which walks it once from left to right. Nothing is kept between calls
 * but a constant table of names.
 */
#include "ClockTexts.h"

#include <array>
#include <cmath>

namespace ClockTexts {

namespace {

// The letter must be given in lower case, as only the pattern's side is lowered.
int runLength(QStringView pattern, qsizetype from, QChar letter)
{
    int length = 0;
    while (from + length < pattern.size() && pattern.at(from + length).toLower() == letter)
        ++length;
    return length;
}

// Appended in place: the clock text is built on every tick.
void appendNumber(QString &out, int value, bool twoDigits)
{
    // Pads 5 to "05"; a value outside 0 to 99 is written in full instead of being cut.
    if (twoDigits && value >= 0 && value < 100) {
        out += QChar(u'0' + value / 10);
        out += QChar(u'0' + value % 10);
        return;
    }
    out += QString::number(value);
}

}

QString render(const QString &pattern, const FormatSettings &settings, const QDateTime &moment)
{
    const QDate date = moment.date();
    const QTime time = moment.time();
    const QStringView view(pattern);
    // Looked for ahead of the loop, because the hour usually stands before the marker: "h:mm ampm"
    // at 00:05 must already write 12 for the hour.
    const bool twelveHour = view.contains(u"ampm", Qt::CaseInsensitive);

    QString out;
    out.reserve(pattern.size() + 8);
    bool afterHour = false;
    qsizetype i = 0;
    while (i < view.size()) {
        const QChar c = view.at(i).toLower();
        // Tested before the single letters, or the "m" in the marker would be read as minutes or a
        // month.
        if (view.mid(i, 4).compare(u"ampm", Qt::CaseInsensitive) == 0) {
            out += time.hour() < 12 ? settings.timeAMString : settings.timePMString;
            i += 4;
            continue;
        }
        const int run = runLength(view, i, c);
        if (c == u'h') {
            int hour = time.hour();
            if (twelveHour) {
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            appendNumber(out, hour, run >= 2);
            afterHour = true;
            // At most two letters make one field, so a longer run is read as several: "hhh" at
            // nine gives "09" and then "9".
            i += qMin(run, 2);
        } else if (c == u'm') {
            // Means minutes after an hour, even with separators or plain characters between, and
            // the month otherwise: "h:mm" gives minutes, "dd/mm" the month. Any other field in
            // between ends the effect of the hour.
            appendNumber(out, afterHour ? time.minute() : date.month(), run >= 2);
            afterHour = false;
            i += qMin(run, 2);
        } else if (c == u's') {
            appendNumber(out, time.second(), run >= 2);
            afterHour = false;
            i += qMin(run, 2);
        } else if (c == u'd') {
            appendNumber(out, date.day(), run >= 2);
            afterHour = false;
            i += qMin(run, 2);
        } else if (c == u'y') {
            // For the year 2024, one or two letters give "24", three or four give "2024".
            if (run >= 3)
                out += QString::number(date.year()).rightJustified(4, u'0');
            else
                appendNumber(out, date.year() % 100, true);
            afterHour = false;
            i += run >= 3 ? qMin(run, 4) : run;
        } else if (c == u':') {
            out += settings.timeSeparator;
            ++i;
        } else if (c == u'/') {
            out += settings.dateSeparator;
            ++i;
        } else {
            out += view.at(i);
            ++i;
        }
    }
    return out;
}

QString clockText(const FormatSettings &settings, const QDateTime &moment)
{
    return render(settings.longTimePattern(), settings, moment);
}

QString dateText(const FormatSettings &settings, const QDateTime &moment)
{
    return render(settings.shortDatePattern, settings, moment);
}

int weekdayNumber(const QDate &date)
{
    // Qt counts Monday as 1 and Sunday as 7; here Sunday becomes 7 % 7 + 1 = 1 and Saturday 6 % 7
    // + 1 = 7.
    return date.dayOfWeek() % 7 + 1;
}

QString weekdayName(const QDate &date)
{
    static const std::array<QString, 7> names = {
        QStringLiteral("Воскресенье"), QStringLiteral("Понедельник"), QStringLiteral("Вторник"),
        QStringLiteral("Среда"),       QStringLiteral("Четверг"),     QStringLiteral("Пятница"),
        QStringLiteral("Суббота"),
    };
    return names.at(weekdayNumber(date) - 1);
}

QDateTime fromDayCount(double days)
{
    // Rounded down, so that the fraction counts forward from midnight for negative values too:
    // 2.25 is 06:00 two days after the base date, -0.25 is 18:00 on the day before it.
    const double wholeDays = std::floor(days);
    const qint64 msecs = std::llround((days - wholeDays) * 86400000.0);
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(wholeDays));
    // The milliseconds are added to midnight, as a fraction just below 1 can round up to a full
    // day, which QTime cannot hold.
    return QDateTime(date, QTime(0, 0)).addMSecs(msecs);
}

}
