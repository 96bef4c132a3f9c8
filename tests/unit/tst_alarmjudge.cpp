/*
 * Checks in Europe/Berlin time which alarm decisions come out as a clock moves, and how alarm
 * texts are read, corrected and forecast. Each *_data() function fills a table, and the test of
 * the same name fetches one row at a time. The rule and weekday tables both run through judged(),
 * which plays a list of steps against one judge and returns its decisions as text lines, so a row
 * compares a whole history at once. The remaining tests call the static helpers directly, or build
 * a judge by hand for the moment of a program start. Dates are fixed in 2026, so weekdays and
 * clock changes are known.
 */
#include "AlarmJudge.h"
#include "ClockTextTimes.h"
#include "ClockTexts.h"
#include "ManualClock.h"
#include "RingForecast.h"

#include <QTest>

#include <ctime>
#include <optional>

// One step of a row: move the clock, optionally retype slot 1's time, set
// the ring it skips or the moment it is snoozed to (an invalid one undoes
// either), then check.
struct Step
{
    // Seconds to move the clock before the check. Zero checks the same second twice, and a
    // negative value sets the clock back.
    qint64 advanceSecs = 0;
    // A null string keeps the present text, so a step that only moves the clock can leave this as
    // {}.
    QString slot1Time;
    // Three states: no value leaves the slot as it is, a valid moment sets the skip, an invalid
    // QDateTime clears it. The snooze below works the same way.
    std::optional<QDateTime> slot1Skip;
    std::optional<QDateTime> slot1Snooze;
};
// Qt Test keeps table cells as metatype values, so the types used in addColumn and QFETCH have to
// be known to the metatype system.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(FormatSettings)

class tst_AlarmJudge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rules_data();
    void rules();
    void days_data();
    void days();
    void nextTickedDay_data();
    void nextTickedDay();
    void timesOfDay_data();
    void timesOfDay();
    void nextAlarmSecond_data();
    void nextAlarmSecond();
    void forecast_data();
    void forecast();
    void suggestion_data();
    void suggestion();
    void snoozeFromBeforeARestart_data();
    void snoozeFromBeforeARestart();

private:
    // The base format of most rows. A row that needs another separator changes its own copy.
    static FormatSettings twentyFourHour();
    static QStringList judged(const QString &slot1, const QString &slot2, quint8 days, const QDateTime &start,
                              const QList<Step> &steps);
};

// Runs once before the tests. The tables are written in Berlin wall time and depend on its clock
// changes, so the result must not follow the zone of the machine.
void tst_AlarmJudge::initTestCase()
{
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library read TZ again; without it a zone that was already loaded could stay in
    // force.
    tzset();
}

// Sets just the two fields that differ from the 12-hour default without a leading zero, so 07:30
// is shown as "07:30:00" and "7:30:00" never matches.
FormatSettings tst_AlarmJudge::twentyFourHour()
{
    FormatSettings format;
    format.leadingZero = QStringLiteral("1");
    format.hourClock = QStringLiteral("1");
    return format;
}

// Local time, which is Berlin after initTestCase(). It can't say which pass of the repeated autumn
// hour is meant, so rows near a clock change mostly use fromUtc().
static QDateTime berlin(int month, int day, const QTime &time)
{
    return QDateTime(QDate(2026, month, day), time);
}

// Names an instant without ambiguity: 00:30 UTC on 25 October is the first 02:30 (CEST), and 01:30
// UTC is the second (CET).
static QDateTime fromUtc(int month, int day, const QTime &time)
{
    return QDateTime(QDate(2026, month, day), time, Qt::UTC).toLocalTime();
}

// A decision line reads "#check slot timing time+offset late seconds", followed by the notice if
// there is one. Check 0 comes before the first step, so "#1" is the check after step 1.
void tst_AlarmJudge::rules_data()
{
    QTest::addColumn<QString>("slot1");
    QTest::addColumn<QString>("slot2");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QStringList>("decisions");

    const QString alarm = QStringLiteral("07:30:00");
    // An empty text makes judged() switch the slot off.
    const QString off;
    // One second before the alarm, so a gap of n seconds is judged n - 1 seconds late.
    const QDateTime before = berlin(12, 15, QTime(7, 29, 59));
    const auto gap = [](qint64 secs) { return QList<Step>{{secs, {}}}; };

    QTest::newRow("tick on the second") << alarm << off << before << gap(1)
            << QStringList{"#1 slot 1 OnTime 07:30:00+1 late 0"};
    // A new judge has no earlier second to count from, so 07:30:00, a minute back, is neither rung
    // nor reported.
    QTest::newRow("first check judges only its own second") << alarm << off << berlin(12, 15, QTime(7, 31, 0))
            << gap(0) << QStringList{};
    QTest::newRow("gap of 2 s") << alarm << off << before << gap(2)
            << QStringList{"#1 slot 1 OnTime 07:30:00+1 late 1"};
    // 58 s late still counts as on time and carries no notice; the next row, at 60 s, is already
    // Late. A change to that border has to stay between the two.
    QTest::newRow("gap of 59 s") << alarm << off << before << gap(59)
            << QStringList{"#1 slot 1 OnTime 07:30:00+1 late 58"};
    QTest::newRow("gap of 61 s") << alarm << off << before << gap(61)
            << QStringList{"#1 slot 1 Late 07:30:00+1 late 60 | Будильник 1 (07:30:00) опоздал на 1 мин"};
    // 540 - 1 = 539 s, and the notice says 8 minutes: whole minutes are counted and the remainder
    // is dropped.
    QTest::newRow("gap of 9 min") << alarm << off << before << gap(9 * 60)
            << QStringList{"#1 slot 1 Late 07:30:00+1 late 539 | Будильник 1 (07:30:00) опоздал на 8 мин"};
    // 600 s is the last lateness that rings. The next row is one second longer, 601 s, and turns
    // into Missed.
    QTest::newRow("exactly 10 min late still rings") << alarm << off << before << gap(601)
            << QStringList{"#1 slot 1 Late 07:30:00+1 late 600 | Будильник 1 (07:30:00) опоздал на 10 мин"};
    QTest::newRow("a second later it is missed") << alarm << off << before << gap(602)
            << QStringList{"#1 slot 1 Missed 07:30:00+1 late 601 | Пропущен будильник 1: 07:30:00"};
    QTest::newRow("gap of 11 min") << alarm << off << before << gap(11 * 60)
            << QStringList{"#1 slot 1 Missed 07:30:00+1 late 659 | Пропущен будильник 1: 07:30:00"};
    // The check falls at 09:00:00. 07:30:00 is 5400 s back and missed, 08:55:00 is 300 s back and
    // still rings. Each slot is judged by its own lateness, in slot order.
    QTest::newRow("gap of 8 h: one missed notice, the other slot late")
            << alarm << "08:55:00" << berlin(12, 15, QTime(1, 0, 0)) << gap(8 * 3600)
            << QStringList{"#1 slot 1 Missed 07:30:00+1 late 5400 | Пропущен будильник 1: 07:30:00",
                           "#1 slot 2 Late 08:55:00+1 late 300 | Будильник 2 (08:55:00) опоздал на 5 мин"};
    // The clock lands on 13:29:59 the next day. Two occurrences were passed, but one line is
    // expected, for the later: 5 h 59 min 59 s is 21599 s.
    QTest::newRow("gap of 30 h finds the latest occurrence") << alarm << off << before << gap(30 * 3600)
            << QStringList{"#1 slot 1 Missed 07:30:00+1 late 21599 | Пропущен будильник 1: 07:30:00"};
    // The later checks still lie after the missed 07:30:00, so the judge has to start each one
    // where the last ended, or the notice would repeat.
    QTest::newRow("missed once, not again on the next checks") << alarm << off << before
            << QList<Step>{{3600, {}}, {1, {}}, {1, {}}}
            << QStringList{"#1 slot 1 Missed 07:30:00+1 late 3599 | Пропущен будильник 1: 07:30:00"};
    QTest::newRow("two checks in one second go off once") << alarm << off << before
            << QList<Step>{{1, {}}, {0, {}}} << QStringList{"#1 slot 1 OnTime 07:30:00+1 late 0"};
    // The checks fall at 07:30:00, 08:00:00, 07:00:00, 07:30:00 and 07:30:01. The alarm second
    // comes round a second time on the same day and must stay silent.
    QTest::newRow("clock set back an hour") << alarm << off << before
            << QList<Step>{{1, {}}, {1800, {}}, {-3600, {}}, {1800, {}}, {1, {}}}
            << QStringList{"#1 slot 1 OnTime 07:30:00+1 late 0"};
    // The same with a small correction, as a time sync may make: 07:30:00, 07:30:05, 07:29:55,
    // then 07:30:00 again without a ring.
    QTest::newRow("clock set back 10 s") << alarm << off << before
            << QList<Step>{{1, {}}, {5, {}}, {-10, {}}, {5, {}}}
            << QStringList{"#1 slot 1 OnTime 07:30:00+1 late 0"};
    // Silence after a ring must not outlast the occurrence: exactly 86400 s later the same text is
    // due again.
    QTest::newRow("next day rings again") << alarm << off << before << QList<Step>{{1, {}}, {86400, {}}}
            << QStringList{"#1 slot 1 OnTime 07:30:00+1 late 0", "#2 slot 1 OnTime 07:30:00+1 late 0"};
    // Retyping lifts the once-only rule. At 07:30:01 the text becomes 07:30:05 and rings at check
    // 3; step 4 goes back to 07:29:59 and restores 07:30:00, which rings again at check 5 although
    // it rang at check 1.
    QTest::newRow("text changed after an alarm allows a new one at once") << alarm << off << before
            << QList<Step>{{1, {}}, {1, "07:30:05"}, {4, {}}, {-6, alarm}, {1, {}}}
            << QStringList{"#1 slot 1 OnTime 07:30:00+1 late 0", "#3 slot 1 OnTime 07:30:05+1 late 0",
                           "#5 slot 1 OnTime 07:30:00+1 late 0"};
    QTest::newRow("two slots at one second") << alarm << alarm << before << gap(1)
            << QStringList{"#1 slot 1 OnTime 07:30:00+1 late 0", "#1 slot 2 OnTime 07:30:00+1 late 0"};
    // The format wants a leading zero, so this text equals no reading of the clock. The hour
    // passes with neither a ring nor a missed notice.
    QTest::newRow("a time the clock never shows") << "7:30:00" << off << before << gap(3600)
            << QStringList{};
    const QDateTime morning = berlin(12, 15, QTime(7, 30));
    // A skip names one moment, not the slot. It is set at 07:29:59, silences 07:30:00 at check 2,
    // and leaves the ring a day later alone although the field still holds the old moment.
    QTest::newRow("skipped: silent, the next day rings") << alarm << off << before
            << QList<Step>{{0, {}, morning}, {1, {}}, {86400, {}}}
            << QStringList{"#3 slot 1 OnTime 07:30:00+1 late 0"};
    // The invalid QDateTime clears the skip while the alarm is still one second ahead, so check 3
    // rings as usual.
    QTest::newRow("skip undone before its second: rings") << alarm << off << before
            << QList<Step>{{0, {}, morning}, {0, {}, QDateTime()}, {1, {}}}
            << QStringList{"#3 slot 1 OnTime 07:30:00+1 late 0"};
    // Without the skip this check, 3599 s late, would give a Missed line. The next row does the
    // same for a late ring, 299 s after its time.
    QTest::newRow("skipped and passed over: no missed notice") << alarm << off << before
            << QList<Step>{{0, {}, morning}, {3600, {}}} << QStringList{};
    QTest::newRow("skipped and late: silent too") << alarm << off << before
            << QList<Step>{{0, {}, morning}, {300, {}}} << QStringList{};
    const QDateTime snoozedTo = berlin(12, 15, QTime(7, 40));
    // Step 2 sets the snooze without moving the clock. Check 3 is at 07:39:59, check 4 rings at
    // 07:40:00, and check 5 stays silent although the snooze is still set in the slot.
    QTest::newRow("snoozed: rings again at its moment") << alarm << off << before
            << QList<Step>{{1, {}}, {0, {}, {}, snoozedTo}, {599, {}}, {1, {}}, {1, {}}}
            << QStringList{"#1 slot 1 OnTime 07:30:00+1 late 0", "#4 slot 1 OnTime 07:40:00+1 late 0 (snoozed)"};
    // The check is at 07:45:00. Lateness and notice are measured from the snoozed moment 07:40:00,
    // not from the slot's own 07:30:00.
    QTest::newRow("snoozed, then late") << alarm << off << before
            << QList<Step>{{1, {}}, {0, {}, {}, snoozedTo}, {900, {}}}
            << QStringList{"#1 slot 1 OnTime 07:30:00+1 late 0",
                           "#3 slot 1 Late 07:40:00+1 late 300 | Будильник 1 (07:40:00) опоздал на 5 мин (snoozed)"};
    // The 10 minute limit holds for snoozes too: at 08:00:01 the moment is 1201 s back, so it is
    // reported and doesn't ring.
    QTest::newRow("snoozed, then missed") << alarm << off << before
            << QList<Step>{{1, {}}, {0, {}, {}, snoozedTo}, {1801, {}}}
            << QStringList{"#1 slot 1 OnTime 07:30:00+1 late 0",
                           "#3 slot 1 Missed 07:40:00+1 late 1201 | Пропущен будильник 1: 07:40:00 (snoozed)"};
    // The snooze is taken away at 07:35:00, and the check at 07:40:00 finds nothing due.
    QTest::newRow("snooze undone: no second ring") << alarm << off << before
            << QList<Step>{{1, {}}, {0, {}, {}, snoozedTo}, {300, {}, {}, QDateTime()}, {300, {}}}
            << QStringList{"#1 slot 1 OnTime 07:30:00+1 late 0"};
    // A snooze is a full date and time, so 00:05:00 belongs to the next day and needs no match
    // with the slot's text.
    QTest::newRow("snoozed across midnight") << "23:55:00" << off << berlin(12, 15, QTime(23, 54, 59))
            << QList<Step>{{1, {}}, {0, {}, {}, berlin(12, 16, QTime(0, 5))}, {600, {}}}
            << QStringList{"#1 slot 1 OnTime 23:55:00+1 late 0", "#3 slot 1 OnTime 00:05:00+1 late 0 (snoozed)"};
    // Ten minutes after 01:55 CET is 03:05 CEST.
    QTest::newRow("snoozed across the spring jump") << "01:55:00" << off << fromUtc(3, 29, QTime(0, 54, 59))
            << QList<Step>{{1, {}}, {0, {}, {}, fromUtc(3, 29, QTime(1, 5))}, {600, {}}}
            << QStringList{"#1 slot 1 OnTime 01:55:00+1 late 0", "#3 slot 1 OnTime 03:05:00+2 late 0 (snoozed)"};
    // The skip must match the date as well as the time: check 2 rings on the 15th, and check 3, on
    // the 16th, is silent.
    QTest::newRow("tomorrow's skip leaves today's ring") << alarm << off << before
            << QList<Step>{{0, {}, morning.addDays(1)}, {1, {}}, {86400, {}}}
            << QStringList{"#2 slot 1 OnTime 07:30:00+1 late 0"};

    // 29 March 2026: 02:00 CET is followed by 03:00 CEST.
    const QDateTime springEve = fromUtc(3, 29, QTime(0, 59, 59));
    // 02:30:00 doesn't exist that night. One second after 01:59:59+1 the clock shows 03:00:00+2,
    // and the alarm goes off there; the following second doesn't repeat it.
    QTest::newRow("spring: skipped time goes off at the first second after the jump")
            << "02:30:00" << off << springEve << QList<Step>{{1, {}}, {1, {}}}
            << QStringList{"#1 slot 1 OnTime 03:00:00+2 late 0"};
    // From 01:58:00+1, twelve minutes lead to 03:10:00+2. Lateness is real elapsed time: 600 s
    // since 03:00:00+2 and 660 s since 01:59:00+1, not the hour more that the wall clock suggests.
    // The notice names the typed 02:30:00, while the decision's second is 03:00:00.
    QTest::newRow("spring: asleep across the jump, 10 min after it")
            << "02:30:00" << "01:59:00" << fromUtc(3, 29, QTime(0, 58, 0)) << gap(12 * 60)
            << QStringList{"#1 slot 1 Late 03:00:00+2 late 600 | Будильник 1 (02:30:00) опоздал на 10 мин",
                           "#1 slot 2 Missed 01:59:00+1 late 660 | Пропущен будильник 2: 01:59:00"};
    // A time that does exist after the jump isn't moved to 03:00:00: check 1 is silent there and
    // check 2 rings one second later.
    QTest::newRow("spring: the hour after the jump rings as usual")
            << "03:00:01" << off << springEve << QList<Step>{{1, {}}, {1, {}}}
            << QStringList{"#2 slot 1 OnTime 03:00:01+2 late 0"};

    // 25 October 2026: 03:00 CEST is followed by 02:00 CET.
    const QDateTime autumnFirst = fromUtc(10, 25, QTime(0, 29, 59));
    // The first 02:30:00 (+2) rings at check 1. Two steps of 1800 s lead to the second 02:30:00
    // (+1), which is the same alarm shown again and stays silent.
    QTest::newRow("autumn: repeated hour rings once") << "02:30:00" << off << autumnFirst
            << QList<Step>{{1, {}}, {1800, {}}, {1800, {}}, {1, {}}}
            << QStringList{"#1 slot 1 OnTime 02:30:00+2 late 0"};
    // The first check is at 02:59:59+2, 1799 s after the first 02:30:00, which is missed. As
    // nothing rang, the repeat at +1 still rings 1801 s later.
    QTest::newRow("autumn: asleep over the first, the repeat still rings")
            << "02:30:00" << off << fromUtc(10, 25, QTime(0, 0, 0))
            << QList<Step>{{3599, {}}, {1801, {}}, {1, {}}}
            << QStringList{"#1 slot 1 Missed 02:30:00+2 late 1799 | Пропущен будильник 1: 02:30:00",
                           "#2 slot 1 OnTime 02:30:00+1 late 0"};
    // The check is at 04:00:00+1. Both passes of 02:30:00 are behind, and the one reported is the
    // later, 5400 s back rather than 9000.
    QTest::newRow("autumn: asleep over both, one notice for the later")
            << "02:30:00" << off << fromUtc(10, 25, QTime(0, 0, 0)) << gap(3 * 3600)
            << QStringList{"#1 slot 1 Missed 02:30:00+1 late 5400 | Пропущен будильник 1: 02:30:00"};
}

// Runs slot 1 on every day, so these rows depend on times alone; weekdays are the matter of
// days().
void tst_AlarmJudge::rules()
{
    QFETCH(QString, slot1);
    QFETCH(QString, slot2);
    QFETCH(QDateTime, start);
    QFETCH(QList<Step>, steps);
    QTEST(judged(slot1, slot2, SlotDays::everyDay, start, steps), "decisions");
}

// The judge's decisions on each check as lines, slot 1 on days.
QStringList tst_AlarmJudge::judged(const QString &slot1, const QString &slot2, quint8 days, const QDateTime &start,
                                   const QList<Step> &steps)
{
    // Clock and judge live through all steps, as the rows test what the judge remembers from one
    // check to the next.
    ManualClock clock(start);
    AlarmJudge judge;
    // A slot is on exactly when its text isn't empty. The sound names are fillers that no decision
    // line shows.
    AlarmJudge::Slots slotSettings{AlarmSlotSettings{!slot1.isEmpty(), slot1, false, QStringLiteral("a.wav")},
                            AlarmSlotSettings{!slot2.isEmpty(), slot2, true, QStringLiteral("b.wav")}};
    // Slot 2 keeps the default days of AlarmSlotSettings; the day mask is meant for slot 1.
    slotSettings[0].days = days;
    const FormatSettings format = twentyFourHour();

    QStringList decisions;
    // Runs one time more than there are steps. Check 0 judges the start itself and gives the judge
    // its first second, from which the gap of step 1 is counted.
    for (qsizetype check = 0; check <= steps.size(); ++check) {
        if (check > 0) {
            const Step &step = steps.at(check - 1);
            // ManualClock counts in milliseconds. The clock moves before the slot is changed, so a
            // new text, skip or snooze is in force at the moment just reached.
            clock.advance(step.advanceSecs * 1000);
            // isNull(), not isEmpty(): a string that wasn't set means no change.
            if (!step.slot1Time.isNull())
                slotSettings[0].timeText = step.slot1Time;
            if (step.slot1Skip)
                slotSettings[0].skipped = *step.slot1Skip;
            if (step.slot1Snooze)
                slotSettings[0].snoozedUntil = *step.slot1Snooze;
        }
        // The settings go in as they stand: nothing here clears a skip or snooze after use, so a
        // repeated ring would show up as an additional line.
        for (const AlarmDecision &decision : judge.judge(slotSettings, format, clock.now())) {
            // Indexed by the value of AlarmDecision::Timing, so the names must stay in the order
            // of that enum.
            static const char *const timings[] = {"OnTime", "Late", "Missed"};
            QString line = QStringLiteral("#%1 slot %2 %3 %4+%5 late %6")
                    .arg(check)
                    .arg(decision.slot)
                    .arg(QLatin1String(timings[int(decision.timing)]))
                    .arg(decision.second.toString(QStringLiteral("hh:mm:ss")))
                    .arg(decision.second.offsetFromUtc() / 3600)
                    .arg(decision.lateSeconds);
            if (!decision.notice().isEmpty())
                line += QStringLiteral(" | ") + decision.notice();
            if (decision.snoozed)
                line += QStringLiteral(" (snoozed)");
            // On failure QCOMPARE returns without a value, which a function returning QStringList
            // can't do; the lambda takes that return. The failure is recorded and the loop goes
            // on.
            [&] { QCOMPARE(decision.rings(), decision.timing != AlarmDecision::Timing::Missed); }();
            // An ordinary decision carries the slot's typed text, even where the spring jump moved
            // its second. Snoozed decisions are left out of this check. Slot numbers start at 1,
            // the array at 0.
            if (!decision.snoozed)
                [&] { QCOMPARE(decision.timeText, slotSettings.at(decision.slot - 1).timeText); }();
            decisions << line;
        }
    }
    return decisions;
}

// Same steps and lines as in rules_data(), with a mask of ticked days for slot 1 and slot 2 off.
void tst_AlarmJudge::days_data()
{
    QTest::addColumn<QString>("slot1");
    QTest::addColumn<int>("days");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QStringList>("decisions");

    // Held as int to match the column type: Qt Test refuses a cell of another type. days() narrows
    // it to quint8 again.
    const int weekdays = SlotDays::weekdays;
    const int sunday = SlotDays::bitOf(Qt::Sunday);
    const auto gap = [](qint64 secs) { return QList<Step>{{secs, {}}}; };
    // 19 December 2026 is a Saturday.
    const QDateTime saturday = berlin(12, 19, QTime(7, 29, 59));

    QTest::newRow("a weekday slot on Saturday: silent") << "07:30:00" << weekdays << saturday << gap(1)
            << QStringList{};
    // A day that isn't ticked has no occurrence at all, so passing over its time gives no missed
    // notice either.
    QTest::newRow("a weekday slot on Saturday, passed over: nothing missed") << "07:30:00" << weekdays
            << saturday << gap(3600) << QStringList{};
    QTest::newRow("a weekday slot: Friday rings, Saturday and Sunday not, Monday does")
            << "07:30:00" << weekdays << berlin(12, 18, QTime(7, 29, 59))
            << QList<Step>{{1, {}}, {86400, {}}, {86400, {}}, {86400, {}}}
            << QStringList{"#1 slot 1 OnTime 07:30:00+1 late 0", "#4 slot 1 OnTime 07:30:00+1 late 0"};
    // Friday 22:00 plus 2 days, 9 h and 35 min is Monday 07:35, so Monday's alarm is 300 s late.
    // The weekend's times in between are passed over silently.
    QTest::newRow("asleep from Friday night to Monday morning: Monday's ring, late")
            << "07:30:00" << weekdays << berlin(12, 18, QTime(22, 0))
            << gap(2 * 86400 + 9 * 3600 + 35 * 60)
            << QStringList{"#1 slot 1 Late 07:30:00+1 late 300 | Будильник 1 (07:30:00) опоздал на 5 мин"};
    // Midnight belongs to the day it begins. The next row is the counterpart: the same second is
    // no longer Sunday's, so a Sunday slot is silent.
    QTest::newRow("Sunday to Monday across midnight: midnight is Monday's") << "00:00:00" << weekdays
            << berlin(12, 20, QTime(23, 59, 59)) << gap(1) << QStringList{"#1 slot 1 OnTime 00:00:00+1 late 0"};
    QTest::newRow("a Sunday slot at midnight after Sunday: silent") << "00:00:00" << sunday
            << berlin(12, 20, QTime(23, 59, 59)) << gap(1) << QStringList{};
    // The moved ring keeps the weekday of its date, Sunday 29 March; the row after it shows that a
    // weekday slot doesn't get it.
    QTest::newRow("spring Sunday: the skipped time rings after the jump") << "02:30:00" << sunday
            << fromUtc(3, 29, QTime(0, 59, 59)) << gap(1) << QStringList{"#1 slot 1 OnTime 03:00:00+2 late 0"};
    QTest::newRow("spring Sunday, weekdays only: silent") << "02:30:00" << weekdays
            << fromUtc(3, 29, QTime(0, 59, 59)) << gap(1) << QStringList{};
    QTest::newRow("autumn Sunday: the repeated hour rings once") << "02:30:00" << sunday
            << fromUtc(10, 25, QTime(0, 29, 59)) << QList<Step>{{1, {}}, {3600, {}}}
            << QStringList{"#1 slot 1 OnTime 02:30:00+2 late 0"};
    // The checks fall at 02:30:00+2, 02:30:00+1 and 05:30:00+1, so neither pass of the hour rings
    // or is reported on a day that isn't ticked.
    QTest::newRow("autumn Sunday, weekdays only: silent, nothing missed") << "02:30:00" << weekdays
            << fromUtc(10, 25, QTime(0, 0)) << QList<Step>{{1800, {}}, {3600, {}}, {3 * 3600, {}}} << QStringList{};
    // A mask of 0 leaves the slot switched on with a good text, yet it never comes due, even over
    // a whole week.
    QTest::newRow("no day ticked: never") << "07:30:00" << 0 << berlin(12, 15, QTime(7, 29, 59))
            << QList<Step>{{1, {}}, {86400, {}}, {7 * 86400, {}}} << QStringList{};
    // The checks fall on Friday 07:00 and 07:30, then at 07:30 on Saturday, Sunday and Monday. The
    // skip takes Friday, the mask takes the weekend, and check 5 rings.
    QTest::newRow("Friday's ring skipped: the weekend silent, Monday rings") << "07:30:00" << weekdays
            << berlin(12, 18, QTime(7, 0))
            << QList<Step>{{0, {}, berlin(12, 18, QTime(7, 30))}, {1800, {}}, {86400, {}}, {86400, {}}, {86400, {}}}
            << QStringList{"#5 slot 1 OnTime 07:30:00+1 late 0"};
    // The day mask applies to the slot's own time, not to a snooze: Friday's ring is put off to
    // Saturday 00:05 and still goes off.
    QTest::newRow("a snooze past midnight onto Saturday rings") << "23:55:00" << weekdays
            << berlin(12, 18, QTime(23, 54, 59))
            << QList<Step>{{1, {}}, {0, {}, {}, berlin(12, 19, QTime(0, 5))}, {600, {}}}
            << QStringList{"#1 slot 1 OnTime 23:55:00+1 late 0", "#3 slot 1 OnTime 00:05:00+1 late 0 (snoozed)"};
}

void tst_AlarmJudge::days()
{
    QFETCH(QString, slot1);
    QFETCH(int, days);
    QFETCH(QDateTime, start);
    QFETCH(QList<Step>, steps);
    QTEST(judged(slot1, QString(), quint8(days), start, steps), "decisions");
}

// Expected moments are strictly later than "after". An invalid "skipped" means no skip, and an
// invalid result means the alarm will never ring.
void tst_AlarmJudge::nextTickedDay_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("days");
    QTest::addColumn<QDateTime>("skipped");
    QTest::addColumn<QDateTime>("after");
    QTest::addColumn<QDateTime>("expected");

    const int weekdays = SlotDays::weekdays;
    const QDateTime none;
    QTest::newRow("every day") << "07:30:00" << int(SlotDays::everyDay) << none << berlin(12, 18, QTime(8, 0))
                               << berlin(12, 19, QTime(7, 30));
    QTest::newRow("weekdays from Friday: Monday") << "07:30:00" << weekdays << none << berlin(12, 18, QTime(8, 0))
                                                  << berlin(12, 21, QTime(7, 30));
    QTest::newRow("weekend from Monday: Saturday") << "07:30:00" << int(SlotDays::weekend) << none
                                                   << berlin(12, 14, QTime(8, 0)) << berlin(12, 19, QTime(7, 30));
    // Asked at the very second of Tuesday's ring, the answer is the 22nd, not the 15th: the search
    // excludes its starting second.
    QTest::newRow("Tuesday only, after Tuesday's: a week on") << "07:30:00" << int(SlotDays::bitOf(Qt::Tuesday))
            << none << berlin(12, 15, QTime(7, 30)) << berlin(12, 22, QTime(7, 30));
    // Friday's ring is still ahead but skipped, so the search goes on and must also pass the two
    // unticked days.
    QTest::newRow("Friday's skipped: Monday") << "07:30:00" << weekdays << berlin(12, 18, QTime(7, 30))
                                              << berlin(12, 18, QTime(7, 0)) << berlin(12, 21, QTime(7, 30));
    // 25 March is a Wednesday. The expected 01:00 UTC is 03:00:00+2, the first second after the
    // jump, the same moment the judge rings at.
    QTest::newRow("Sunday only across the spring jump") << "02:30:00" << int(SlotDays::bitOf(Qt::Sunday)) << none
            << berlin(3, 25, QTime(12, 0)) << fromUtc(3, 29, QTime(1, 0));
    QTest::newRow("no day ticked") << "07:30:00" << 0 << none << berlin(12, 18, QTime(8, 0)) << QDateTime();
}

void tst_AlarmJudge::nextTickedDay()
{
    QFETCH(QString, text);
    QFETCH(int, days);
    QFETCH(QDateTime, skipped);
    QFETCH(QDateTime, after);
    QTEST(AlarmJudge::nextAlarmSecond(text, skipped, twentyFourHour(), after, quint8(days)), "expected");
}

// A text is read back into the times at which a clock of that format shows exactly this text; an
// empty list means it never does.
void tst_AlarmJudge::timesOfDay_data()
{
    QTest::addColumn<FormatSettings>("format");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QTime>>("times");

    const FormatSettings twelve; // defaults: 12-hour, no leading zero, "am"/"pm" after
    FormatSettings before = twelve;
    before.markPosition = QStringLiteral("1");
    before.timeAMString = QStringLiteral("AM");
    FormatSettings dotted = twentyFourHour();
    dotted.timeSeparator = QStringLiteral(".");
    FormatSettings blank = twelve;
    // With both designators empty, morning and evening look alike, which is why the row "empty
    // designators" expects two times, 01:00 and 13:00. The space before the designator stays in
    // the text.
    blank.timeAMString = blank.timePMString = QString();

    QTest::newRow("24-hour") << twentyFourHour() << "07:30:00" << QList<QTime>{QTime(7, 30)};
    QTest::newRow("24-hour wants the leading zero") << twentyFourHour() << "7:30:00" << QList<QTime>{};
    QTest::newRow("midnight on 12 hours") << twelve << "12:00:00 am" << QList<QTime>{QTime(0, 0)};
    QTest::newRow("noon on 12 hours") << twelve << "12:00:00 pm" << QList<QTime>{QTime(12, 0)};
    QTest::newRow("evening on 12 hours") << twelve << "7:05:09 pm" << QList<QTime>{QTime(19, 5, 9)};
    QTest::newRow("designator before") << before << "AM 11:59:59" << QList<QTime>{QTime(11, 59, 59)};
    QTest::newRow("other separator") << dotted << "23.59.59" << QList<QTime>{QTime(23, 59, 59)};
    QTest::newRow("separator must match") << dotted << "23:59:59" << QList<QTime>{};
    QTest::newRow("empty designators: both halves") << blank << "1:00:00 "
            << QList<QTime>{QTime(1, 0), QTime(13, 0)};
    QTest::newRow("no such time") << twentyFourHour() << "24:00:00" << QList<QTime>{};
    QTest::newRow("spaces are not trimmed") << twentyFourHour() << " 07:30:00" << QList<QTime>{};
}

void tst_AlarmJudge::timesOfDay()
{
    QFETCH(FormatSettings, format);
    QFETCH(QString, text);
    QFETCH(QList<QTime>, times);
    // Compared as a list, so the order counts too: morning before evening.
    QCOMPARE(ClockTextTimes::timesOfDay(format, text), times);
    // The way back: each time found, written by ClockTexts, has to give the same text character
    // for character. Rows without times skip this loop.
    for (const QTime &time : times)
        QCOMPARE(ClockTexts::clockText(format, QDateTime(QDate(2026, 12, 15), time)), text);
}

// The form without skip and day mask, for which each day counts.
void tst_AlarmJudge::nextAlarmSecond_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("after");
    QTest::addColumn<QDateTime>("expected");

    QTest::newRow("later today") << "07:30:00" << berlin(12, 15, QTime(6, 0)) << berlin(12, 15, QTime(7, 30));
    // Asked at 07:30:00 itself, the answer is tomorrow, so a ring in progress isn't announced as
    // the next one.
    QTest::newRow("passed today: tomorrow") << "07:30:00" << berlin(12, 15, QTime(7, 30))
            << berlin(12, 16, QTime(7, 30));
    QTest::newRow("midnight") << "00:00:00" << berlin(12, 31, QTime(23, 59, 59)) << QDateTime(QDate(2027, 1, 1), QTime(0, 0));
    QTest::newRow("skipped by the spring jump") << "02:30:00" << berlin(3, 28, QTime(12, 0))
            << fromUtc(3, 29, QTime(1, 0));
    // Of the two passes of 02:30:00 the earlier is expected, 00:30 UTC, in line with the judge,
    // which rings at the first and not again.
    QTest::newRow("first of the repeated autumn hour") << "02:30:00" << berlin(10, 24, QTime(12, 0))
            << fromUtc(10, 25, QTime(0, 30));
    QTest::newRow("never shown") << "25:00:00" << berlin(12, 15, QTime(6, 0)) << QDateTime();
}

void tst_AlarmJudge::nextAlarmSecond()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, after);
    QTEST(AlarmJudge::nextAlarmSecond(text, twentyFourHour(), after), "expected");
}

// The texts are compared in full, so a change of wording in RingForecast has to be made here as
// well.
void tst_AlarmJudge::forecast_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QDateTime>("next");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("skipped");
    // 7 h 12 min 20 s are left, and the seconds are dropped rather than rounded. The next rows
    // show that a zero part is left out: "20 мин" has no hours and "2 ч" no minutes.
    QTest::newRow("hours and minutes ahead")
            << berlin(12, 16, QTime(0, 17, 40)) << "07:30:00" << berlin(12, 16, QTime(7, 30))
            << "Будильник 2 сработает 16.12.2026 в 07:30:00, через 7 ч 12 мин" << QDateTime();
    QTest::newRow("tomorrow, across midnight")
            << berlin(12, 16, QTime(23, 50)) << "00:10:00" << berlin(12, 17, QTime(0, 10))
            << "Будильник 2 сработает 17.12.2026 в 00:10:00, через 20 мин" << QDateTime();
    QTest::newRow("whole hours") << berlin(12, 16, QTime(5, 30)) << "07:30:00" << berlin(12, 16, QTime(7, 30))
                                 << "Будильник 2 сработает 16.12.2026 в 07:30:00, через 2 ч" << QDateTime();
    QTest::newRow("under a minute") << berlin(12, 16, QTime(7, 29, 30)) << "07:30:00"
                                    << berlin(12, 16, QTime(7, 30))
                                    << "Будильник 2 сработает 16.12.2026 в 07:30:00, меньше чем через минуту" << QDateTime();
    // The spring night skips 02:00-03:00: an alarm there rings at 03:00:00,
    // an hour after 01:00.
    QTest::newRow("a time the spring night skips")
            << berlin(3, 29, QTime(1, 0)) << "02:30:00" << berlin(3, 29, QTime(3, 0))
            << "Будильник 2 сработает 29.03.2026 в 02:30:00, через 1 ч" << QDateTime();
    // When the text can be read as a time, the notice offers the spelling the clock would show.
    // For "в семь" two rows on there is nothing to offer, so it says the alarm won't go off.
    QTest::newRow("a typo the clock never shows") << berlin(12, 16, QTime(0, 17)) << "7:30" << QDateTime()
                                                  << "Время «7:30» не совпадает с часами: наберите «07:30:00»" << QDateTime();
    QTest::newRow("seconds left out") << berlin(12, 16, QTime(0, 17)) << "07:30" << QDateTime()
                                      << "Время «07:30» не совпадает с часами: наберите «07:30:00»" << QDateTime();
    QTest::newRow("no time at all") << berlin(12, 16, QTime(0, 17)) << "в семь" << QDateTime()
                                    << "Время «в семь» не совпадает с часами: будильник не сработает" << QDateTime();
    // The skipped ring on the 16th is passed over and the wait counted to the 17th: 31 h 12 min,
    // with hours running past 24 instead of turning into days.
    QTest::newRow("the next ring skipped: the one after")
            << berlin(12, 16, QTime(0, 17, 40)) << "07:30:00" << berlin(12, 17, QTime(7, 30))
            << "Будильник 2 сработает 17.12.2026 в 07:30:00, через 31 ч 12 мин" << berlin(12, 16, QTime(7, 30));
}

// The slot number is fixed at 2 because the expected texts name that alarm.
void tst_AlarmJudge::forecast()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, time);
    QFETCH(QDateTime, skipped);
    const RingForecast forecast = RingForecast::of(2, time, twentyFourHour(), now, skipped);
    QTEST(forecast.next, "next");
    QTEST(forecast.text, "text");
}

// An empty suggestion stands for two cases: the text already is what the clock shows, or it can't
// be read as a time with confidence.
void tst_AlarmJudge::suggestion_data()
{
    QTest::addColumn<FormatSettings>("format");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("suggestion");

    // As ru_RU.UTF-8 and en_US.UTF-8 give them.
    const FormatSettings russian = twentyFourHour();
    // The hour clock is left at its default of 12 hours, so these rows expect a designator in each
    // suggestion.
    FormatSettings american;
    american.leadingZero = QStringLiteral("1");
    american.timeAMString = QStringLiteral("AM");
    american.timePMString = QStringLiteral("PM");

    QTest::newRow("ru: seconds left out") << russian << "17:46" << "17:46:00";
    QTest::newRow("ru: no leading zero") << russian << "7:30" << "07:30:00";
    QTest::newRow("ru: a dot") << russian << "7.30" << "07:30:00";
    QTest::newRow("ru: a space") << russian << "07 30" << "07:30:00";
    QTest::newRow("ru: a comma") << russian << "7,30" << "07:30:00";
    QTest::newRow("ru: seconds with dots") << russian << "7.30.15" << "07:30:15";
    QTest::newRow("ru: spaces around") << russian << " 07:30:00 " << "07:30:00";
    // The typed designator is understood even though the 24-hour format has none, and is turned
    // into the hour: 7:30 pm becomes 19:30:00.
    QTest::newRow("ru: pm") << russian << "7:30 pm" << "19:30:00";
    QTest::newRow("ru: PM without a space") << russian << "7:30PM" << "19:30:00";
    QTest::newRow("ru: a.m.") << russian << "7:30 a.m." << "07:30:00";
    // 12 am is hour 0 and 12 pm is hour 12, so adding 12 to each pm hour would be wrong here.
    QTest::newRow("ru: 12 am is midnight") << russian << "12:05 am" << "00:05:00";
    QTest::newRow("ru: 12 pm is noon") << russian << "12:05 pm" << "12:05:00";
    QTest::newRow("ru: midnight") << russian << "0:00" << "00:00:00";
    QTest::newRow("ru: what the clock shows") << russian << "07:30:00" << "";
    QTest::newRow("ru: no such hour") << russian << "24:00" << "";
    QTest::newRow("ru: no such minute") << russian << "7:60" << "";
    // A designator needs an hour from the 12-hour clock; 17 with pm is refused instead of being
    // read as 17:30.
    QTest::newRow("ru: 17 pm") << russian << "17:30 pm" << "";
    QTest::newRow("ru: a word") << russian << "в семь" << "";
    // An hour alone, a single-digit minute, a fourth group or a foreign word gives nothing: a
    // guess could set the alarm to a time nobody meant.
    QTest::newRow("ru: an hour alone") << russian << "7" << "";
    QTest::newRow("ru: another word after") << russian << "7:30 утра" << "";
    QTest::newRow("ru: a minute of one digit") << russian << "7:3" << "";
    QTest::newRow("ru: three groups and a word") << russian << "7:30:00:00" << "";
    QTest::newRow("ru: empty") << russian << "" << "";
    // Without a designator the typed hour is read on 24 hours: 17:46 gives 05:46:00 PM, 7:30 is
    // the morning and 12:00 is noon.
    QTest::newRow("en: evening on 24 hours") << american << "17:46" << "05:46:00 PM";
    QTest::newRow("en: morning") << american << "7:30" << "07:30:00 AM";
    QTest::newRow("en: pm in lower case") << american << "7:30 pm" << "07:30:00 PM";
    QTest::newRow("en: seconds left out") << american << "07:30 AM" << "07:30:00 AM";
    QTest::newRow("en: the designator first") << american << "PM 7:30" << "07:30:00 PM";
    QTest::newRow("en: noon") << american << "12:00" << "12:00:00 PM";
    QTest::newRow("en: what the clock shows") << american << "07:30:00 AM" << "";
}

void tst_AlarmJudge::suggestion()
{
    QFETCH(FormatSettings, format);
    QFETCH(QString, typed);
    QFETCH(QString, suggestion);
    QCOMPARE(ClockTextTimes::suggestion(format, typed), suggestion);
    // What is offered rings.
    if (!suggestion.isEmpty())
        QCOMPARE(ClockTextTimes::timesOfDay(format, suggestion).size(), 1);
}

// secondsPast counts back from the second of the start. The first tick is one second later, so the
// lateness is secondsPast + 1: 599 gives 600, which still rings, and 600 gives 601, which is
// missed.
void tst_AlarmJudge::snoozeFromBeforeARestart_data()
{
    QTest::addColumn<int>("secondsPast");
    QTest::addColumn<int>("timing");
    QTest::newRow("due at the start") << 0 << int(AlarmDecision::Timing::OnTime);
    QTest::newRow("1 s past") << 1 << int(AlarmDecision::Timing::OnTime);
    QTest::newRow("3 min past: late") << 3 * 60 << int(AlarmDecision::Timing::Late);
    QTest::newRow("5 min past: late") << 5 * 60 << int(AlarmDecision::Timing::Late);
    QTest::newRow("10 min past at the first tick: the last to ring") << 599 << int(AlarmDecision::Timing::Late);
    QTest::newRow("a second more: missed") << 600 << int(AlarmDecision::Timing::Missed);
    QTest::newRow("20 min past: missed") << 20 * 60 << int(AlarmDecision::Timing::Missed);
    QTest::newRow("1 h past: missed") << 3600 << int(AlarmDecision::Timing::Missed);
}

// A snooze whose moment passed while the program was not running is judged
// at the first check, as a late or missed ring: it is a moment the person
// was promised. As the program starts, the start's second counts as judged
// and the first tick comes at the next second.
void tst_AlarmJudge::snoozeFromBeforeARestart()
{
    QFETCH(int, secondsPast);
    // The 300 ms make the start fall inside a second, as it would in practice; with the 702 ms
    // added below, the first tick is at 07:45:01.002.
    ManualClock clock(berlin(12, 15, QTime(7, 45, 0, 300)));
    const QDateTime started = clock.now();
    AlarmJudge::Slots slotSettings{AlarmSlotSettings{true, QStringLiteral("07:30:00"), false, QString()},
                                   AlarmSlotSettings{}};
    // Built from whole seconds, so the 300 ms don't get into the snooze and it can be compared
    // exactly with the decision's second.
    slotSettings[0].snoozedUntil = QDateTime::fromSecsSinceEpoch(started.toSecsSinceEpoch() - secondsPast);
    // Asked before the judge runs, as a program just started would do, and compared with what the
    // judge then decides.
    const QDateTime forecast = AlarmJudge::snoozeRings(slotSettings[0].snoozedUntil, started);

    AlarmJudge judge;
    // Counts everything up to the start as judged. The slot's own 07:30:00 therefore isn't
    // reported, and the single decision expected below can be just the snooze.
    judge.judgedUntil(started);
    clock.advance(702);
    const QDateTime firstTick = clock.now();
    const QList<AlarmDecision> decisions = judge.judge(slotSettings, twentyFourHour(), firstTick);
    QCOMPARE(decisions.size(), 1);
    const AlarmDecision &decision = decisions.first();
    QVERIFY(decision.snoozed);
    QTEST(int(decision.timing), "timing");
    QCOMPARE(decision.second, slotSettings[0].snoozedUntil);
    // One second more than the row says, for the step from the start's second to the first tick's.
    QCOMPARE(decision.lateSeconds, secondsPast + 1);
    // Never a past moment for the scripts: the first tick's second, or none
    // for one that is only reported.
    QCOMPARE(forecast, decision.rings() ? QDateTime::fromSecsSinceEpoch(firstTick.toSecsSinceEpoch()) : QDateTime());
    // Once, while the caller has not ended it yet.
    clock.advance(1000);
    // The slot still holds the snooze, so the empty list shows that the judge itself remembers
    // having dealt with this moment.
    QVERIFY(judge.judge(slotSettings, twentyFourHour(), clock.now()).isEmpty());

    // A judge with no second judged yet takes it at its first check too.
    AlarmJudge fresh;
    // Without judgedUntil() an ordinary alarm is judged for the check's own second alone, but a
    // snooze is taken however far back it lies. Same tick and same snooze, hence the same timing
    // as above.
    const QList<AlarmDecision> first = fresh.judge(slotSettings, twentyFourHour(), firstTick);
    QCOMPARE(first.size(), 1);
    QVERIFY(first.first().snoozed);
    QTEST(int(first.first().timing), "timing");
    QCOMPARE(first.first().second, slotSettings[0].snoozedUntil);
}

QTEST_MAIN(tst_AlarmJudge)
#include "tst_alarmjudge.moc"
