#include "ClockTexts.h"
#include "LocaleSource.h"

#include <QTest>

Q_DECLARE_METATYPE(FormatSettings)
Q_DECLARE_METATYPE(LocaleSource::LangInfo)

char *toString(const FormatSettings &s)
{
    return QTest::toString(QStringList{s.timeSeparator, s.timeAMString, s.timePMString, s.leadingZero,
                                       s.hourClock, s.markPosition, s.dateSeparator, s.shortDatePattern}
                                   .join(u'|'));
}

using LocaleSource::LangInfo;

class tst_LocaleSource : public QObject
{
    Q_OBJECT

private slots:
    void mapping_data();
    void mapping();
    void installedLocales_data();
    void installedLocales();
    void userLocaleFollowsEnvironment();
};

void tst_LocaleSource::mapping_data()
{
    QTest::addColumn<LangInfo>("info");
    QTest::addColumn<FormatSettings>("expected");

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
    const QDateTime moment(QDate(2000, 3, 8), QTime(7, 5, 9));
    QTEST(ClockTexts::clockText(settings, moment), "clock");
    QTEST(ClockTexts::dateText(settings, moment), "date");
}

void tst_LocaleSource::userLocaleFollowsEnvironment()
{
    const QByteArray saved = qgetenv("LC_ALL");
    qputenv("LC_ALL", "en_US.UTF-8");
    const FormatSettings american = LocaleSource::current();
    qputenv("LC_ALL", "ru_RU.UTF-8");
    const FormatSettings russian = LocaleSource::current();
    qputenv("LC_ALL", "xx_NOWHERE.UTF-8");
    const FormatSettings missing = LocaleSource::current();
    if (saved.isNull())
        qunsetenv("LC_ALL");
    else
        qputenv("LC_ALL", saved);

    QCOMPARE(american.hourClock, QStringLiteral("0"));
    QCOMPARE(russian.hourClock, QStringLiteral("1"));
    QCOMPARE(missing, FormatSettings());
}

QTEST_APPLESS_MAIN(tst_LocaleSource)
#include "tst_localesource.moc"
