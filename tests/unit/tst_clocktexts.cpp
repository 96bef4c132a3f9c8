/*
 * Checks the texts the clock shows for time, date and weekday, and the conversion of day counts to
 * moments. The settings are strings, and the rows cover how their values combine into a pattern
 * and how the pattern is then filled in. The expected values are written out in full, so the tests
 * do not depend on the system's language or formats.
 */
#include "ClockTexts.h"
#include "FormatSettings.h"

#include <QTest>

Q_DECLARE_METATYPE(FormatSettings)

char *toString(const FormatSettings &s)
{
    return QTest::toString(QStringList{s.timeSeparator, s.timeAMString, s.timePMString, s.leadingZero,
                                       s.hourClock, s.markPosition, s.dateSeparator, s.shortDatePattern}
                                   .join(u'|'));
}

class tst_ClockTexts : public QObject
{
    Q_OBJECT

private slots:
    void longTimePattern_data();
    void longTimePattern();
    void clockText_data();
    void clockText();
    void dateText_data();
    void dateText();
    void weekday_data();
    void weekday();
    void dayCount_data();
    void dayCount();
};

namespace {

// The remaining settings keep their defaults, so rows differ in the leading zero alone.
FormatSettings twentyFourHour(bool leadingZero)
{
    FormatSettings s;
    s.hourClock = QStringLiteral("1");
    s.leadingZero = leadingZero ? QStringLiteral("1") : QStringLiteral("0");
    return s;
}

// The date is arbitrary, as the clock text shows just the time.
QDateTime at(int h, int m, int s, int ms = 0)
{
    return QDateTime(QDate(2026, 12, 15), QTime(h, m, s, ms));
}

}

void tst_ClockTexts::longTimePattern_data()
{
    QTest::addColumn<QString>("leadingZero");
    QTest::addColumn<QString>("hourClock");
    QTest::addColumn<QString>("markPosition");
    QTest::addColumn<QString>("pattern");

    QTest::newRow("defaults: 12-hour, suffix, no zero") << "0" << "0" << "0" << "h:mm:ss AMPM";
    QTest::newRow("12-hour, prefix") << "0" << "0" << "1" << "AMPM h:mm:ss";
    QTest::newRow("12-hour, zero, suffix") << "1" << "0" << "0" << "hh:mm:ss AMPM";
    // On 24 hours there is no designator, so its position has no effect.
    QTest::newRow("24-hour ignores position") << "0" << "1" << "1" << "h:mm:ss";
    QTest::newRow("24-hour, zero") << "1" << "1" << "0" << "hh:mm:ss";
    // Anything but "0" counts as set, not just "1".
    QTest::newRow("any non-zero is a leading zero") << "2" << "1" << "0" << "hh:mm:ss";
}

void tst_ClockTexts::longTimePattern()
{
    QFETCH(QString, leadingZero);
    QFETCH(QString, hourClock);
    QFETCH(QString, markPosition);
    FormatSettings s;
    s.leadingZero = leadingZero;
    s.hourClock = hourClock;
    s.markPosition = markPosition;
    QTEST(s.longTimePattern(), "pattern");
}

void tst_ClockTexts::clockText_data()
{
    QTest::addColumn<FormatSettings>("settings");
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("text");

    // Changes the afternoon designator alone, which shows that it is copied as typed, capitals
    // included.
    FormatSettings twelve;
    twelve.timePMString = QStringLiteral("PM");
    FormatSettings prefixed;
    prefixed.markPosition = QStringLiteral("1");
    FormatSettings dotted = twentyFourHour(true);
    dotted.timeSeparator = QStringLiteral(".");

    QTest::newRow("24-hour, no zero, evening") << twentyFourHour(false) << at(19, 5, 9) << "19:05:09";
    QTest::newRow("24-hour, no zero, morning") << twentyFourHour(false) << at(7, 5, 9) << "7:05:09";
    QTest::newRow("24-hour, zero, morning") << twentyFourHour(true) << at(7, 5, 9) << "07:05:09";
    // Milliseconds are cut off, not rounded: 9.999 s stays at 09.
    QTest::newRow("milliseconds never shown") << twentyFourHour(true) << at(7, 5, 9, 999) << "07:05:09";
    QTest::newRow("12-hour, PM after") << twelve << at(19, 5, 9) << "7:05:09 PM";
    // Hour 0 is shown as 12 am and hour 12 as 12 pm; there is no hour 0 on the 12-hour clock.
    QTest::newRow("12-hour midnight") << FormatSettings() << at(0, 0, 0) << "12:00:00 am";
    QTest::newRow("12-hour noon") << FormatSettings() << at(12, 0, 0) << "12:00:00 pm";
    QTest::newRow("12-hour 11:59:59") << FormatSettings() << at(11, 59, 59) << "11:59:59 am";
    QTest::newRow("12-hour, designator first") << prefixed << at(13, 0, 1) << "pm 1:00:01";
    QTest::newRow("noon, 24-hour without zero") << twentyFourHour(false) << at(12, 0, 0) << "12:00:00";
    QTest::newRow("noon, 24-hour with zero") << twentyFourHour(true) << at(12, 0, 0) << "12:00:00";
    QTest::newRow("9 o'clock without zero") << twentyFourHour(false) << at(9, 0, 0) << "9:00:00";
    QTest::newRow("other time separator") << dotted << at(7, 5, 9) << "07.05.09";
}

void tst_ClockTexts::clockText()
{
    QFETCH(FormatSettings, settings);
    QFETCH(QDateTime, moment);
    QTEST(ClockTexts::clockText(settings, moment), "text");
}

void tst_ClockTexts::dateText_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("text");

    const QDate march8(2000, 3, 8);
    QTest::newRow("default m/d/yy") << "m/d/yy" << "/" << march8 << "3/8/00";
    // M means the month in either case. The dots are plain characters, so the separator "/"
    // doesn't replace them.
    QTest::newRow("upper-case letters") << "dd.MM.yyyy" << "/" << march8 << "08.03.2000";
    // A slash in the pattern is a placeholder for the separator, here a dash.
    QTest::newRow("slash takes the separator") << "dd/mm/yyyy" << "-" << march8 << "08-03-2000";
    QTest::newRow("two-digit month and day") << "yyyy/mm/dd" << "." << QDate(2026, 12, 15) << "2026.12.15";
    // Quotes don't protect text as they do in Qt's own date formats; they are printed like other
    // characters.
    QTest::newRow("other characters are themselves") << "d 'x' m" << "/" << march8 << "8 'x' 3";
}

void tst_ClockTexts::dateText()
{
    QFETCH(QString, pattern);
    QFETCH(QString, separator);
    QFETCH(QDate, date);
    FormatSettings s;
    s.shortDatePattern = pattern;
    s.dateSeparator = separator;
    // The time of day is there to show that it doesn't get into the date text.
    QTEST(ClockTexts::dateText(s, QDateTime(date, QTime(16, 9, 55))), "text");
}

void tst_ClockTexts::weekday_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("name");

    // Counting starts at Sunday = 1 and ends at Saturday = 7, unlike QDate::dayOfWeek(), where
    // Monday is 1. The rows cover all seven days.
    QTest::newRow("day 0 is a Saturday") << QDate(1899, 12, 30) << 7 << "Суббота";
    QTest::newRow("Sunday") << QDate(2026, 12, 13) << 1 << "Воскресенье";
    QTest::newRow("Monday") << QDate(2026, 12, 14) << 2 << "Понедельник";
    QTest::newRow("Tuesday") << QDate(2026, 12, 15) << 3 << "Вторник";
    QTest::newRow("Wednesday") << QDate(2000, 3, 8) << 4 << "Среда";
    QTest::newRow("Thursday") << QDate(2026, 12, 17) << 5 << "Четверг";
    QTest::newRow("Friday") << QDate(2026, 12, 18) << 6 << "Пятница";
}

void tst_ClockTexts::weekday()
{
    QFETCH(QDate, date);
    QTEST(ClockTexts::weekdayNumber(date), "number");
    QTEST(ClockTexts::weekdayName(date), "name");
}

void tst_ClockTexts::dayCount_data()
{
    QTest::addColumn<double>("days");
    QTest::addColumn<QDateTime>("moment");

    // The count starts at midnight on 30 December 1899; whole days are the integer part and the
    // time of day is the fraction.
    QTest::newRow("day 0") << 0.0 << QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    // 0.6735568287 of 86400 s is about 58195.31 s, or 16:09:55.310. The product falls a hair short
    // of 310 ms, so the result has to be rounded to the millisecond; cutting it off would give
    // 309.
    QTest::newRow("calendar's stored date")
            << 36593.6735568287 << QDateTime(QDate(2000, 3, 8), QTime(16, 9, 55, 310));
    // Two days after day 0 is 1 January 1900, and the half adds 12 hours.
    QTest::newRow("noon") << 2.5 << QDateTime(QDate(1900, 1, 1), QTime(12, 0));
}

void tst_ClockTexts::dayCount()
{
    QFETCH(double, days);
    QFETCH(QDateTime, moment);
    QCOMPARE(ClockTexts::fromDayCount(days), moment);
}

// Runs without an application object, since these functions just compute values and need no event
// loop.
QTEST_APPLESS_MAIN(tst_ClockTexts)
#include "tst_clocktexts.moc"
