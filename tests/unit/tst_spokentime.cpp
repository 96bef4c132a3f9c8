/*
 * Checks the Russian wording of a clock time, and the moment a callback runs after that wording
 * has been spoken. The wording is table-driven: each row pairs a QTime with the exact sentence
 * expected. The callback check is one long sequence on a single object, with a counter that
 * carries over from step to step, so the steps depend on their order.
 */
#include "FakeSpeaker.h"
#include "Soon.h"
#include "SpokenTime.h"

#include <QTest>
#include <QTime>

class tst_SpokenTime : public QObject
{
    Q_OBJECT

private slots:
    void words_data();
    void words();
    void soundFollowsTheSpeech();
};

void tst_SpokenTime::words_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("many hours, many minutes") << QTime(7, 30) << "Семь часов тридцать минут";
    QTest::newRow("on the hour") << QTime(7, 0) << "Семь часов ровно";
    QTest::newRow("midnight") << QTime(0, 0) << "Ноль часов ровно";
    QTest::newRow("zero hours, one minute") << QTime(0, 1) << "Ноль часов одна минута";
    QTest::newRow("one hour, two minutes") << QTime(1, 2) << "Один час две минуты";
    QTest::newRow("few hours, few minutes") << QTime(3, 4) << "Три часа четыре минуты";
    QTest::newRow("teens are many") << QTime(11, 12) << "Одиннадцать часов двенадцать минут";
    QTest::newRow("fourteen minutes") << QTime(14, 14) << "Четырнадцать часов четырнадцать минут";
    // The last word of the number picks the noun's form: 21 ends in one and takes the singular,
    // while 11 and 12 above do not.
    QTest::newRow("twenty-one: one") << QTime(21, 21) << "Двадцать один час двадцать одна минута";
    QTest::newRow("twenty-two: few") << QTime(22, 42) << "Двадцать два часа сорок две минуты";
    QTest::newRow("twenty-three, fifty-nine") << QTime(23, 59) << "Двадцать три часа пятьдесят девять минут";
    QTest::newRow("round tens") << QTime(20, 50) << "Двадцать часов пятьдесят минут";
    QTest::newRow("five, fifteen") << QTime(5, 15) << "Пять часов пятнадцать минут";
    // The 59 seconds are dropped, not rounded up to six minutes.
    QTest::newRow("seconds are not said") << QTime(8, 5, 59) << "Восемь часов пять минут";
}

void tst_SpokenTime::words()
{
    QFETCH(QTime, time);
    QFETCH(QString, spoken);
    QCOMPARE(SpokenTime::words(time), spoken);
}

// What follows the speech comes once: at its end, at the bound if it never
// ends, at once without a voice; never after a stop.
void tst_SpokenTime::soundFollowsTheSpeech()
{
    SpokenTime spoken;
    int sounds = 0;
    const auto sound = [&sounds] { ++sounds; };

    // No speaker is set yet, so the callback must have run before say() returns.
    spoken.say(QStringLiteral("Семь часов ровно"), sound);
    QCOMPARE(sounds, 1);

    auto *speaker = new FakeSpeaker(&spoken);
    spoken.setSpeaker(speaker);
    spoken.say(QStringLiteral("Семь часов ровно"), sound);
    QCOMPARE(speaker->said, QStringList{QStringLiteral("Семь часов ровно")});
    QCOMPARE(sounds, 1);
    speaker->end();
    QCOMPARE(sounds, 2);
    // The first end used up the waiting callback, so a second end finds nothing to run.
    speaker->end();
    QCOMPARE(sounds, 2);

    spoken.setBound(20);
    spoken.say(QStringLiteral("Восемь часов ровно"), sound);
    SOON_COMPARE(sounds, 3);
    QTest::qWait(100);
    QCOMPARE(sounds, 3);

    // The bound of 20 still holds here, so the wait below covers a late bound as well as the late
    // end.
    spoken.say(QStringLiteral("Девять часов ровно"), sound);
    // Only the difference counts, as earlier steps may have stopped the speaker too.
    const int stops = speaker->stops;
    spoken.stop();
    QCOMPARE(speaker->stops, stops + 1);
    speaker->end();
    QTest::qWait(100);
    QCOMPARE(sounds, 3);

    // A second ring during the first one's speech starts the first's sound.
    spoken.say(QStringLiteral("Десять часов ровно"), sound);
    spoken.say(QStringLiteral("Десять часов ровно. Второй"), sound);
    QCOMPARE(sounds, 4);
    // Only the second ring's sound is still waiting, which brings 4 to 5.
    speaker->end();
    QCOMPARE(sounds, 5);
}

QTEST_MAIN(tst_SpokenTime)
#include "tst_spokentime.moc"
