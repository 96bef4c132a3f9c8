/*
 * Checks how a C library locale's time and date formats become FormatSettings, and how those
 * settings then look as clock and date text. mapping() feeds hand-written LangInfo values to
 * fromLangInfo(), while the locale tests go from a locale name through langInfo() and
 * fromLangInfo() to ClockTexts. wholeCorpus() has no table of texts: clockFormat() and
 * dateFormat() work out from the same LangInfo which strftime format should be shown, and
 * cFormat() lets the C library write it. userLocaleFollowsEnvironment() changes LC_ALL for the
 * whole process and has to put it back.
 */
#include "ClockTexts.h"
#include "LocaleSource.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <langinfo.h>
#include <locale.h>
#include <time.h>

Q_DECLARE_METATYPE(FormatSettings)
Q_DECLARE_METATYPE(LocaleSource::LangInfo)

char *toString(const FormatSettings &s)
{
    // Qt Test finds this overload through the argument's type, so a failed comparison prints the
    // eight strings side by side. QTest::toString allocates the result and the test library frees
    // it.
    return QTest::toString(QStringList{s.timeSeparator, s.timeAMString, s.timePMString, s.leadingZero,
                                       s.hourClock, s.markPosition, s.dateSeparator, s.shortDatePattern}
                                   .join(u'|'));
}

using LocaleSource::LangInfo;
using namespace Qt::StringLiterals;

class tst_LocaleSource : public QObject
{
    Q_OBJECT

private slots:
    void mapping_data();
    void mapping();
    void installedLocales_data();
    void installedLocales();
    void namedLocales_data();
    void namedLocales();
    void wholeCorpus();
    void userLocaleFollowsEnvironment();
};

void tst_LocaleSource::mapping_data()
{
    QTest::addColumn<LangInfo>("info");
    QTest::addColumn<FormatSettings>("expected");

    // The expected values set only what differs from a default FormatSettings. An hourClock of 1
    // means 24 hours; rows with a slash date leave dateSeparator alone.
    FormatSettings h24;
    h24.hourClock = QStringLiteral("1");
    h24.leadingZero = QStringLiteral("1");
    h24.shortDatePattern = QStringLiteral("dd.mm.yyyy");
    h24.dateSeparator = QStringLiteral(".");
    QTest::newRow("%T, dotted date") << LangInfo{"%T", "", "%d.%m.%Y", "", ""} << h24;

    FormatSettings r12;
    r12.leadingZero = QStringLiteral("1");
    r12.timeAMString = QStringLiteral("AM");
    r12.timePMString = QStringLiteral("PM");
    r12.shortDatePattern = QStringLiteral("mm/dd/yyyy");
    QTest::newRow("%r is the 12-hour format")
            << LangInfo{"%r", "%I:%M:%S %p", "%m/%d/%Y", "AM", "PM"} << r12;

    // %k and %e pad with a space, %-H and %-d not at all, so these rows expect leadingZero to keep
    // its default.
    FormatSettings noZero;
    noZero.hourClock = QStringLiteral("1");
    noZero.shortDatePattern = QStringLiteral("d.mm.yyyy");
    noZero.dateSeparator = QStringLiteral(".");
    QTest::newRow("%k and %e: no leading zero") << LangInfo{"%k:%M:%S", "", "%e.%m.%Y", "", ""} << noZero;
    QTest::newRow("%-H: no leading zero") << LangInfo{"%-H:%M:%S", "", "%-d.%m.%Y", "", ""} << noZero;

    FormatSettings dots = h24;
    dots.timeSeparator = QStringLiteral(".");
    QTest::newRow("separator between hour and minute") << LangInfo{"%H.%M.%S", "", "%d.%m.%Y", "", ""} << dots;

    FormatSettings prefixed;
    prefixed.markPosition = QStringLiteral("1");
    prefixed.shortDatePattern = QStringLiteral("yyyy-mm-dd");
    prefixed.dateSeparator = QStringLiteral("-");
    QTest::newRow("designator before the hour, %F date") << LangInfo{"%p %l:%M:%S", "", "%F", "", ""} << prefixed;

    FormatSettings composite;
    composite.hourClock = QStringLiteral("1");
    composite.leadingZero = QStringLiteral("1");
    composite.shortDatePattern = QStringLiteral("mm/dd/yy");
    QTest::newRow("%R and %D") << LangInfo{"%R", "", "%D", "", ""} << composite;

    QTest::newRow("nothing given: defaults") << LangInfo{"", "", "", "", ""} << FormatSettings();
}

void tst_LocaleSource::mapping()
{
    QFETCH(LangInfo, info);
    QTEST(LocaleSource::fromLangInfo(info), "expected");
}

void tst_LocaleSource::installedLocales_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("clock");
    QTest::addColumn<QString>("date");

    QTest::newRow("ru_RU") << QByteArray("ru_RU.UTF-8") << "07:05:09" << "08.03.2000";
    QTest::newRow("de_DE") << QByteArray("de_DE.UTF-8") << "07:05:09" << "08.03.2000";
    QTest::newRow("en_US") << QByteArray("en_US.UTF-8") << "07:05:09 AM" << "03/08/2000";
    QTest::newRow("C") << QByteArray("C") << "07:05:09" << "03/08/00";
}

void tst_LocaleSource::installedLocales()
{
    QFETCH(QByteArray, locale);
    LangInfo info;
    QVERIFY2(LocaleSource::langInfo(locale, &info), locale.constData());
    const FormatSettings settings = LocaleSource::fromLangInfo(info);
    // Hour, minute, second, day and month are single digits, so a lost leading zero shows; day 8
    // and month 3 give away a swapped order.
    const QDateTime moment(QDate(2000, 3, 8), QTime(7, 5, 9));
    QTEST(ClockTexts::clockText(settings, moment), "clock");
    QTEST(ClockTexts::dateText(settings, moment), "date");
}

namespace {

QDateTime at(int hour, int minute, int second, QDate date = QDate(2000, 3, 8))
{
    return QDateTime(date, QTime(hour, minute, second));
}

// What the C library itself writes for a format in a locale.
QString cFormat(locale_t locale, const QString &format, const QDateTime &moment)
{
    // tm counts years from 1900, months and days of the year from 0, and weekdays from Sunday as
    // 0. Qt numbers Monday 1 to Sunday 7, so % 7 turns Sunday into 0. 8 March 2000, a Wednesday,
    // gives year 100, month 2, weekday 3 and day of the year 67.
    tm broken = {};
    broken.tm_year = moment.date().year() - 1900;
    broken.tm_mon = moment.date().month() - 1;
    broken.tm_mday = moment.date().day();
    broken.tm_wday = moment.date().dayOfWeek() % 7;
    broken.tm_yday = moment.date().dayOfYear() - 1;
    broken.tm_hour = moment.time().hour();
    broken.tm_min = moment.time().minute();
    broken.tm_sec = moment.time().second();
    broken.tm_isdst = -1;
    char out[256];
    const size_t length = strftime_l(out, sizeof out, format.toUtf8().constData(), &broken, locale);
    return QString::fromUtf8(out, qsizetype(length));
}

QString expandedTime(const LangInfo &info)
{
    QString format = info.timeFormat;
    // The shorthands are written out so that clockFormat() finds the single fields; a locale with
    // %r but no 12-hour format gets %I:%M:%S %p.
    format.replace(u"%T"_s, u"%H:%M:%S"_s).replace(u"%R"_s, u"%H:%M"_s);
    return format.replace(u"%r"_s, info.timeFormatAmPm.isEmpty() ? u"%I:%M:%S %p"_s : info.timeFormatAmPm);
}

QString expandedDate(const LangInfo &info)
{
    QString format = info.dateFormat;
    return format.replace(u"%D"_s, u"%m/%d/%y"_s).replace(u"%F"_s, u"%Y-%m-%d"_s);
}

// An hour padded with a space would make an alarm time begin with a space; the
// clock drops the pad, so the C library is asked for the unpadded hour and day.
QString withoutSpacePad(QString format)
{
    // The first branch catches %k, %l and %e, which pad with a space by themselves, the second an
    // explicit _ flag: %e becomes %-e and %_H becomes %-H. The group that took no part is empty in
    // the replacement.
    static const QRegularExpression padded(u"%_?([kle])|%_([A-Za-z])"_s);
    return format.replace(padded, u"%-\\1\\2"_s);
}

// A strftime format for the text wanted, and whether it is the locale's own or a plain substitute.
// The flag has no say in right or wrong, only in the counts of the summary.
struct Expectation
{
    QString format;
    bool asInLocale = false;
};

// The locale's own time format where it is hours, minutes and seconds with one
// separator (and a mark set off by a space); otherwise the plain clock with ':'.
Expectation clockFormat(const LangInfo &info)
{
    const QString format = expandedTime(info);
    // The \2 demands the same separator twice, and it may hold no letter or digit: %H.%M.%S fits,
    // %H시 %M분 %S초 does not and gets the plain clock.
    static const QRegularExpression exact(u"^(%p )?%[-_]?[HIkl]([^%\\p{L}\\p{N}]+)%M\\2%S( %p)?$"_s);
    const QRegularExpressionMatch whole = exact.match(format);
    if (whole.hasMatch() && !(whole.hasCaptured(1) && whole.hasCaptured(3)))
        return {withoutSpacePad(format), true};

    static const QRegularExpression hourField(u"%([-_0^#]?)[EO]?([HIkl])"_s);
    const QRegularExpressionMatch hour = hourField.match(format);
    if (!hour.hasMatch())
        return {u"%-I:%M:%S %p"_s, false};
    const bool twelve = hour.captured(2) == u"I" || hour.captured(2) == u"l";
    const bool zero = (hour.captured(2) == u"H" || hour.captured(2) == u"I") && hour.captured(1) != u"-"
            && hour.captured(1) != u"_";
    // This is -1 without a mark; a 12-hour clock then still gets %p at the end, as morning and
    // evening would look alike without it.
    const qsizetype mark = format.indexOf(u"%p");
    const bool markFirst = twelve && mark >= 0 && mark < hour.capturedStart();
    const QString clock = (zero ? u"%"_s : u"%-"_s) + (twelve ? u"I"_s : u"H"_s) + u":%M:%S"_s;
    if (!twelve)
        return {clock, false};
    return {markFirst ? u"%p "_s + clock : clock + u" %p"_s, false};
}

// The locale's own date where it has only day, month and year numbers (a weekday
// name dropped with its joining spaces and commas); otherwise those three as numbers
// in the locale's order, joined by the punctuation after the first, or '/'.
Expectation dateFormat(const LangInfo &info)
{
    QString format = expandedDate(info);
    // A leading weekday takes the spaces and commas after it, a later one those before it: "%a,
    // %d.%m.%Y" and "%d.%m.%Y, %a" both become %d.%m.%Y.
    static const QRegularExpression weekday(u"^%[aA][ ,]*|[ ,]*%[aA]"_s);
    format.remove(weekday);
    // The text between the fields may be anything, but the fields must be plain numbers: %Y年%m月%d日
    // fits, while %b or an E modifier leads to the fallback.
    static const QRegularExpression numeric(u"^([^%]*%[-_]?[demyY])+[^%]*$"_s);
    if (numeric.match(format).hasMatch())
        return {withoutSpacePad(format), true};

    static const QRegularExpression field(u"%([-_]?)([EO]?)([deymYbBh])"_s);
    QString day;
    QString out;
    QString joint;
    QString seen;
    qsizetype end = -1;
    // Only the first field of each kind counts. In out, \x01 holds the place of the joint, which
    // is known only at the second field, and \x02 that of a month name, which becomes a number
    // padded like the day, and the day may come later.
    for (const QRegularExpressionMatch &m : field.globalMatch(format)) {
        const QString letter = m.captured(3);
        QChar kind = letter.at(0);
        kind = QStringLiteral("de").contains(kind) ? u'd' : QStringLiteral("mbBh").contains(kind) ? u'm' : u'y';
        if (seen.contains(kind))
            continue;
        // Exactly one kind seen means that this is the second: the joint is the trimmed text
        // between the two.
        if (seen.size() == 1)
            joint = format.mid(end, m.capturedStart() - end).trimmed();
        seen += kind;
        end = m.capturedEnd();
        const bool noZero = m.captured(1) == u"-" || letter == u"e";
        if (kind == u'd')
            day = noZero ? u"%-d"_s : u"%d"_s;
        // An era year, %Ey, is wanted as the full %Y; only a %y without the E keeps two digits.
        if (kind == u'd')
            out += u'\x01' + day;
        else if (kind == u'y')
            out += u'\x01' + (letter == u"y" && m.captured(2) != u"E" ? u"%y"_s : u"%Y"_s);
        else
            out += u'\x01' + (QStringLiteral("bBh").contains(letter) ? u"\x02"_s : noZero ? u"%-m"_s : u"%m"_s);
    }
    static const QRegularExpression notPunctuation(u"[\\p{L}\\p{N}\\s,]"_s);
    if (joint.isEmpty() || joint.contains(notPunctuation))
        joint = u"/"_s;
    // For "%e. %b %Y" the day is %-d and the joint a dot, so the month name becomes %-m and the
    // result %-d.%-m.%Y, or 8.3.2000. With "%e %b %Y" the joint trims to nothing and the slash
    // steps in: 8/3/2000.
    out.replace(u"\x02"_s, day == u"%-d" ? u"%-m"_s : u"%m"_s);
    out.remove(0, 1);
    return {out.replace(u'\x01', joint), false};
}

QString defaultMarks(QString format, const LangInfo &info, const QDateTime &moment)
{
    // strftime writes nothing for %p where the locale has no marks, so am or pm is put in as plain
    // text: hour 0 is am, hour 12 pm.
    if (info.am.isEmpty())
        format.replace(u"%p"_s, moment.time().hour() < 12 ? u"am"_s : u"pm"_s);
    return format;
}

}

// The evening time tells a 12-hour clock from a 24-hour one, 11:59:59 against 23:59:59, and the
// date shows order and padding: 8/3/2000, 08/03/2000 or 2000/03/08.
void tst_LocaleSource::namedLocales_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("morning");
    QTest::addColumn<QString>("night");
    QTest::addColumn<QString>("date");

    // 07:05:09 and 23:59:59 on 8 March 2000
    QTest::newRow("ja_JP: own text between fields") << QByteArray("ja_JP.UTF-8") << "07:05:09" << "23:59:59" << "2000年03月08日";
    QTest::newRow("ko_KR: own text between fields") << QByteArray("ko_KR.UTF-8") << "07:05:09" << "23:59:59" << "2000년 03월 08일";
    QTest::newRow("zh_CN: own text between fields") << QByteArray("zh_CN.UTF-8") << "07:05:09" << "23:59:59" << "2000年03月08日";
    QTest::newRow("zh_HK: mark first, weekday dropped") << QByteArray("zh_HK.UTF-8") << "上午 07:05:09" << "下午 11:59:59" << "2000年03月08日";
    QTest::newRow("ar_EG: time zone, month name") << QByteArray("ar_EG.UTF-8") << "07:05:09 ص" << "11:59:59 م" << "08/03/2000";
    QTest::newRow("ar_SA: %k, weekday and month names") << QByteArray("ar_SA.UTF-8") << "7:05:09" << "23:59:59" << "8/3/2000";
    QTest::newRow("is_IS: month name after a dot") << QByteArray("is_IS.UTF-8") << "07:05:09" << "23:59:59" << "8.3.2000";
    QTest::newRow("nb_NO: no seconds, zone offset") << QByteArray("nb_NO.UTF-8") << "07:05:09" << "23:59:59" << "08.03.2000";
    QTest::newRow("en_PH: time zone, names") << QByteArray("en_PH.UTF-8") << "07:05:09 AM" << "11:59:59 PM" << "08/03/2000";
    QTest::newRow("en_US") << QByteArray("en_US.UTF-8") << "07:05:09 AM" << "11:59:59 PM" << "03/08/2000";
    QTest::newRow("ru_RU") << QByteArray("ru_RU.UTF-8") << "07:05:09" << "23:59:59" << "08.03.2000";
    QTest::newRow("de_DE") << QByteArray("de_DE.UTF-8") << "07:05:09" << "23:59:59" << "08.03.2000";
    QTest::newRow("bg_BG: %k and %e") << QByteArray("bg_BG.UTF-8") << "7:05:09" << "23:59:59" << "8.03.2000";
    QTest::newRow("fi_FI: dotted clock") << QByteArray("fi_FI.UTF-8") << "07.05.09" << "23.59.59" << "08.03.2000";
    QTest::newRow("eu_ES: words around the fields") << QByteArray("eu_ES.UTF-8") << "07:05:09" << "23:59:59" << "2000/03/08";
    QTest::newRow("th_TH: era year") << QByteArray("th_TH.UTF-8") << "07:05:09" << "23:59:59" << "08/03/2000";
}

void tst_LocaleSource::namedLocales()
{
    QFETCH(QByteArray, locale);
    LangInfo info;
    QVERIFY2(LocaleSource::langInfo(locale, &info), locale.constData());
    const FormatSettings settings = LocaleSource::fromLangInfo(info);
    QTEST(ClockTexts::clockText(settings, at(7, 5, 9)), "morning");
    QTEST(ClockTexts::clockText(settings, at(23, 59, 59)), "night");
    QTEST(ClockTexts::dateText(settings, at(7, 5, 9)), "date");
}

void tst_LocaleSource::wholeCorpus()
{
    QProcess lister;
    lister.start(u"locale"_s, {u"-a"_s});
    QVERIFY(lister.waitForFinished());
    QStringList names;
    for (const QString &name : QString::fromLocal8Bit(lister.readAllStandardOutput()).split(u'\n')) {
        // cFormat() decodes the C library's output as UTF-8, so only the names of UTF-8 locales
        // are kept, in either spelling.
        if (name.endsWith(u".utf8", Qt::CaseInsensitive) || name.endsWith(u".UTF-8", Qt::CaseInsensitive))
            names.append(name);
    }
    if (names.size() < 100)
        QSKIP("locales-all is not installed");

    // Midnight and noon are the hours where a 12-hour clock shows 12, once am and once pm; the
    // last moment has a two-digit day and month.
    const QList<QDateTime> moments = {at(7, 5, 9), at(23, 59, 59), at(0, 0, 0), at(12, 0, 0),
                                      at(10, 30, 0, QDate(2026, 11, 23))};
    int clockAsInLocale = 0;
    int clockExactlyAsC = 0;
    int dateAsInLocale = 0;
    int dateExactlyAsC = 0;
    int clockRight = 0;
    int dateRight = 0;
    QStringList failures;
    for (const QString &name : std::as_const(names)) {
        LangInfo info;
        QVERIFY2(LocaleSource::langInfo(name.toLocal8Bit(), &info), qPrintable(name));
        const FormatSettings settings = LocaleSource::fromLangInfo(info);
        // Owned by this pass of the loop and freed near its end, so nothing in between may return
        // early.
        const locale_t locale = newlocale(LC_ALL_MASK, name.toLocal8Bit().constData(), locale_t(nullptr));
        QVERIFY(locale != locale_t(nullptr));
        const Expectation clock = clockFormat(info);
        const Expectation date = dateFormat(info);
        bool clockOk = true;
        bool dateOk = true;
        // Starts from the locale's own format and stays true only if the text equals it with
        // padding and weekday kept. For %k:%M:%S at 7:05:09 the C library writes a space first, so
        // that locale counts as its own format but not as character for character.
        bool clockAsC = clock.asInLocale;
        bool dateAsC = date.asInLocale;
        for (const QDateTime &moment : moments) {
            const QString clockText = ClockTexts::clockText(settings, moment);
            const QString dateText = ClockTexts::dateText(settings, moment);
            const QString wantedClock = cFormat(locale, defaultMarks(clock.format, info, moment), moment);
            const QString wantedDate = cFormat(locale, date.format, moment);
            clockOk = clockOk && clockText == wantedClock;
            dateOk = dateOk && dateText == wantedDate;
            if (clockText != wantedClock)
                failures.append(name + u": clock "_s + clockText + u" instead of "_s + wantedClock);
            if (dateText != wantedDate)
                failures.append(name + u": date "_s + dateText + u" instead of "_s + wantedDate);
            clockAsC = clockAsC && clockText == cFormat(locale, expandedTime(info), moment);
            dateAsC = dateAsC && dateText == cFormat(locale, expandedDate(info), moment);
        }
        freelocale(locale);
        clockRight += clockOk;
        dateRight += dateOk;
        clockAsInLocale += clock.asInLocale;
        dateAsInLocale += date.asInLocale;
        clockExactlyAsC += clockAsC;
        dateExactlyAsC += dateAsC;
    }
    const int checked = int(names.size());
    qInfo("%d UTF-8 locales checked; clock right in %d of %d (the locale's own format in %d, character "
          "for character the C library's in %d); date right in %d of %d (the locale's own format in %d, "
          "character for character the C library's in %d)",
          checked, clockRight, checked, clockAsInLocale, clockExactlyAsC, dateRight, checked,
          dateAsInLocale, dateExactlyAsC);
    // Mismatches are gathered rather than stopping at the first, so a run names them together
    // after the summary has been printed.
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
}

void tst_LocaleSource::userLocaleFollowsEnvironment()
{
    // A null value means that LC_ALL was not set, which differs from set but empty; the restoring
    // below keeps the two apart.
    const QByteArray saved = qgetenv("LC_ALL");
    qputenv("LC_ALL", "en_US.UTF-8");
    const FormatSettings american = LocaleSource::current();
    qputenv("LC_ALL", "ru_RU.UTF-8");
    const FormatSettings russian = LocaleSource::current();
    qputenv("LC_ALL", "xx_NOWHERE.UTF-8");
    const FormatSettings missing = LocaleSource::current();
    // Restored before the comparisons, because a failing QCOMPARE leaves the function at once.
    if (saved.isNull())
        qunsetenv("LC_ALL");
    else
        qputenv("LC_ALL", saved);

    QCOMPARE(american.hourClock, QStringLiteral("0"));
    QCOMPARE(russian.hourClock, QStringLiteral("1"));
    // An unknown locale name must end in the default settings, not in those of the locale asked
    // for before.
    QCOMPARE(missing, FormatSettings());
}

QTEST_APPLESS_MAIN(tst_LocaleSource)
#include "tst_localesource.moc"
