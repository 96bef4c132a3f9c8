#include "Soon.h"
#include "TestProgram.h"
#include "AlarmRinger.h"
#include "AlarmSounds.h"
#include "ForecastAnnouncer.h"
#include "TMediaPlayer.h"
#include "TestMedia.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit5.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <memory>

// How a slot is set up for a test row.
struct SlotSetup
{
    // The defaults describe a slot that is switched off, so a plain SlotSetup() in a row means
    // that this slot takes no part.
    bool active = false;
    QString time = QStringLiteral("12:00:00");
    bool textOnly = false;
    // setUp() writes this marker unchanged. In an active slot with sound it leads to a message box
    // and the fallback tone, as neverSilent() expects.
    QString file = QStringLiteral("None.");
};
// Qt Test keeps column values through the meta-type system, so a struct used as a column has to be
// known to it.
Q_DECLARE_METATYPE(SlotSetup)

class tst_Unit3 : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name: initTestCase() runs once, init() and cleanup() run around
    // each row, and a slot ending in _data fills the table for the slot it is named after.
    void initTestCase();
    void init();
    void cleanup();

    void reminderLayout();
    void check_data();
    void check();
    void repeatedTickInOneSecondFiresOnce();
    void failingSlotDoesNotCostTheOther();
    void dismissal_data();
    void dismissal();
    void goesOffWithMainWindowHidden_data();
    void goesOffWithMainWindowHidden();
    void neverSilent_data();
    void neverSilent();
    void repeat_data();
    void repeat();
    void buttonIgnoresTheFirstSecond_data();
    void buttonIgnoresTheFirstSecond();
    void keyboardAndScreenReader_data();
    void keyboardAndScreenReader();
    void skipTheNextRing_data();
    void skipTheNextRing();
    void onceSwitchesTheSlotOff_data();
    void onceSwitchesTheSlotOff();
    void snoozeIsOffAtFirst();
    void snoozeRingsAgain_data();
    void snoozeRingsAgain();
    void lateAndMissed_data();
    void lateAndMissed();
    void gapBeforeTheFirstTick_data();
    void gapBeforeTheFirstTick();
    void noticeStartsAfreshAfterDismissal();
    void checkNowRunsTheTickAndRearms();

private:
    // The program started afresh on 2026-12-15 at `time`, silent, its timer
    // stopped: the test ticks it.
    void start(const QTime &time);
    void setUp(int slot, const SlotSetup &setup);
    void tickAt(const QTime &time);
    QString marker() const { return Form1->Label2->text(); }
    // The failure boxes asked for so far are shown: they are queued.
    static void showAskedBoxes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }

    static constexpr int shortGuardMs = 1;
    // Pressed 100 ms before its end, as a second would be at 0.9 s.
    static constexpr int pressedGuardMs = 200;

    // Deletes the folder and its files when the test object goes; `tone` and `chime` are paths
    // inside it.
    QTemporaryDir media;
    QString tone;
    QString chime;
    std::unique_ptr<TestProgram> program;
};

// Writes the files that the rows refer to by name. If a check fails here, Qt Test runs none of the
// tests, so no test meets a file that was never written.
void tst_Unit3::initTestCase()
{
    QVERIFY(media.isValid());
    tone = media.filePath(QStringLiteral("tone.wav"));
    // Five seconds, so that the sound is still going after the 1.5 s for which neverSilent()
    // listens.
    QVERIFY(TestMedia::writeWave(tone, 5.0));
    chime = media.filePath(QStringLiteral("chime.wav"));
    // Short on purpose: repeat() counts how often it ends within 2.5 s, which leaves room for
    // about eight runs back to back.
    QVERIFY(TestMedia::writeWave(chime, 0.3));
    // A wave with no samples raises no message box, yet an alarm using it must still be heard.
    QVERIFY(TestMedia::writeWave(media.filePath(QStringLiteral("empty.wav")), 0.0));
    QVERIFY(TestMedia::writeNoteless(media.filePath(QStringLiteral("noteless.mid"))));
    // A file that exists but holds no media, for the failure that shows up only while reading.
    QFile notes(media.filePath(QStringLiteral("notes.txt")));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    QVERIFY(notes.write("Wake up at seven.\n") > 0);
}

// Runs before each row. The tick comes before the test has set up a slot, so nothing rings, and it
// gives the next tick an earlier one to be measured from. A test that needs to be without it calls
// start() again.
void tst_Unit3::init()
{
    start(QTime(11, 59, 58, 2));
    Form1->Timer1Timer();
}

void tst_Unit3::start(const QTime &time)
{
    program.reset();
    program = std::make_unique<TestProgram>(QDateTime(QDate(2026, 12, 15), time));
    TestMedia::silence(Form2->MediaPlayer1);
    TestMedia::silence(Form2->MediaPlayer2);
    TestMedia::silence(Form3->alarmSounds());
    Form1->Timer1->stop();
    // The button's first second, shortened: buttonIgnoresTheFirstSecond
    // presses it within and past a guard of its own.
    auto *guard = Form3->findChild<QTimer *>(QStringLiteral("buttonGuard"));
    QCOMPARE(guard->interval(), 1000);
    guard->setInterval(shortGuardMs);
}

// Runs after a failed row as well, so windows and players left open by one row do not reach the
// next.
void tst_Unit3::cleanup()
{
    program.reset();
}

void tst_Unit3::setUp(int slot, const SlotSetup &setup)
{
    (slot == 1 ? Form2->CheckBox1 : Form2->CheckBox3)->setChecked(setup.active);
    (slot == 1 ? Form2->Edit1 : Form2->Edit3)->setText(setup.time);
    (slot == 1 ? Form2->CheckBox2 : Form2->CheckBox4)->setChecked(setup.textOnly);
    // The word "tone" has to be caught first, or it would be taken for a file name in the folder.
    // Other names without a slash get the folder put in front, so "empty.wav" becomes a full path,
    // while "/nonexistent/alarm.wav" and "None." stay as they are.
    QString file = setup.file;
    if (file == u"tone")
        file = tone;
    else if (!file.contains(u'/') && file != u"None.")
        file = media.filePath(file);
    (slot == 1 ? Form2->Edit2 : Form2->Edit4)->setText(file);
}

// The clock is moved first because the tick reads it. This takes a time of day only; a test that
// moves to another day sets a full date and time and calls Timer1Timer() itself.
void tst_Unit3::tickAt(const QTime &time)
{
    program->clock.set(time);
    Form1->Timer1Timer();
}

void tst_Unit3::reminderLayout()
{
    QVERIFY(Form3->isHidden());
    QCOMPARE(Form3->pos(), QPoint(209, 171));
    QCOMPARE(Form3->size(), QSize(304, 219));
    // Without a frame there is no title bar to close the reminder from, and the second flag keeps
    // it above ordinary windows.
    QVERIFY(Form3->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(Form3->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(Form3->palette().color(QPalette::Window), QColor(Qt::yellow));
    auto *button = Form3->findChild<QPushButton *>("Button1");
    QCOMPARE(button->text(), QStringLiteral("Я проснулся!"));
    QVERIFY(button->font().bold() && button->font().italic());
    // Until a slot rings, the label shows its own name. Rows that expect no ring therefore compare
    // the marker with "Label2".
    QCOMPARE(marker(), QStringLiteral("Label2"));
}

// Every row follows the tick at 11:59:58 from init(). The marker gives the number of the slot that
// rang last. The file name column tells whether slot 1 has handed its file to the player, which an
// active slot does even when its time has not come.
void tst_Unit3::check_data()
{
    QTest::addColumn<SlotSetup>("slot1");
    QTest::addColumn<SlotSetup>("slot2");
    QTest::addColumn<QList<QTime>>("ticks");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<bool>("reminder");
    QTest::addColumn<bool>("player1Playing");
    QTest::addColumn<bool>("player2Playing");
    QTest::addColumn<QString>("player1FileName");

    // The time matches and the file is good, so only the unticked box can keep this slot quiet.
    const SlotSetup off{false, "12:00:00", false, "tone"};
    const SlotSetup sound{true, "12:00:00", false, "tone"};
    const SlotSetup textOnly{true, "12:00:00", true, "tone"};
    // One second after the tick at noon, to show that a slot does not ring ahead of its time.
    const SlotSetup other{true, "12:00:01", false, "tone"};
    // 2 ms past the full second is where the program aims its own timer, as
    // checkNowRunsTheTickAndRearms() shows.
    const QList<QTime> atNoon{QTime(12, 0, 0, 2)};
    const QString untouched;
    const QString copied = QStringLiteral("tone");

    QTest::newRow("inactive slot does nothing")
            << off << SlotSetup() << atNoon << "Label2" << false << false << false << untouched;
    QTest::newRow("active, time not reached")
            << other << SlotSetup() << atNoon << "Label2" << false << false << false << copied;
    QTest::newRow("active, time matches")
            << sound << SlotSetup() << atNoon << "1" << true << true << false << copied;
    QTest::newRow("text only shows the reminder in silence")
            << textOnly << SlotSetup() << atNoon << "1" << true << false << false << copied;
    QTest::newRow("slot 2 alone")
            << SlotSetup() << sound << atNoon << "2" << true << false << true << untouched;
    // Slot 1 is handled first and slot 2 then overwrites the marker, but both players stay open.
    QTest::newRow("both on one tick, marker ends as 2")
            << sound << sound << atNoon << "2" << true << true << true << copied;
    // No tick falls within 12:00:00 itself: one reads 11:59:59 and the next 12:00:01. The alarm
    // second lies between them and must still ring.
    QTest::newRow("late tick across the alarm second")
            << sound << SlotSetup() << QList<QTime>{QTime(11, 59, 59, 2), QTime(12, 0, 1, 700)}
            << "1" << true << true << false << copied;
    // The first tick is 2 ms short of noon and still belongs to 11:59:59. It must not use up the
    // ring that the tick 4 ms later has to bring.
    QTest::newRow("early tick before the boundary, then on time")
            << sound << SlotSetup() << QList<QTime>{QTime(11, 59, 59, 998), QTime(12, 0, 0, 2)}
            << "1" << true << true << false << copied;
    // The clock goes from 11:59:58 back to 11:00:00. That step must not be read as a span with
    // noon in it, and the following second is measured from the new time.
    QTest::newRow("clock set back: nothing passed over")
            << sound << SlotSetup() << QList<QTime>{QTime(11, 0, 0, 2), QTime(11, 0, 1, 2)}
            << "Label2" << false << false << false << copied;
    // After the step back to 11:00:00 the next tick comes two hours later, right on 13:00:00. A
    // long gap alone does not make an alarm missed: its second is the tick's own, so it rings with
    // sound.
    SlotSetup onePm = sound;
    onePm.time = QStringLiteral("13:00:00");
    QTest::newRow("2-hour gap onto the alarm second")
            << onePm << SlotSetup() << QList<QTime>{QTime(11, 0, 0, 2), QTime(13, 0, 0, 2)}
            << "1" << true << true << false << copied;
    // The leading space makes the text differ from the clock's "12:00:00". The slot stays quiet
    // although it is active and its file is handed over.
    SlotSetup padded = sound;
    padded.time = QStringLiteral(" 12:00:00");
    QTest::newRow("text equality is exact")
            << padded << SlotSetup() << atNoon << "Label2" << false << false << false << copied;
}

void tst_Unit3::check()
{
    QFETCH(SlotSetup, slot1);
    QFETCH(SlotSetup, slot2);
    QFETCH(QList<QTime>, ticks);
    QFETCH(QString, player1FileName);
    setUp(1, slot1);
    setUp(2, slot2);
    QSignalSpy opened1(Form2->MediaPlayer1, &TMediaPlayer::opened);
    QSignalSpy opened2(Form2->MediaPlayer2, &TMediaPlayer::opened);

    for (const QTime &time : ticks)
        tickAt(time);

    QTEST(marker(), "marker");
    QTEST(Form3->isVisible(), "reminder");
    QTEST(Form2->MediaPlayer1->isOpen(), "player1Playing");
    QTEST(Form2->MediaPlayer2->isOpen(), "player2Playing");
    QFETCH(bool, player1Playing);
    QFETCH(bool, player2Playing);
    // A failure found while the file is read is told in place of its open.
    if (player1Playing) {
        SOON_VERIFY(Form2->MediaPlayer1->isPlaying());
        SOON_COMPARE(opened1.size(), 1);
    }
    if (player2Playing) {
        SOON_VERIFY(Form2->MediaPlayer2->isPlaying());
        SOON_COMPARE(opened2.size(), 1);
    }
    QCOMPARE(Form2->MediaPlayer1->FileName(), player1FileName == u"tone" ? tone : player1FileName);
    showAskedBoxes();
    QVERIFY(program->script.messages.isEmpty());
}

// Ticks at 12:00:00.002 and 12:00:00.600 share one alarm second. Dismissing between them must not
// let the second tick ring again. What is remembered is the ring of that day, not the clock text,
// or the alarm would stay quiet on the next day.
void tst_Unit3::repeatedTickInOneSecondFiresOnce()
{
    setUp(1, {true, "12:00:00", false, "tone"});
    tickAt(QTime(12, 0, 0, 2));
    QVERIFY(Form3->isVisible());
    // Called directly, because a mouse click has no effect while the button is disabled just after
    // the reminder appears.
    Form3->Button1Click();
    QVERIFY(!Form2->MediaPlayer1->isOpen());

    tickAt(QTime(12, 0, 0, 600));
    QVERIFY(Form3->isHidden());
    QVERIFY(!Form2->MediaPlayer1->isOpen());

    // The next day at the same clock text it goes off again.
    program->clock.set(QDateTime(QDate(2026, 12, 16), QTime(12, 0, 0, 2)));
    Form1->Timer1Timer();
    QVERIFY(Form3->isVisible());
    QVERIFY(Form2->MediaPlayer1->isOpen());
}

void tst_Unit3::failingSlotDoesNotCostTheOther()
{
    setUp(1, {true, "12:00:00", false, "/nonexistent/alarm.wav"});
    setUp(2, {true, "12:00:00", false, "tone"});
    Form2->show();
    Form5->show();
    tickAt(QTime(12, 0, 0, 2));

    QCOMPARE(marker(), QStringLiteral("2"));
    QVERIFY(Form3->isVisible());
    QVERIFY(!Form2->MediaPlayer1->isOpen());
    QVERIFY(Form2->MediaPlayer2->isOpen());
    // The later steps of the tick still ran.
    QCOMPARE(Form2->Label6->text(), QStringLiteral("12:00:00"));
    QCOMPARE(Form5->Label1->text(), QStringLiteral("12:00:00"));
    QCOMPARE(Form1->Panel1->text(), QStringLiteral("Вторник"));
    SOON_COMPARE(program->script.messages.size(), 1);
    QCOMPARE(program->script.messages.first().icon, QMessageBox::Critical);
}

// Dismissing the reminder closes the players of the slots that rang and leaves alone a player
// started from its button. There is no column for starting slot 1 by hand: dismissal() does that
// in each row where slot 1 is inactive.
void tst_Unit3::dismissal_data()
{
    QTest::addColumn<SlotSetup>("slot1");
    QTest::addColumn<SlotSetup>("slot2");
    QTest::addColumn<bool>("playSlot2ByHand");
    QTest::addColumn<bool>("stopSlot1ByHand");
    QTest::addColumn<bool>("byCloseCommand");
    QTest::addColumn<bool>("player1OpenAfter");
    QTest::addColumn<bool>("player2OpenAfter");

    const SlotSetup sound{true, "12:00:00", false, "tone"};
    const SlotSetup textOnly{true, "12:00:00", true, "tone"};
    const SlotSetup idle{false, "12:00:00", false, "tone"};
    const SlotSetup broken{true, "12:00:00", false, "/nonexistent/alarm.wav"};

    QTest::newRow("slot 1 with sound; slot 2 playing from its button")
            << sound << idle << true << false << false << false << true;
    // Slot 2 rings without a sound of its own, so the dismissal must not reach over and stop slot
    // 1, which no alarm started.
    QTest::newRow("slot 2 text only while slot 1 plays from its button")
            << SlotSetup{false, "12:00:00", false, "tone"} << textOnly << false << false << false << true << false;
    QTest::newRow("both with sound") << sound << sound << false << false << false << false << false;
    QTest::newRow("player already stopped") << sound << idle << false << true << false << false << false;
    // The player was never opened, so the dismissal has nothing to close and must not raise
    // another message.
    QTest::newRow("open had failed") << broken << idle << false << false << false << false << false;
    QTest::newRow("reminder closed by the window manager")
            << sound << sound << false << false << true << false << false;
}

void tst_Unit3::dismissal()
{
    QFETCH(SlotSetup, slot1);
    QFETCH(SlotSetup, slot2);
    QFETCH(bool, playSlot2ByHand);
    QFETCH(bool, stopSlot1ByHand);
    setUp(1, slot1);
    setUp(2, slot2);
    if (playSlot2ByHand)
        Form2->Button6Click();
    if (!slot1.active)
        Form2->Button2Click();

    tickAt(QTime(12, 0, 0, 2));
    QVERIFY(Form3->isVisible());
    if (stopSlot1ByHand)
        Form2->Button3Click();
    showAskedBoxes();
    program->script.messages.clear();

    QFETCH(bool, byCloseCommand);
    SOON_VERIFY(Form3->Button1->isEnabled());
    if (byCloseCommand)
        QVERIFY(Form3->close());
    else
        QTest::mouseClick(Form3->Button1, Qt::LeftButton);

    QVERIFY(Form3->isHidden());
    QTEST(Form2->MediaPlayer1->isOpen(), "player1OpenAfter");
    QTEST(Form2->MediaPlayer2->isOpen(), "player2OpenAfter");
    showAskedBoxes();
    QVERIFY(program->script.messages.isEmpty());
}

void tst_Unit3::goesOffWithMainWindowHidden_data()
{
    QTest::addColumn<QString>("standIn");
    QTest::newRow("options window") << "options";
    QTest::newRow("compact clock") << "compact";
    QTest::newRow("main window minimised away") << "none";
}

void tst_Unit3::goesOffWithMainWindowHidden()
{
    QFETCH(QString, standIn);
    Form1->show();
    if (standIn == u"options")
        Form1->N4Click();
    else if (standIn == u"compact")
        Form1->N10Click();
    else
        Form1->hide();
    QVERIFY(Form1->isHidden());

    setUp(1, {true, "12:00:00", false, "tone"});
    program->clock.set(QTime(12, 0, 0, 2));
    Form1->Timer1->start(0);
    SOON_VERIFY(Form3->isVisible());
    QVERIFY(Form2->MediaPlayer1->isOpen());
}

// An alarm that should sound but cannot be heard gets the fallback tone. A file that cannot be
// opened or read brings a message box as well; one that is merely empty does not. A slot with text
// only, or a sound started from the Play button, never gets the tone.
void tst_Unit3::neverSilent_data()
{
    QTest::addColumn<SlotSetup>("slot1");
    QTest::addColumn<bool>("byHand");
    QTest::addColumn<bool>("failureBox");
    QTest::addColumn<bool>("tone");

    const auto sound = [](const char *file) { return SlotSetup{true, "12:00:00", false, file}; };
    QTest::newRow("missing file") << sound("/nonexistent/alarm.wav") << false << true << true;
    QTest::newRow("none marker") << sound("None.") << false << true << true;
    QTest::newRow("no media, found while reading") << sound("notes.txt") << false << true << true;
    QTest::newRow("wave without samples") << sound("empty.wav") << false << false << true;
    QTest::newRow("MIDI without notes") << sound("noteless.mid") << false << false << true;
    QTest::newRow("playing file") << sound("tone") << false << false << false;
    // With text only the file is not needed, so a missing one brings neither a box nor the tone.
    QTest::newRow("text only, missing file")
            << SlotSetup{true, "12:00:00", true, "/nonexistent/alarm.wav"} << false << false << false;
    QTest::newRow("Play button, missing file")
            << SlotSetup{false, "12:00:00", false, "/nonexistent/alarm.wav"} << true << true << false;
    QTest::newRow("Play button, wave without samples")
            << SlotSetup{false, "12:00:00", false, "empty.wav"} << true << false << false;
}

void tst_Unit3::neverSilent()
{
    QFETCH(SlotSetup, slot1);
    QFETCH(bool, byHand);
    QFETCH(bool, failureBox);
    QFETCH(bool, tone);
    setUp(1, slot1);
    AlarmSounds *sounds = Form3->alarmSounds();
    QSignalSpy toneStarted(sounds, &AlarmSounds::toneStarted);
    QSignalSpy played(Form2->MediaPlayer1, &TMediaPlayer::finished);
    QSignalSpy opened(Form2->MediaPlayer1, &TMediaPlayer::opened);

    if (byHand)
        Form2->Button2Click();
    else
        tickAt(QTime(12, 0, 0, 2));

    // The tone starts on the player's failure or its end without sound: by
    // hand, once the failure is told or the file played out, it is too late.
    if (tone) {
        SOON_VERIFY_WITH_TIMEOUT(sounds->isToneSounding(), 7000);
        // Told once its sink is ready.
        SOON_COMPARE(toneStarted.size(), 1);
    } else if (byHand && failureBox)
        SOON_COMPARE_WITH_TIMEOUT(program->script.messages.size(), 1, 7000);
    else if (byHand)
        SOON_COMPARE_WITH_TIMEOUT(played.size(), 1, 7000);
    else {
        // Where it does start, it is within some ms of the file's open (15
        // seen), where a file without sound is told; at once without a file.
        if (!slot1.textOnly)
            SOON_COMPARE(opened.size(), 1);
        QVERIFY(!toneStarted.wait(30));
    }
    if (failureBox)
        SOON_COMPARE_WITH_TIMEOUT(program->script.messages.size(), 1, 7000);
    showAskedBoxes();
    QCOMPARE(program->script.messages.size(), failureBox ? 1 : 0);
    QCOMPARE(toneStarted.size(), tone ? 1 : 0);

    if (!byHand) {
        QVERIFY(Form3->isVisible());
        SOON_VERIFY(Form3->Button1->isEnabled());
        QTest::mouseClick(Form3->Button1, Qt::LeftButton);
        QVERIFY(Form3->isHidden());
    }
    QVERIFY(!sounds->isToneSounding());
}

void tst_Unit3::repeat_data()
{
    QTest::addColumn<bool>("repeatOn");
    QTest::addColumn<bool>("byHand");
    QTest::addColumn<bool>("pastLimit");
    QTest::addColumn<int>("minRuns");
    QTest::addColumn<int>("maxRuns");

    // The chime lasts 0.3 s, as fast as it is read but where the limit
    // comes; each case listens until it is played out.
    QTest::newRow("off: once") << false << false << false << 1 << 1;
    QTest::newRow("on: again and again") << true << false << false << 4 << 100;
    QTest::newRow("on: not past the limit") << true << false << true << 2 << 4;
    QTest::newRow("on, Play button: once") << true << true << false << 1 << 1;
}

void tst_Unit3::repeat()
{
    QFETCH(bool, repeatOn);
    QFETCH(bool, byHand);
    QFETCH(bool, pastLimit);
    auto *action = Form1->findChild<QAction *>(QStringLiteral("repeatSoundAction"));
    QVERIFY(action);
    QVERIFY(action->isCheckable());
    QVERIFY(!action->isChecked());
    QCOMPARE(action->text(), QStringLiteral("&Повторять сигнал"));
    action->setChecked(repeatOn);
    setUp(1, {!byHand, "12:00:00", false, "chime.wav"});
    // Where the limit is reached the repeats go in real time: it comes while
    // one plays, not a few dozen runs on.
    if (pastLimit)
        TestMedia::playFirstRunsAtOnce(Form2->MediaPlayer1);
    else
        TestMedia::playAtOnce(Form2->MediaPlayer1);
    QSignalSpy runs(Form2->MediaPlayer1, &TMediaPlayer::finished);

    if (byHand)
        Form2->Button2Click();
    else
        tickAt(QTime(12, 0, 0, 2));
    QFETCH(int, minRuns);
    QFETCH(int, maxRuns);
    if (pastLimit) {
        // The limit, running since the ring, is reached once the chime has
        // played out twice (a running timer given an interval starts anew).
        SOON_VERIFY_WITH_TIMEOUT(runs.size() >= minRuns, 10000);
        auto *limit = Form1->ringer()->findChild<QTimer *>(QStringLiteral("ringLimit"));
        QVERIFY(limit && limit->isActive());
        Form1->ringer()->setRingLimit(1);
    }
    // A repeat starts as the run before it finishes: one that stopped for
    // good is not playing once its runs are in.
    SOON_VERIFY_WITH_TIMEOUT(runs.size() >= minRuns && (maxRuns >= 100 || !Form2->MediaPlayer1->isPlaying()), 10000);

    QVERIFY2(runs.size() >= minRuns && runs.size() <= maxRuns, qPrintable(QString::number(runs.size())));
    QCOMPARE(Form3->isVisible(), !byHand);
    QVERIFY(!Form3->alarmSounds()->isToneSounding());
    // Stopped for good once past the limit or without repeat.
    if (maxRuns < 100) {
        // Another run would start at once, and be playing by then.
        const int settled = runs.size();
        QTest::qWait(30);
        QCOMPARE(runs.size(), settled);
        QVERIFY(!Form2->MediaPlayer1->isPlaying());
    }
}

void tst_Unit3::buttonIgnoresTheFirstSecond_data()
{
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("before");
    QTest::newRow("click") << "click" << "";
    QTest::newRow("space") << "space" << "";
    QTest::newRow("click, shown again after a dismissal") << "click" << "dismissed";
}

void tst_Unit3::buttonIgnoresTheFirstSecond()
{
    QFETCH(QString, press);
    QFETCH(QString, before);
    setUp(1, {true, "12:00:00", false, "tone"});
    const auto pressButton = [&press] {
        if (press == u"click")
            QTest::mouseClick(Form3->Button1, Qt::LeftButton);
        else
            QTest::keyClick(Form3->Button1, Qt::Key_Space);
    };
    if (before == u"dismissed") {
        Form3->remind();
        SOON_VERIFY(Form3->Button1->isEnabled());
        pressButton();
        QVERIFY(Form3->isHidden());
    }
    auto *guard = Form3->findChild<QTimer *>(QStringLiteral("buttonGuard"));
    guard->setInterval(pressedGuardMs);

    tickAt(QTime(12, 0, 0, 2));
    QVERIFY(Form3->isVisible());
    QVERIFY(!Form3->Button1->isEnabled());
    QTest::qWait(pressedGuardMs - 100);
    pressButton();
    QVERIFY(!Form3->close());
    QVERIFY(Form3->isVisible());
    QVERIFY(Form2->MediaPlayer1->isOpen());

    // A second alarm while the reminder is up leaves the button live. Its
    // first second is over now (a running timer given an interval starts
    // anew).
    guard->setInterval(1);
    SOON_VERIFY_WITH_TIMEOUT(Form3->Button1->isEnabled(), pressedGuardMs);
    Form3->remind();
    QVERIFY(Form3->Button1->isEnabled());

    Form3->Button1->setFocus();
    pressButton();
    QVERIFY(Form3->isHidden());
    QVERIFY(!Form2->MediaPlayer1->isOpen());
}

void tst_Unit3::keyboardAndScreenReader_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("space") << int(Qt::Key_Space);
    QTest::newRow("return") << int(Qt::Key_Return);
    QTest::newRow("keypad enter") << int(Qt::Key_Enter);
}

// Once its first second has passed the button has the keyboard, so that a
// keyboard user dismisses without a Tab first; before that no key does.
// Screen readers see an alert that says which alarm it is.
void tst_Unit3::keyboardAndScreenReader()
{
    QFETCH(int, key);
    setUp(1, {true, "12:00:00", false, "tone"});

    tickAt(QTime(12, 0, 0, 2));
    QVERIFY(Form3->isVisible());
    QAccessibleInterface *reminder = QAccessible::queryAccessibleInterface(Form3);
    QCOMPARE(reminder->role(), QAccessible::AlertMessage);
    QCOMPARE(reminder->text(QAccessible::Name), QStringLiteral("Будильник 1: 12:00:00"));

    QWidget *focused = Form3->focusWidget() ? Form3->focusWidget() : Form3;
    QTest::keyClick(focused, Qt::Key(key));
    QVERIFY(Form3->isVisible());

    SOON_COMPARE(Form3->focusWidget(), static_cast<QWidget *>(Form3->Button1));
    QTest::keyClick(Form3->focusWidget(), Qt::Key(key));
    QVERIFY(Form3->isHidden());
    QVERIFY(!Form2->MediaPlayer1->isOpen());
}

void tst_Unit3::skipTheNextRing_data()
{
    // How the skip is taken back: left empty it stays in force, "untick" triggers the action
    // again, and "retype" edits the time.
    QTest::addColumn<QString>("undone");
    QTest::addColumn<QTime>("wokenAt");
    QTest::newRow("skipped, on time") << "" << QTime(12, 0, 0, 2);
    // An hour late would otherwise be reported as missed, so this row shows that the skip also
    // covers that notice.
    QTest::newRow("skipped, the gap passes over it") << "" << QTime(13, 0, 0, 2);
    QTest::newRow("skip undone before its second") << "untick" << QTime(12, 0, 0, 2);
    QTest::newRow("time typed anew at once drops the skip") << "retype" << QTime(12, 0, 0, 2);
}

// "Пропустить ближайший" names the ring it leaves out; that ring makes no
// sound, no reminder and no missed notice, and the next day's rings.
void tst_Unit3::skipTheNextRing()
{
    QFETCH(QString, undone);
    QFETCH(QTime, wokenAt);
    setUp(1, {true, "12:00:00", false, "tone"});
    tickAt(QTime(11, 59, 58));
    // Emitted by hand, as opening the menu would do, so that the entries can be looked at without
    // a popup on the screen.
    emit Form1->skipMenu->aboutToShow();
    QVERIFY(Form1->skipSlot1Action->isVisible());
    QVERIFY(!Form1->skipSlot2Action->isVisible());
    QVERIFY(!Form1->noSlotToSkipAction->isVisible());
    QCOMPARE(Form1->skipSlot1Action->text(), QStringLiteral("Будильник &1 — 15.12.2026 12:00:00"));
    Form1->skipSlot1Action->trigger();
    QCOMPARE(Form1->skippedRing(1), QDateTime(QDate(2026, 12, 15), QTime(12, 0)));
    // Leaving out today's ring moves the next alarm on by exactly one day.
    QCOMPARE(Form1->nextAlarmSecond(), QDateTime(QDate(2026, 12, 16), QTime(12, 0)));
    if (undone == u"untick") {
        Form1->skipSlot1Action->trigger();
    } else if (undone == u"retype") {
        // The text passes through another value and comes back to the same time. The skip must not
        // come back with it.
        Form2->Edit1->setText(QStringLiteral("12:00:0"));
        Form2->Edit1->setText(QStringLiteral("12:00:00"));
    }

    tickAt(wokenAt);
    QCOMPARE(Form3->isVisible(), !undone.isEmpty());
    QCOMPARE(Form2->MediaPlayer1->isOpen(), !undone.isEmpty());
    // Used up or taken back, the skip is gone after the tick, as it holds for one ring only.
    QVERIFY(!Form1->skipSlot1Action->isChecked());
    if (!undone.isEmpty())
        return;

    program->clock.set(QDateTime(QDate(2026, 12, 16), QTime(12, 0, 0, 2)));
    Form1->Timer1Timer();
    QVERIFY(Form3->isVisible());
    QVERIFY(Form2->MediaPlayer1->isOpen());
}

void tst_Unit3::onceSwitchesTheSlotOff_data()
{
    QTest::addColumn<bool>("once");
    QTest::addColumn<QString>("ending");
    QTest::newRow("once, dismissed") << true << "dismiss";
    QTest::newRow("once, snoozed, then the snoozed ring dismissed") << true << "snooze";
    QTest::newRow("once, missed") << true << "missed";
    QTest::newRow("every time, dismissed: stays on") << false << "dismiss";
}

// "Один раз": the slot rings at its next second, and unticks itself once
// that ring is over; a pending snooze is not the end of it.
void tst_Unit3::onceSwitchesTheSlotOff()
{
    QFETCH(bool, once);
    QFETCH(QString, ending);
    setUp(1, {true, "12:00:00", false, "tone"});
    Form2->setSlotOnce(1, once);
    QCOMPARE(Form2->GroupBox2->title(), once ? QStringLiteral(" Будильник 1 — один раз ") : QStringLiteral(" Будильник 1 "));
    if (ending == u"missed") {
        tickAt(QTime(12, 20, 0, 2));
        QCOMPARE(Form3->noticeLabel->text(), QStringLiteral("Пропущен будильник 1: 12:00:00"));
    } else {
        tickAt(QTime(12, 0, 0, 2));
        QVERIFY(Form2->MediaPlayer1->isOpen());
        QVERIFY(Form2->CheckBox1->isChecked());
        if (ending == u"snooze") {
            Form1->ringer()->snooze(10);
            QVERIFY(Form2->CheckBox1->isChecked());
            tickAt(QTime(12, 10, 0, 2));
            QVERIFY(Form2->MediaPlayer1->isOpen());
            QVERIFY(Form2->CheckBox1->isChecked());
        }
        Form1->ringer()->dismiss();
    }
    QCOMPARE(Form2->CheckBox1->isChecked(), !once);
    QVERIFY(Form3->isVisible() == (ending == u"missed"));
    // Off, it does not ring the next day.
    tickAt(QTime(23, 0));
    program->clock.set(QDateTime(QDate(2026, 12, 16), QTime(12, 0, 0, 2)));
    Form1->Timer1Timer();
    QCOMPARE(Form2->MediaPlayer1->isOpen(), !once);
}

void tst_Unit3::snoozeIsOffAtFirst()
{
    QVERIFY(Form1->snoozeOffAction->isChecked());
    QCOMPARE(Form1->snoozeMinutes(), 0);
    setUp(1, {true, "12:00:00", false, "tone"});
    tickAt(QTime(12, 0, 0, 2));
    QVERIFY(Form3->isVisible());
    QVERIFY(Form3->snoozeButton->isHidden());
    QCOMPARE(Form3->Button1->pos(), QPoint(100, 97));
}

// The snooze is pressed at 12:00 for ten minutes, so the ring is due at 12:10:00. Back at 12:13 it
// is 3 minutes late and still rings; back at 12:25 it is 15 minutes late and is only reported as
// missed.
void tst_Unit3::snoozeRingsAgain_data()
{
    QTest::addColumn<QTime>("backAt");
    QTest::addColumn<bool>("untick");
    QTest::addColumn<bool>("sounds");
    QTest::addColumn<QStringList>("notices");
    QTest::newRow("on time") << QTime(12, 10, 0, 2) << false << true << QStringList{"Отложен 1 раз"};
    QTest::newRow("late") << QTime(12, 13, 0, 2) << false << true
                          << QStringList{"Будильник 1 (12:10:00) опоздал на 3 мин", "Отложен 1 раз"};
    QTest::newRow("missed") << QTime(12, 25, 0, 2) << false << false
                            << QStringList{"Пропущен будильник 1: 12:10:00"};
    QTest::newRow("slot unticked meanwhile") << QTime(12, 10, 0, 2) << true << false << QStringList();
}

// With a length chosen the reminder offers a snooze: the sound stops, the
// reminder goes, and the same slot rings again that long after the press,
// as any ring: late, or missed when far too late.
void tst_Unit3::snoozeRingsAgain()
{
    QFETCH(QTime, backAt);
    QFETCH(bool, untick);
    QFETCH(bool, sounds);
    QFETCH(QStringList, notices);
    Form1->snooze10Action->trigger();
    setUp(1, {true, "12:00:00", false, "tone"});
    tickAt(QTime(12, 0, 0, 2));
    QVERIFY(Form3->isVisible());
    QVERIFY(Form3->snoozeButton->isVisible());
    QCOMPARE(Form3->snoozeButton->text(), QStringLiteral("&Отложить на 10 мин"));
    // The two buttons side by side wear one face, and the longer text fits.
    QCOMPARE(Form3->snoozeButton->font(), Form3->Button1->font());
    QCOMPARE(QFontInfo(Form3->snoozeButton->font()).family(), QFontInfo(Form3->Button1->font()).family());
    for (const QPalette::ColorRole role : {QPalette::Button, QPalette::ButtonText, QPalette::Window})
        QCOMPARE(Form3->snoozeButton->palette().color(role), Form3->Button1->palette().color(role));
    const QFontMetrics metrics = Form3->snoozeButton->fontMetrics();
    QVERIFY(Form3->snoozeButton->sizeHint().width() - metrics.horizontalAdvance(QStringLiteral("Отложить на 10 мин"))
                    + metrics.horizontalAdvance(QStringLiteral("Отложить на 30 мин"))
            <= Form3->snoozeButton->width());
    QVERIFY(Form3->Button1->geometry().right() < Form3->snoozeButton->x());
    QVERIFY(Form3->snoozeButton->geometry().right() < Form3->width());
    QVERIFY(!Form3->snoozeButton->isEnabled());
    SOON_VERIFY(Form3->snoozeButton->isEnabled());
    QTest::mouseClick(Form3->snoozeButton, Qt::LeftButton);
    QVERIFY(Form3->isHidden());
    QVERIFY(!Form2->MediaPlayer1->isOpen());
    QCOMPARE(Form1->ringer()->snoozedUntil(1), QDateTime(QDate(2026, 12, 15), QTime(12, 10)));
    QCOMPARE(Form1->nextAlarmSecond(), QDateTime(QDate(2026, 12, 15), QTime(12, 10)));

    tickAt(QTime(12, 5));
    QVERIFY(Form3->isHidden());
    // The clocks' tooltip names the snooze, not the slot's ring tomorrow.
    QCOMPARE(program->program.forecasts()->nearestText(),
             QStringLiteral("Будильник 1 отложен до 12:10:00, через 5 мин"));
    if (untick) {
        Form2->CheckBox1->setChecked(false);
        tickAt(QTime(12, 5, 1));
    }
    tickAt(backAt);
    QCOMPARE(Form3->isVisible(), !notices.isEmpty());
    QCOMPARE(Form2->MediaPlayer1->isOpen(), sounds);
    QCOMPARE(Form3->noticeLabel->text(), notices.join(u'\n'));
    QVERIFY(!Form1->ringer()->snoozedUntil(1).isValid());
}

// The last tick before `wokenAt` is the one at 11:59:58, so each row is a gap such as a sleeping
// computer leaves. The length of the delay decides between a plain ring, a ring with a notice and
// a silent notice.
void tst_Unit3::lateAndMissed_data()
{
    QTest::addColumn<SlotSetup>("slot1");
    QTest::addColumn<SlotSetup>("slot2");
    QTest::addColumn<QTime>("wokenAt");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<bool>("player1Open");
    QTest::addColumn<bool>("player2Open");
    QTest::addColumn<QStringList>("notices");
    QTest::addColumn<QList<int>>("judgedSlots");

    const SlotSetup sound{true, "12:00:00", false, "tone"};
    const SlotSetup quarterPast{true, "12:15:00", false, "tone"};

    QTest::newRow("late by seconds: rings, no notice")
            << sound << SlotSetup() << QTime(12, 0, 30, 2) << "1" << true << false << QStringList{}
            << QList<int>{1};
    QTest::newRow("3 min late: rings and says so")
            << sound << SlotSetup() << QTime(12, 3, 0, 2) << "1" << true << false
            << QStringList{"Будильник 1 (12:00:00) опоздал на 3 мин"} << QList<int>{1};
    // A missed alarm opens no player and does not count as a ring, which is why the marker keeps
    // its first text.
    QTest::newRow("20 min late: shown in silence as missed")
            << sound << SlotSetup() << QTime(12, 20, 0, 2) << "Label2" << false << false
            << QStringList{"Пропущен будильник 1: 12:00:00"} << QList<int>{1};
    // At 12:20 slot 1 is 20 minutes late and slot 2 only 5. The first is reported and the second
    // rings, with both lines in one reminder in slot order.
    QTest::newRow("one missed, the other late, on one tick")
            << sound << quarterPast << QTime(12, 20, 0, 2) << "2" << false << true
            << QStringList{"Пропущен будильник 1: 12:00:00", "Будильник 2 (12:15:00) опоздал на 5 мин"}
            << QList<int>{1, 2};
}

void tst_Unit3::lateAndMissed()
{
    QFETCH(SlotSetup, slot1);
    QFETCH(SlotSetup, slot2);
    QFETCH(QTime, wokenAt);
    QFETCH(QStringList, notices);
    setUp(1, slot1);
    setUp(2, slot2);
    QStringList signalled;
    QList<int> judged;
    // Each judgement is recorded, but its text only when there is one. A ring that is 30 s late
    // therefore fills `judged` and leaves `signalled` empty.
    connect(Form1, &TForm1::alarmJudged, this, [&](const AlarmDecision &decision) {
        judged << decision.slot;
        if (!decision.notice().isEmpty())
            signalled << decision.notice();
    });

    tickAt(wokenAt);

    QVERIFY(Form3->isVisible());
    QTEST(marker(), "marker");
    QTEST(Form2->MediaPlayer1->isOpen(), "player1Open");
    QTEST(Form2->MediaPlayer2->isOpen(), "player2Open");
    auto *notice = Form3->findChild<QLabel *>("noticeLabel");
    QCOMPARE(notice->isVisible(), !notices.isEmpty());
    QCOMPARE(notice->text(), notices.join(u'\n'));
    QCOMPARE(signalled, notices);
    QTEST(judged, "judgedSlots");

    // The next ticks judge nothing again.
    signalled.clear();
    // Later ticks start from the one just run, so the alarm is no longer in their span, while the
    // reminder keeps its lines.
    tickAt(wokenAt.addSecs(1));
    tickAt(wokenAt.addSecs(2));
    QVERIFY(signalled.isEmpty());
    QCOMPARE(notice->text(), notices.join(u'\n'));
}

// With no earlier tick, the moment the program started takes its place. Only seconds after the
// start's own count as passed over.
void tst_Unit3::gapBeforeTheFirstTick_data()
{
    QTest::addColumn<QTime>("startedAt");
    QTest::addColumn<QTime>("firstTickAt");
    QTest::addColumn<bool>("rings");
    QTest::addColumn<QString>("notice");

    // Noon is 65 s back at the first tick, and the notice gives whole minutes: 1.
    QTest::newRow("stopped across it before the first tick: rings late")
            << QTime(11, 59, 52, 600) << QTime(12, 1, 5, 2) << true << "Будильник 1 (12:00:00) опоздал на 1 мин";
    QTest::newRow("passed over by a late first tick: rings") << QTime(11, 59, 59, 700) << QTime(12, 0, 1, 2)
                                                              << true << QString();
    // The program started 300 ms into the alarm second, so that second is not among those passed
    // over since.
    QTest::newRow("its second is the start's own: stays quiet") << QTime(12, 0, 0, 300) << QTime(12, 0, 1, 2)
                                                                 << false << QString();
}

void tst_Unit3::gapBeforeTheFirstTick()
{
    QFETCH(QTime, startedAt);
    QFETCH(QTime, firstTickAt);
    QFETCH(QString, notice);
    // Replaces the program from init(), whose tick at 11:59:58 would otherwise be the earlier one.
    start(startedAt);
    setUp(1, {true, "12:00:00", false, "tone"});

    tickAt(firstTickAt);

    QTEST(Form3->isVisible(), "rings");
    QTEST(Form2->MediaPlayer1->isOpen(), "rings");
    QCOMPARE(Form3->findChild<QLabel *>("noticeLabel")->text(), notice);
}

void tst_Unit3::noticeStartsAfreshAfterDismissal()
{
    setUp(1, {true, "12:00:00", true, "tone"});
    // Four minutes late, so that there is a notice which the next ring could wrongly keep.
    tickAt(QTime(12, 4, 0, 2));
    auto *notice = Form3->findChild<QLabel *>("noticeLabel");
    QVERIFY(notice->isVisible());
    Form3->Button1Click();

    // A tick one second before noon on the next day makes the ring that follows punctual, with
    // nothing to report.
    program->clock.set(QDateTime(QDate(2026, 12, 16), QTime(11, 59, 59, 2)));
    Form1->Timer1Timer();
    tickAt(QTime(12, 0, 0, 2));
    QVERIFY(Form3->isVisible());
    QVERIFY(notice->isHidden());
    QCOMPARE(notice->text(), QString());
}

void tst_Unit3::checkNowRunsTheTickAndRearms()
{
    setUp(1, {true, "12:00:00", false, "tone"});
    // Long enough that the timer does not fire by itself before checkNow() is called.
    Form1->Timer1->start(5000);
    program->clock.set(QTime(12, 0, 0, 400));
    Form1->checkNow();
    QVERIFY(Form3->isVisible());
    QCOMPARE(Form1->Label1->text(), QStringLiteral("12:00:00"));
    QVERIFY(Form2->MediaPlayer1->isOpen());
    // At 400 ms into the second the next one is 600 ms away, and the 2 ms put the tick just past
    // the boundary: 598 ms.
    QCOMPARE(Form1->Timer1->interval(), 1000 - 400 + 2);
    QVERIFY(Form1->Timer1->isActive());
}

// Provides main() with an application object. The class with Q_OBJECT stands in this .cpp, so the
// generated moc code has to be included after it.
QTEST_MAIN(tst_Unit3)
#include "tst_unit3.moc"
