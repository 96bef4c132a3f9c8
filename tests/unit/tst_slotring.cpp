/*
 * Drives a SlotRing through two data-driven tests. The first replays named events on a fresh ring
 * through apply(), then compares what each call returned and what the ring holds at the end. The
 * second couples the ring to an AlarmJudge on a hand-set clock: each tick hands the judge the
 * ring's current snooze and skip, and the decisions go back into the ring, so a snooze set on one
 * tick shapes the judgement on the next.
 */
#include "AlarmJudge.h"
#include "ManualClock.h"
#include "SlotRing.h"

#include <QTest>

#include <ctime>
#include <limits>

// Makes State known to the metatype system, so that a test table column can hold it and QFETCH can
// read it back.
Q_DECLARE_METATYPE(SlotRing::State)

class tst_SlotRing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void transitions_data();
    void transitions();
    void onTheJudgesClock_data();
    void onTheJudgesClock();
};

namespace {

// The one moment used for each snooze, restore and skip in the transitions table, so a getter can
// be checked against either this value or a null QDateTime.
const QDateTime tenPast(QDate(2026, 12, 15), QTime(7, 10));

// Applies one event of a row ("ring", "ring snoozed", "miss", "miss
// snoozed", "snooze", "dismiss", "cancel", "restore", "restore most",
// "restore negative", "skip", "judge") and
// says whether it reported a change.
bool apply(SlotRing &ring, const QString &event)
{
    // The argument tells the slot's own time (false) from the end of a snooze (true). The
    // difference matters after a snooze: "ring" resets the count to 0, "ring snoozed" keeps it at
    // 1.
    if (event == u"ring")
        return ring.rang(false);
    if (event == u"ring snoozed")
        return ring.rang(true);
    if (event == u"miss")
        return ring.missed(false);
    if (event == u"miss snoozed")
        return ring.missed(true);
    if (event == u"snooze")
        return ring.snooze(tenPast);
    // Nothing is reported here, so rows list false for this event even where it ends a ring; the
    // same goes for the restore and skip events.
    if (event == u"dismiss") {
        ring.dismissed();
        return false;
    }
    if (event == u"cancel")
        return ring.cancelSnooze();
    if (event == u"restore") {
        ring.restoreSnooze(tenPast, 3);
        return false;
    }
    // Counts as a hand-edited file may hold them.
    if (event == u"restore most") {
        // The largest int has to come back as maximumSnoozes; kept as it is, one more snooze would
        // overflow it.
        ring.restoreSnooze(tenPast, std::numeric_limits<int>::max());
        return false;
    }
    if (event == u"restore negative") {
        // A restored snooze counts as at least one, so -5 is expected to come back as 1.
        ring.restoreSnooze(tenPast, -5);
        return false;
    }
    if (event == u"skip") {
        ring.skip(tenPast);
        return false;
    }
    // One second short of the skipped moment, where the skip must still be held.
    if (event == u"judge before")
        return ring.spendSkip(tenPast.addSecs(-1));
    if (event == u"judge")
        return ring.spendSkip(tenPast);
    // Ends the run on a mistyped event, which could otherwise pass as an event that changed
    // nothing.
    qFatal("unknown event %s", qPrintable(event));
}

}

void tst_SlotRing::initTestCase()
{
    // Local times depend on the zone, so the tests fix one; tzset() makes the C library take up
    // the changed variable.
    qputenv("TZ", "Europe/Berlin");
    tzset();
}

void tst_SlotRing::transitions_data()
{
    using State = SlotRing::State;
    QTest::addColumn<QStringList>("events");
    // One entry per event, in order. It follows the held snooze or skip, not the state: a first
    // "ring" goes from Idle to Ringing and still gives false, while "ring snoozed" gives true
    // because it uses up the snooze.
    QTest::addColumn<QList<bool>>("changes");
    QTest::addColumn<State>("state");
    // This flag and "skipped" only say whether a time is held; transitions() turns them into
    // tenPast or a null QDateTime.
    QTest::addColumn<bool>("snoozed");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("skipped");

    QTest::newRow("idle") << QStringList() << QList<bool>() << State::Idle << false << 0 << false;
    QTest::newRow("rings") << QStringList{"ring"} << QList<bool>{false} << State::Ringing << false << 0 << false;
    QTest::newRow("dismissed") << QStringList{"ring", "dismiss"} << QList<bool>{false, false} << State::Idle << false
                               << 0 << false;
    QTest::newRow("snoozed") << QStringList{"ring", "snooze"} << QList<bool>{false, true} << State::Snoozed << true
                             << 1 << false;
    QTest::newRow("not ringing: no snooze") << QStringList{"snooze"} << QList<bool>{false} << State::Idle << false << 0
                                            << false;
    QTest::newRow("snoozed ring rings, the count kept")
            << QStringList{"ring", "snooze", "ring snoozed"} << QList<bool>{false, true, true} << State::Ringing
            << false << 1 << false;
    // The count goes up with each snooze, not with each ring: 0 after "ring", 1 after "snooze",
    // still 1 after "ring snoozed", 2 after the last "snooze".
    QTest::newRow("snoozed twice")
            << QStringList{"ring", "snooze", "ring snoozed", "snooze"} << QList<bool>{false, true, true, true}
            << State::Snoozed << true << 2 << false;
    QTest::newRow("own time drops the snooze and the count")
            << QStringList{"ring", "snooze", "ring"} << QList<bool>{false, true, true} << State::Ringing << false << 0
            << false;
    QTest::newRow("dismissal after snoozes clears the count")
            << QStringList{"ring", "snooze", "ring snoozed", "dismiss"} << QList<bool>{false, true, true, false}
            << State::Idle << false << 0 << false;
    QTest::newRow("snooze cancelled") << QStringList{"ring", "snooze", "cancel"} << QList<bool>{false, true, true}
                                      << State::Idle << false << 0 << false;
    QTest::newRow("nothing to cancel while ringing")
            << QStringList{"ring", "cancel"} << QList<bool>{false, false} << State::Ringing << false << 0 << false;
    QTest::newRow("snoozed ring missed") << QStringList{"ring", "snooze", "miss snoozed"}
                                         << QList<bool>{false, true, true} << State::Missed << false << 0 << false;
    QTest::newRow("own ring missed") << QStringList{"miss"} << QList<bool>{false} << State::Missed << false << 0
                                     << false;
    // A ring in progress outlasts a miss of the slot's own time; only an idle ring turns to
    // Missed, as in the row above.
    QTest::newRow("own ring missed while still ringing")
            << QStringList{"ring", "miss"} << QList<bool>{false, false} << State::Ringing << false << 0 << false;
    // Missing the slot's own time leaves a pending snooze and its count alone, whereas "miss
    // snoozed" clears both.
    QTest::newRow("own ring missed keeps a snooze")
            << QStringList{"ring", "snooze", "miss"} << QList<bool>{false, true, false} << State::Snoozed << true << 1
            << false;
    QTest::newRow("missed, then rings") << QStringList{"miss", "ring"} << QList<bool>{false, false} << State::Ringing
                                        << false << 0 << false;
    QTest::newRow("restored from a restart")
            << QStringList{"restore"} << QList<bool>{false} << State::Snoozed << true << 3 << false;
    QTest::newRow("restored snooze rings") << QStringList{"restore", "ring snoozed"} << QList<bool>{false, true}
                                           << State::Ringing << false << 3 << false;
    QTest::newRow("restored count capped") << QStringList{"restore most"} << QList<bool>{false} << State::Snoozed
                                           << true << SlotRing::maximumSnoozes << false;
    QTest::newRow("capped count stays through another snooze")
            << QStringList{"restore most", "ring snoozed", "snooze"} << QList<bool>{false, true, true}
            << State::Snoozed << true << SlotRing::maximumSnoozes << false;
    QTest::newRow("restored count below one") << QStringList{"restore negative"} << QList<bool>{false}
                                              << State::Snoozed << true << 1 << false;
    QTest::newRow("skip held") << QStringList{"skip", "judge before"} << QList<bool>{false, false} << State::Idle
                               << false << 0 << true;
    // The first "judge" uses the skip up and gives true; the second finds none left and gives
    // false.
    QTest::newRow("skip spent once its second is judged")
            << QStringList{"skip", "judge", "judge"} << QList<bool>{false, true, false} << State::Idle << false << 0
            << false;
    QTest::newRow("skip apart from the ring") << QStringList{"ring", "snooze", "skip"}
                                              << QList<bool>{false, true, false} << State::Snoozed << true << 1 << true;
}

void tst_SlotRing::transitions()
{
    QFETCH(QStringList, events);
    QFETCH(QList<bool>, changes);
    QFETCH(SlotRing::State, state);
    QFETCH(bool, snoozed);
    QFETCH(int, count);
    QFETCH(bool, skipped);
    SlotRing ring;
    QList<bool> reported;
    for (const QString &event : std::as_const(events))
        reported.append(apply(ring, event));
    // Compares the lengths as well, so a row needs exactly as many changes as events.
    QCOMPARE(reported, changes);
    QCOMPARE(ring.state(), state);
    QCOMPARE(ring.isRinging(), state == SlotRing::State::Ringing);
    QCOMPARE(ring.snoozedUntil(), snoozed ? tenPast : QDateTime());
    QCOMPARE(ring.snoozeCount(), count);
    QCOMPARE(ring.skipped(), skipped ? tenPast : QDateTime());
}

void tst_SlotRing::onTheJudgesClock_data()
{
    QTest::addColumn<QList<int>>("ticks");
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<int>("count");
    // Slot 1 at 07:00:00; snoozed for ten minutes whenever it rings; the
    // ticks are seconds after 07:00:00.
    QTest::newRow("on time, again on time") << QList<int>{0, 300, 600} << QStringList{"ringing", "snoozed", "ringing"}
                                            << 1;
    // The first ring is snoozed until 07:10:00 and the next tick comes at 07:13:00: three minutes
    // late still rings, and the count stays 1.
    QTest::newRow("the snooze late") << QList<int>{0, 780} << QStringList{"ringing", "ringing"} << 1;
    // At 08:00:00 the snooze is fifty minutes overdue, so it is missed and the count returns to 0.
    QTest::newRow("the snooze missed") << QList<int>{0, 3600} << QStringList{"ringing", "missed"} << 0;
    QTest::newRow("missed at once") << QList<int>{3600} << QStringList{"missed"} << 0;
}

// The judge decides from the snooze the ring holds, and the ring follows
// the decisions, as the tick does.
void tst_SlotRing::onTheJudgesClock()
{
    QFETCH(QList<int>, ticks);
    QFETCH(QStringList, states);
    QFETCH(int, count);
    const QDateTime seven(QDate(2026, 12, 15), QTime(7, 0));
    // Starts a second early and marks the time up to there as judged, which leaves 07:00:00 itself
    // still to be judged on the first tick.
    ManualClock clock(seven.addSecs(-1));
    FormatSettings format;
    format.leadingZero = QStringLiteral("1");
    format.hourClock = QStringLiteral("1");
    AlarmJudge judge;
    judge.judgedUntil(clock.now());
    SlotRing ring;
    const auto name = [](SlotRing::State state) {
        switch (state) {
        case SlotRing::State::Idle:
            return QStringLiteral("idle");
        case SlotRing::State::Ringing:
            return QStringLiteral("ringing");
        case SlotRing::State::Snoozed:
            return QStringLiteral("snoozed");
        case SlotRing::State::Missed:
            return QStringLiteral("missed");
        }
        return QString();
    };
    QStringList seen;
    for (const int tick : std::as_const(ticks)) {
        // Lands 2 ms after the full second, so the alarm's second has already begun when it is
        // judged.
        clock.set(seven.addSecs(tick).addMSecs(2));
        // Built anew on each tick, because the ring's skip and snooze may have changed since the
        // last one.
        const AlarmJudge::Slots settings{
                AlarmSlotSettings{true, QStringLiteral("07:00:00"), true, QString(), ring.skipped(),
                                  ring.snoozedUntil()},
                AlarmSlotSettings{}};
        for (const AlarmDecision &decision : judge.judge(settings, format, clock.now())) {
            if (decision.rings())
                ring.rang(decision.snoozed);
            else
                ring.missed(decision.snoozed);
        }
        // Noted before the snooze below, so a tick that rings reads "ringing" and "snoozed" first
        // shows on the following tick, as at 300 seconds.
        seen.append(name(ring.state()));
        // The last ring is left unsnoozed so that its count can be checked. Ticks are compared by
        // value, so a row must not repeat its last one earlier. Whole seconds drop the 2 ms: a
        // ring at 07:00:00.002 is snoozed until 07:10:00 exactly, which the tick at 600 has then
        // reached.
        if (ring.isRinging() && tick != ticks.last())
            ring.snooze(QDateTime::fromSecsSinceEpoch(clock.now().toSecsSinceEpoch() + 600));
    }
    QCOMPARE(seen, states);
    QCOMPARE(ring.snoozeCount(), count);
}

QTEST_MAIN(tst_SlotRing)
#include "tst_slotring.moc"
