#include "FakeNotificationServer.h"
#include "FakeSpeaker.h"
#include "Soon.h"
#include "TestMedia.h"
#include "TestProgram.h"
#include "TestSoundServer.h"

#include "AlarmRinger.h"
#include "DesktopNotifier.h"
#include "ForecastAnnouncer.h"
#include "LoudRing.h"
#include "PulseMixer.h"
#include "SilenceWarnings.h"
#include "SingleInstance.h"
#include "SpokenTime.h"
#include "TMediaPlayer.h"
#include "TrayIcon.h"
#include "TrayPresence.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QAccessible>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>

// The program as main() builds it, with what only the whole program
// wires: the loud ring, the silence warnings and the later start's --stop
// and --snooze. On a session bus of the test's own (dbus-run-session), with
// a notification server and a sound server of its own.
class tst_Program : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandLineEndsTheRing_data();
    void commandLineEndsTheRing();
    void loudRingPutsTheLevelBack_data();
    void loudRingPutsTheLevelBack();
    void levelLeftByADeadRunIsPutBack();
    void silenceIsWarnedAtTheRing_data();
    void silenceIsWarnedAtTheRing();
    void endWarnsOfAlarmsNotRemembered_data();
    void endWarnsOfAlarmsNotRemembered();
    void firstForecastSaysSettingsAreForgotten_data();
    void firstForecastSaysSettingsAreForgotten();
    void labelNamesTheSlot();
    void trayIconTellsTheNextRing_data();
    void trayIconTellsTheNextRing();
    void closingWithTheTrayIcon_data();
    void closingWithTheTrayIcon();
    void timeIsSpokenBeforeTheSound_data();
    void timeIsSpokenBeforeTheSound();
    void ringWaitsForTheSpeechService_data();
    void ringWaitsForTheSpeechService();
    void timeIsSpokenBeforeEachRepeat_data();
    void timeIsSpokenBeforeEachRepeat();

private:
    // The program started on 2026-12-15 at 11:59:58, its timer stopped:
    // the test ticks it. Slot 1, with sound, is set for 12:00:00.
    void start(bool trayPresent = false);
    void ring();
    void chooseSnooze(int minutes);
    void waitForTheButtons();
    SingleInstance::Reply ask(const QByteArray &request);

    QTemporaryDir media;
    QTemporaryDir sockets;
    QString tone;
    // Played out in a moment: for its repeats.
    QString chime;
    QDBusConnection serverBus{QStringLiteral("unset")};
    std::unique_ptr<FakeNotificationServer> notices;
    std::unique_ptr<TestSoundServer> sound;
    std::unique_ptr<TestProgram> program;
    std::unique_ptr<SingleInstance> instance;
    // The voice the program is given: there unless a test says otherwise.
    bool speechService = true;
    // The service is still opening when the program gets it.
    bool speechOpensLate = false;
    QPointer<FakeSpeaker> speaker;
};

void tst_Program::initTestCase()
{
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("needs a session bus of its own: run under dbus-run-session");
    if (!TestSoundServer::isInstalled())
        QSKIP("PulseAudio is needed");
    QVERIFY(media.isValid());
    QVERIFY(sockets.isValid());
    tone = media.filePath(QStringLiteral("tone.wav"));
    QVERIFY(TestMedia::writeWave(tone, 5.0));
    chime = media.filePath(QStringLiteral("chime.wav"));
    QVERIFY(TestMedia::writeWave(chime, 0.3));
    serverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("server"));
    QVERIFY(serverBus.isConnected());
    // The sound server's folder becomes $HOME: GStreamer's registry of its
    // plugins stays in the cache it was in, rather than made anew each run.
    if (qEnvironmentVariableIsEmpty("XDG_CACHE_HOME")) {
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    }
    sound = std::make_unique<TestSoundServer>();
    sound->start();
}

void tst_Program::init()
{
    notices = std::make_unique<FakeNotificationServer>(serverBus);
    QVERIFY(serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), notices.get(),
                                     QDBusConnection::ExportAllSlots));
    QVERIFY(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    // Each case finds the output at full volume, unmuted, with no level
    // left to put back.
    sound->setLevel(QStringLiteral("100%"), false);
    const QString saved = LoudRing::savedPath(sound->folder());
    QFile::remove(saved);
    QDir().rmdir(saved);
    QVERIFY(!QFileInfo::exists(saved));
    speechService = true;
    speechOpensLate = false;
}

void tst_Program::cleanup()
{
    instance.reset();
    program.reset();
    sound->resume();
    serverBus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    serverBus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    notices.reset();
}

void tst_Program::start(bool trayPresent)
{
    program = std::make_unique<TestProgram>(QDateTime(QDate(2026, 12, 15), QTime(11, 59, 58, 2)),
                                            [this, trayPresent](Program::Outside &outside) {
                                                outside.trayPresent = [trayPresent] { return trayPresent; };
                                                outside.sessionBus = QDBusConnection::sessionBus();
                                                outside.soundServer = true;
                                                outside.privateFolder = sound->folder();
                                                outside.speaker = [this](QObject *parent) {
                                                    speaker = new FakeSpeaker(parent);
                                                    speaker->available = speechService && !speechOpensLate;
                                                    speaker->opening = speechOpensLate;
                                                    return speaker.data();
                                                };
                                            });
    TestMedia::silence(Form2->MediaPlayer1);
    TestMedia::silence(Form2->MediaPlayer2);
    TestMedia::silence(Form3->alarmSounds());
    Form1->Timer1->stop();
    // Waited out, never measured here.
    Form3->findChild<QTimer *>(QStringLiteral("buttonGuard"))->setInterval(1);
    instance = std::make_unique<SingleInstance>(sockets.filePath(QStringLiteral("clock.socket")));
    QVERIFY(instance->listen());
    program->program.serve(*instance);
    Form1->Timer1Timer();
    Form2->CheckBox1->setChecked(true);
    Form2->Edit1->setText(QStringLiteral("12:00:00"));
    Form2->Edit2->setText(tone);
    // As the clock's mixer and its view of the tray are by the ring of a
    // slot set long before.
    SOON_VERIFY(program->program.mixer()->state().serverReachable);
    auto *tray = program->program.findChild<TrayPresence *>();
    QVERIFY(tray);
    SOON_VERIFY(tray->isKnown());
    // Waited out too, and shortened only now: a notice of the slot set above
    // comes once the case waits, after what it changes first (a settling
    // timer given an interval starts anew).
    program->program.forecasts()->setSettleDelay(1);
    program->program.silenceWarnings()->setSettleDelay(1);
}

void tst_Program::ring()
{
    program->clock.set(QTime(12, 0, 0, 2));
    Form1->Timer1Timer();
    QVERIFY(Form3->isVisible());
}

void tst_Program::chooseSnooze(int minutes)
{
    for (QAction *length : Form1->snoozeLengths->actions()) {
        if (length->property("minutes").toInt() == minutes)
            length->trigger();
    }
    QCOMPARE(Form1->snoozeMinutes(), minutes);
}

void tst_Program::waitForTheButtons()
{
    SOON_VERIFY(Form3->Button1->isEnabled());
}

// As `quillbell --stop` asks: from another process, while the clock's own
// loop answers.
SingleInstance::Reply tst_Program::ask(const QByteArray &request)
{
    auto reply = std::async(std::launch::async, SingleInstance::ask, instance->name(), request);
    const auto answered = [&reply] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    [&] { SOON_VERIFY(answered()); }();
    return answered() ? reply.get() : SingleInstance::Reply();
}

void tst_Program::commandLineEndsTheRing_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("snoozedFirst");
    QTest::addColumn<bool>("ringing");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QTime>("snoozedTo");
    QTest::newRow("--stop while ringing") << 0 << false << true << QByteArray("stop") << QTime();
    QTest::newRow("--stop while snoozed") << 10 << true << true << QByteArray("stop") << QTime();
    QTest::newRow("--snooze, no length chosen") << 0 << false << true << QByteArray("snooze") << QTime(12, 10);
    QTest::newRow("--snooze, 5 minutes chosen") << 5 << false << true << QByteArray("snooze") << QTime(12, 5);
    QTest::newRow("--snooze with nothing ringing") << 0 << false << false << QByteArray("snooze") << QTime();
}

// --stop ends the ring and any snooze; --snooze puts off what rings, by the
// length chosen or else ten minutes.
void tst_Program::commandLineEndsTheRing()
{
    QFETCH(int, minutes);
    QFETCH(bool, snoozedFirst);
    QFETCH(bool, ringing);
    QFETCH(QByteArray, request);
    QFETCH(QTime, snoozedTo);
    start();
    chooseSnooze(minutes);
    if (ringing) {
        ring();
        QVERIFY(Form2->MediaPlayer1->isOpen());
    }
    if (snoozedFirst) {
        waitForTheButtons();
        Form3->snoozeButtonClick();
        QVERIFY(Form1->ringer()->snoozedUntil(1).isValid());
    }

    const SingleInstance::Reply reply = ask(request);
    QCOMPARE(reply.answer, SingleInstance::Answer::Answered);
    QCOMPARE(reply.text, QByteArray());
    QVERIFY(Form3->isHidden());
    QVERIFY(!Form2->MediaPlayer1->isOpen());
    QVERIFY(!Form1->ringer()->isRinging());
    QCOMPARE(Form1->ringer()->snoozedUntil(1),
             snoozedTo.isValid() ? QDateTime(QDate(2026, 12, 15), snoozedTo) : QDateTime());
}

void tst_Program::loudRingPutsTheLevelBack_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("dismissed") << QStringLiteral("dismiss");
    QTest::newRow("reminder closed") << QStringLiteral("close");
    QTest::newRow("snoozed") << QStringLiteral("snooze");
    QTest::newRow("--stop") << QStringLiteral("stop");
    QTest::newRow("--snooze") << QStringLiteral("--snooze");
    QTest::newRow("rung long enough") << QStringLiteral("limit");
    QTest::newRow("Выход") << QStringLiteral("quit");
    QTest::newRow("Выход, the server hung: left for the next start") << QStringLiteral("quit hung");
}

// "Будить громко": the muted output is unmuted and raised for the ring, and
// comes back exactly however the ring ends; past the ring's limit it comes
// back while the reminder stays.
void tst_Program::loudRingPutsTheLevelBack()
{
    QFETCH(QString, ending);
    sound->setLevel(QStringLiteral("30%"), true);
    const TestSoundServer::Level before = sound->level();
    start();
    chooseSnooze(10);
    Form1->loudRingAction->setChecked(true);
    ring();
    const quint32 loud = quint32(LoudRing::loudVolume * TestSoundServer::norm);
    SOON_COMPARE(sound->level(), (TestSoundServer::Level{false, {loud, loud}}));
    QVERIFY(QFile::exists(LoudRing::savedPath(sound->folder())));

    waitForTheButtons();
    if (ending == u"limit") {
        // Reached now: the limit runs since the ring, and a running timer
        // given an interval starts anew.
        auto *limit = Form1->ringer()->findChild<QTimer *>(QStringLiteral("ringLimit"));
        QVERIFY(limit && limit->isActive());
        Form1->ringer()->setRingLimit(1);
        SOON_COMPARE(sound->level(), before);
        QVERIFY(Form3->isVisible());
        QVERIFY(!QFile::exists(LoudRing::savedPath(sound->folder())));
        return;
    }
    if (ending.startsWith(u"quit")) {
        const bool hung = ending.endsWith(u"hung");
        constexpr int exitWait = 200;
        if (hung) {
            program->program.loudRing()->setExitWait(exitWait);
            sound->pause();
        }
        QTimer::singleShot(0, this, [] { Form1->N2Click(); });
        QElapsedTimer ended;
        ended.start();
        QCOMPARE(QCoreApplication::exec(), 0);
        // Nothing runs after the end to finish the job: it is done by then.
        if (!hung) {
            QCOMPARE(sound->level(), before);
            QVERIFY(!QFile::exists(LoudRing::savedPath(sound->folder())));
            return;
        }
        QVERIFY(ended.elapsed() < 3 * exitWait);
        QVERIFY(QFile::exists(LoudRing::savedPath(sound->folder())));
        instance.reset();
        program.reset();
        sound->resume();
        start();
        SOON_COMPARE(sound->level(), before);
        QVERIFY(!QFile::exists(LoudRing::savedPath(sound->folder())));
        return;
    }
    if (ending == u"dismiss")
        QTest::mouseClick(Form3->Button1, Qt::LeftButton);
    else if (ending == u"close")
        QVERIFY(Form3->close());
    else if (ending == u"snooze")
        QTest::mouseClick(Form3->snoozeButton, Qt::LeftButton);
    else
        QCOMPARE(ask(ending.mid(ending.startsWith(u'-') ? 2 : 0).toLatin1()).answer, SingleInstance::Answer::Answered);
    QVERIFY(Form3->isHidden());
    SOON_COMPARE(sound->level(), before);
    QVERIFY(!QFile::exists(LoudRing::savedPath(sound->folder())));
}

// The clock died while it rang loud: the next start puts the level back.
void tst_Program::levelLeftByADeadRunIsPutBack()
{
    sound->setLevel(QStringLiteral("30%"), true);
    const TestSoundServer::Level before = sound->level();
    start();
    Form1->loudRingAction->setChecked(true);
    ring();
    const quint32 loud = quint32(LoudRing::loudVolume * TestSoundServer::norm);
    SOON_COMPARE(sound->level(), (TestSoundServer::Level{false, {loud, loud}}));
    // Gone without an ending, as after kill -9.
    instance.reset();
    program.reset();
    QVERIFY(QFile::exists(LoudRing::savedPath(sound->folder())));
    QCOMPARE(sound->level(), (TestSoundServer::Level{false, {loud, loud}}));

    start();
    SOON_COMPARE(sound->level(), before);
    QVERIFY(!QFile::exists(LoudRing::savedPath(sound->folder())));
}

void tst_Program::silenceIsWarnedAtTheRing_data()
{
    QTest::addColumn<bool>("loudRing");
    QTest::addColumn<bool>("levelSavable");
    QTest::newRow("loud ring off: warned") << false << true;
    QTest::newRow("loud ring on: raised instead") << true << true;
    QTest::newRow("loud ring on, its level unsavable: warned, not raised") << true << false;
}

// A muted output is warned of when the slot is set, and again as it rings,
// unless the loud ring sees to it: then the warning goes with the silence.
void tst_Program::silenceIsWarnedAtTheRing()
{
    QFETCH(bool, loudRing);
    QFETCH(bool, levelSavable);
    sound->setLevel(QStringLiteral("10%"), true);
    const TestSoundServer::Level before = sound->level();
    if (!levelSavable)
        QVERIFY(QDir().mkdir(LoudRing::savedPath(sound->folder())));
    start();
    Form1->loudRingAction->setChecked(loudRing);
    SOON_VERIFY(!Form2->slot1Silence->isHidden());
    const QString summary = Form2->slot1Silence->text();
    QVERIFY2(summary.startsWith(QStringLiteral("Звук выключен: будильник 1 в 12:00:00")), qPrintable(summary));
    SOON_COMPARE(notices->count(summary), 1);

    ring();
    if (!loudRing || !levelSavable) {
        SOON_COMPARE(notices->count(summary), 2);
        QVERIFY(!Form2->slot1Silence->isHidden());
        // A raise would be carried out within some ms (10 seen).
        QTest::qWait(50);
        QCOMPARE(sound->level(), before);
        return;
    }
    SOON_VERIFY(Form2->slot1Silence->isHidden());
    SOON_COMPARE(notices->closed.size(), 1);
    QCOMPARE(notices->count(summary), 1);
}

void tst_Program::endWarnsOfAlarmsNotRemembered_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("slot1");
    QTest::addColumn<bool>("slot2");
    QTest::addColumn<bool>("remembering");
    QTest::addColumn<QString>("warning");
    const QString slot1 = QStringLiteral("Будильник 1 (12:00:00) не сработает: Quillbell закрыт");
    QTest::newRow("Выход, slot 1 on") << QStringLiteral("Выход") << true << false << false << slot1;
    QTest::newRow("main window closed, slot 1 on") << QStringLiteral("close") << true << false << false << slot1;
    QTest::newRow("session's end, slot 1 on") << QStringLiteral("session") << true << false << false << slot1;
    QTest::newRow("Выход, slot 2 on") << QStringLiteral("Выход") << false << true << false
                                      << QStringLiteral("Будильник 2 (13:30:00) не сработает: Quillbell закрыт");
    QTest::newRow("main window closed, both on")
            << QStringLiteral("close") << true << true << false
            << QStringLiteral("Будильник 1 (12:00:00) и будильник 2 (13:30:00) не сработают: Quillbell закрыт");
    QTest::newRow("Выход, none on") << QStringLiteral("Выход") << false << false << false << QString();
    QTest::newRow("Выход, remembered") << QStringLiteral("Выход") << true << true << true << QString();
    QTest::newRow("session's end, remembered") << QStringLiteral("session") << true << false << true << QString();
}

// However the program ends, the alarms a run without remembering takes with
// it are named; the end itself is as before.
void tst_Program::endWarnsOfAlarmsNotRemembered()
{
    QFETCH(QString, end);
    QFETCH(bool, slot1);
    QFETCH(bool, slot2);
    QFETCH(bool, remembering);
    QFETCH(QString, warning);
    start();
    program->program.show();
    Form2->Edit3->setText(QStringLiteral("13:30:00"));
    Form2->CheckBox3->setChecked(slot2);
    Form2->CheckBox1->setChecked(slot1);
    Form1->rememberSettingsAction->setChecked(remembering);

    QTimer::singleShot(0, this, [end] {
        if (end == QStringLiteral("Выход")) {
            Form1->N2->trigger();
        } else if (end == QStringLiteral("close")) {
            Form1->close();
        } else {
            // What Qt does at the session manager's "die".
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(qApp, &quit);
        }
    });
    QCOMPARE(QCoreApplication::exec(), 0);

    // Sent after any warning on the same connection, so it arrives after it.
    program->program.notifier()->inform(QStringLiteral("marker"), DesktopNotifier::Urgency::Low);
    SOON_COMPARE(notices->count(QStringLiteral("marker")), 1);
    QStringList warnings;
    for (const FakeNotificationServer::Notice &notice : std::as_const(notices->notices)) {
        if (notice.summary.contains(QStringLiteral("не сработа"))) {
            warnings.append(notice.summary);
            QCOMPARE(notice.body, QStringLiteral("Настройки не запоминаются (Установка → Запоминать настройки)"));
            QCOMPARE(notice.actions, QStringList());
        }
    }
    QCOMPARE(warnings, warning.isEmpty() ? QStringList() : QStringList{warning});
}

// A slot's label is in its forecast notice, its ring's notification, on
// the reminder in large type and in the reminder's accessible name; a slot
// without one rings as ever.
void tst_Program::labelNamesTheSlot()
{
    start();
    Form2->setSlotLabel(1, QStringLiteral("  Работа  "));
    QCOMPARE(Form2->slotLabel(1), QStringLiteral("Работа"));
    SOON_COMPARE(notices->count(
                         QStringLiteral("Будильник 1 «Работа» сработает 15.12.2026 в 12:00:00, меньше чем через минуту")),
                 1);
    ring();
    SOON_COMPARE(notices->count(QStringLiteral("Будильник 1: 12:00:00 — Работа")), 1);
    QVERIFY(Form3->alarmLabel->isVisible());
    QCOMPARE(Form3->alarmLabel->text(), QStringLiteral("Работа"));
    QVERIFY(Form3->alarmLabel->font().pointSize() > Form3->Button1->font().pointSize());
    QVERIFY(Form3->alarmLabel->geometry().bottom() < Form3->Button1->y());
    QCOMPARE(QAccessible::queryAccessibleInterface(Form3)->text(QAccessible::Name),
             QStringLiteral("Будильник 1: 12:00:00 — Работа"));
    Form1->ringer()->dismiss();

    // Without one the reminder looks as it always did.
    Form2->setSlotLabel(1, QString());
    Form2->Edit1->setText(QStringLiteral("12:01:00"));
    program->clock.set(QTime(12, 1, 0, 2));
    Form1->Timer1Timer();
    QVERIFY(Form3->isVisible());
    QVERIFY(Form3->alarmLabel->isHidden());
    SOON_COMPARE(notices->count(QStringLiteral("Будильник 1: 12:01:00")), 1);
}

void tst_Program::firstForecastSaysSettingsAreForgotten_data()
{
    QTest::addColumn<bool>("remembering");
    QTest::newRow("not remembered") << false;
    QTest::newRow("remembered") << true;
}

// The run's first notice of a ring to come says the alarm will not survive
// a restart; the later ones leave it out.
void tst_Program::firstForecastSaysSettingsAreForgotten()
{
    QFETCH(bool, remembering);
    start();
    Form1->rememberSettingsAction->setChecked(remembering);
    const QString slot1 = QStringLiteral("Будильник 1 сработает 15.12.2026 в 12:00:00, меньше чем через минуту");
    SOON_COMPARE(notices->count(slot1), 1);
    Form2->Edit3->setText(QStringLiteral("13:30:00"));
    Form2->CheckBox3->setChecked(true);
    const QString slot2 = QStringLiteral("Будильник 2 сработает 15.12.2026 в 13:30:00, через 1 ч 30 мин");
    SOON_COMPARE(notices->count(slot2), 1);
    Form2->Edit1->setText(QStringLiteral("12:30:00"));
    const QString slot1Again = QStringLiteral("Будильник 1 сработает 15.12.2026 в 12:30:00, через 30 мин");
    SOON_COMPARE(notices->count(slot1Again), 1);

    QStringList bodies;
    for (const FakeNotificationServer::Notice &notice : std::as_const(notices->notices))
        bodies.append(notice.body);
    QCOMPARE(bodies, (QStringList{remembering ? QString() : ForecastAnnouncer::forgottenHint(), QString(), QString()}));
}

void tst_Program::trayIconTellsTheNextRing_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("ringing");
    QTest::addColumn<QColor>("badge");
    QTest::newRow("no slot on") << QStringLiteral("off") << TrayIcon::offText() << false << QColor();
    QTest::newRow("one slot on") << QStringLiteral("on")
                                 << QStringLiteral("Будильник 1 сработает 15.12.2026 в 12:00:00, меньше чем через минуту")
                                 << false << QColor();
    QTest::newRow("ringing") << QStringLiteral("ringing")
                             << QStringLiteral("Будильник 1 сработает 16.12.2026 в 12:00:00, через 23 ч 59 мин") << true
                             << QColor(216, 30, 30);
    QTest::newRow("snoozed") << QStringLiteral("snoozed")
                             << QStringLiteral("Будильник 1 отложен до 12:10:30, через 10 мин") << false
                             << QColor(40, 90, 200);
    QTest::newRow("skipped") << QStringLiteral("skipped")
                             << QStringLiteral("Будильник 1 сработает 16.12.2026 в 12:00:00, через 24 ч")
                             << false << QColor();
}

// The icon's tooltip, look and menu follow the slots and the ring.
void tst_Program::trayIconTellsTheNextRing()
{
    QFETCH(QString, state);
    QFETCH(QString, toolTip);
    QFETCH(bool, ringing);
    QFETCH(QColor, badge);
    start();
    Form1->trayIconAction->setChecked(true);
    auto *icon = Form1->findChild<QSystemTrayIcon *>(QStringLiteral("trayIcon"));
    QVERIFY(icon);
    QVERIFY(icon->isVisible());
    if (state == QStringLiteral("off")) {
        Form2->CheckBox1->setChecked(false);
        // Seen at the next tick, which the test gives.
        Form1->Timer1Timer();
    }
    if (state == QStringLiteral("skipped"))
        Form1->setSkippedRing(1, QDateTime(QDate(2026, 12, 15), QTime(12, 0)));
    if (state == QStringLiteral("ringing") || state == QStringLiteral("snoozed")) {
        ring();
        waitForTheButtons();
    }
    if (state == QStringLiteral("snoozed")) {
        chooseSnooze(10);
        program->clock.set(QTime(12, 0, 30));
        Form3->snoozeButtonClick();
    }

    SOON_COMPARE(icon->toolTip(), toolTip);
    const QList<QAction *> items = icon->contextMenu()->actions();
    QStringList shown;
    for (QAction *item : items) {
        if (item->isVisible() && !item->isSeparator())
            shown.append(item->text());
    }
    QStringList expected{QStringLiteral("Показать часы")};
    if (ringing)
        expected << QStringLiteral("Я проснулся!") << QStringLiteral("Отложить на 10 мин");
    expected << Form1->skipMenu->title() << Form1->N2->text();
    QCOMPARE(shown, expected);

    const QImage look = icon->icon().pixmap(64, 64).toImage();
    const QImage idle = QIcon(QStringLiteral(":/artwork/quillbell-window.png")).pixmap(64, 64).toImage();
    if (badge.isValid())
        QCOMPARE(look.pixelColor(36, 46).rgb(), badge.rgb());
    else
        QCOMPARE(look, idle);

    if (ringing) {
        QAction *wake = Form1->findChild<QAction *>(QStringLiteral("trayWakeAction"));
        wake->trigger();
        QVERIFY(!Form1->ringer()->isRinging());
        SOON_VERIFY(!wake->isVisible());
        SOON_COMPARE(icon->icon().pixmap(64, 64).toImage(), idle);
    }
}

void tst_Program::closingWithTheTrayIcon_data()
{
    QTest::addColumn<bool>("trayPresent");
    QTest::addColumn<bool>("iconOn");
    QTest::addColumn<bool>("keepsRunning");
    QTest::newRow("tray present, icon on: hidden to the tray") << true << true << true;
    QTest::newRow("tray present, icon off: ends") << true << false << false;
    QTest::newRow("no tray, icon on: ends") << false << true << false;
}

// Closing the main window hides it only where the icon brings it back.
void tst_Program::closingWithTheTrayIcon()
{
    QFETCH(bool, trayPresent);
    QFETCH(bool, iconOn);
    QFETCH(bool, keepsRunning);
    start(trayPresent);
    Form1->trayIconAction->setChecked(iconOn);
    QCOMPARE(Form1->trayIconAction->text() == TrayIcon::noTrayText(), !trayPresent);
    program->program.show();

    constexpr int stillRunning = 7;
    QTimer::singleShot(0, this, [this, keepsRunning] {
        // As the window manager's close button sends it.
        QCloseEvent close;
        QSpontaneKeyEvent::setSpontaneous(&close);
        QCoreApplication::instance()->notify(Form1, &close);
        // An end comes within the close's handling or just after it: where
        // none is due, watched for 100 ms.
        QTimer::singleShot(keepsRunning ? 100 : 5000, this, [] { QCoreApplication::exit(stillRunning); });
    });
    QCOMPARE(QCoreApplication::exec(), keepsRunning ? stillRunning : 0);
    if (!keepsRunning)
        return;
    QVERIFY(Form1->isHidden());
    ring();
    QVERIFY(Form2->MediaPlayer1->isOpen());
    auto *icon = Form1->findChild<QSystemTrayIcon *>(QStringLiteral("trayIcon"));
    emit icon->activated(QSystemTrayIcon::Trigger);
    QVERIFY(Form1->isVisible());
}

void tst_Program::timeIsSpokenBeforeTheSound_data()
{
    QTest::addColumn<bool>("available");
    QTest::addColumn<bool>("textOnly");
    QTest::addColumn<QString>("then");
    QTest::newRow("spoken, then the sound") << true << false << "speech ends";
    QTest::newRow("a speech that never ends leaves the sound on") << true << false << "bound";
    QTest::newRow("dismissal stops the speech") << true << false << "dismiss";
    QTest::newRow("snooze stops the speech") << true << false << "snooze";
    QTest::newRow("a text-only slot is only spoken") << true << true << "speech ends";
    QTest::newRow("no speech service: rings as before") << false << false << "";
}

void tst_Program::timeIsSpokenBeforeTheSound()
{
    QFETCH(bool, available);
    QFETCH(bool, textOnly);
    QFETCH(QString, then);
    speechService = available;
    start();
    // No speech service is opened for a clock that does not speak.
    QVERIFY(!speaker);
    QVERIFY(!Form1->speakTimeAction->text().contains(QStringLiteral("нет службы речи")));
    Form1->speakTimeAction->setChecked(true);
    QVERIFY(speaker);
    QCOMPARE(Form1->speakTimeAction->text().contains(QStringLiteral("нет службы речи")), !available);
    Form2->setSlotLabel(1, QStringLiteral("Работа"));
    Form2->alarmSlot(1).textOnly->setChecked(textOnly);
    // Short where the sound waits it out or nothing is cut short; else well
    // past the reminder's buttons.
    const int bound = then == QLatin1String("bound") || textOnly ? 20 : 300;
    Form1->ringer()->spokenTime()->setBound(bound);
    ring();

    if (!available) {
        QVERIFY(speaker->said.isEmpty());
        QVERIFY(Form2->MediaPlayer1->isOpen());
        return;
    }
    QCOMPARE(speaker->said, QStringList{QStringLiteral("Двенадцать часов ровно. Работа")});
    QVERIFY(speaker->speaking);
    QVERIFY(!Form2->MediaPlayer1->isOpen());
    if (then == QLatin1String("speech ends")) {
        speaker->end();
        QCOMPARE(Form2->MediaPlayer1->isOpen(), !textOnly);
        if (textOnly) {
            QTest::qWait(bound + 100);
            QVERIFY(!Form2->MediaPlayer1->isOpen());
        }
        return;
    }
    if (then == QLatin1String("bound")) {
        SOON_VERIFY(Form2->MediaPlayer1->isOpen());
        return;
    }
    if (then == QLatin1String("dismiss")) {
        emit Form3->dismissRequested();
    } else {
        waitForTheButtons();
        Form3->snoozeButtonClick();
        QVERIFY(Form1->ringer()->snoozedUntil(1).isValid());
    }
    QVERIFY(!speaker->speaking);
    QVERIFY(Form3->isHidden());
    // Neither the service's late word nor the bound brings the sound back:
    // a bound left running would end within the watch (a running timer
    // given an interval starts anew).
    speaker->end();
    Form1->ringer()->spokenTime()->setBound(1);
    QTest::qWait(30);
    QVERIFY(!Form2->MediaPlayer1->isOpen());
}

void tst_Program::ringWaitsForTheSpeechService_data()
{
    QTest::addColumn<QString>("opening");
    QTest::addColumn<bool>("textOnly");
    QTest::newRow("opens after the ring: said, then the sound") << "opens" << false;
    QTest::newRow("opens after the ring, text only: said") << "opens" << true;
    QTest::newRow("fails to open: the sound at once") << "fails" << false;
    QTest::newRow("never opens: the sound at the bound") << "never" << false;
}

// A ring just after the item was ticked, while the speech service is still
// opening, waits for it within the bound: said once it opens, the sound
// then; at once when it fails; at the bound when it never answers.
void tst_Program::ringWaitsForTheSpeechService()
{
    QFETCH(QString, opening);
    QFETCH(bool, textOnly);
    speechOpensLate = true;
    start();
    Form1->speakTimeAction->setChecked(true);
    QVERIFY(speaker && speaker->opening);
    QVERIFY(!Form1->speakTimeAction->text().contains(QStringLiteral("нет службы речи")));
    Form2->alarmSlot(1).textOnly->setChecked(textOnly);
    Form1->ringer()->spokenTime()->setBound(20);
    ring();
    QVERIFY(speaker->said.isEmpty());
    QVERIFY(!Form2->MediaPlayer1->isOpen());

    if (opening == QLatin1String("never")) {
        SOON_VERIFY(Form2->MediaPlayer1->isOpen());
        // Opened after the sound began: nothing is said over it.
        speaker->open(true);
        QVERIFY(speaker->said.isEmpty());
        return;
    }
    speaker->open(opening == QLatin1String("opens"));
    if (opening == QLatin1String("fails")) {
        QVERIFY(speaker->said.isEmpty());
        QVERIFY(Form2->MediaPlayer1->isOpen());
        QVERIFY(Form1->speakTimeAction->text().contains(QStringLiteral("нет службы речи")));
        return;
    }
    QCOMPARE(speaker->said, QStringList{QStringLiteral("Двенадцать часов ровно")});
    QVERIFY(!Form2->MediaPlayer1->isOpen());
    speaker->end();
    QCOMPARE(Form2->MediaPlayer1->isOpen(), !textOnly);
}

void tst_Program::timeIsSpokenBeforeEachRepeat_data()
{
    QTest::addColumn<bool>("textOnly");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<bool>("pastLimit");
    QTest::newRow("a file: said again before each repeat") << false << true << false;
    QTest::newRow("text only: said again after a pause") << true << true << false;
    QTest::newRow("no repeat: a file is said once") << false << false << false;
    QTest::newRow("no repeat: text only is said once") << true << false << false;
    QTest::newRow("a file: not again past the ring limit") << false << true << true;
    QTest::newRow("text only: not again past the ring limit") << true << true << true;
}

// With "Повторять сигнал" the time now and the label are said again before
// each repeat of the file, which waits for the speech; a text-only slot,
// whose voice is its only sound, is said again after a pause. Until the
// ring limit, or "Я проснулся!", which silences the speech and what would
// follow it.
void tst_Program::timeIsSpokenBeforeEachRepeat()
{
    QFETCH(bool, textOnly);
    QFETCH(bool, repeat);
    QFETCH(bool, pastLimit);
    start();
    Form1->speakTimeAction->setChecked(true);
    Form1->repeatSoundAction->setChecked(repeat);
    Form2->Edit2->setText(chime);
    Form2->setSlotLabel(1, QStringLiteral("Работа"));
    Form2->alarmSlot(1).textOnly->setChecked(textOnly);
    auto *limit = Form1->ringer()->findChild<QTimer *>(QStringLiteral("ringLimit"));
    QVERIFY(limit);
    auto *pause = Form1->ringer()->findChild<QTimer *>(QStringLiteral("speechPause"));
    QVERIFY(pause);
    pause->setInterval(1);
    TMediaPlayer *player = Form2->MediaPlayer1;
    TestMedia::playAtOnce(player);
    QSignalSpy runs(player, &TMediaPlayer::finished);
    ring();
    QCOMPARE(speaker->said, QStringList{QStringLiteral("Двенадцать часов ровно. Работа")});
    program->clock.set(QTime(12, 1, 0, 2));

    // Many times the pause.
    constexpr int watch = 30;
    const int sayings = !repeat ? 1 : pastLimit ? 2 : 3;
    for (int saying = 1; saying <= sayings; ++saying) {
        if (saying > 1) {
            SOON_COMPARE_WITH_TIMEOUT(int(speaker->said.size()), saying, 5000);
            QCOMPARE(speaker->said.last(), QStringLiteral("Двенадцать часов одна минута. Работа"));
            // The repeat waits for the speech: one that did not would be
            // playing, or said again, within the watch.
            QTest::qWait(watch);
            QCOMPARE(int(speaker->said.size()), saying);
            QVERIFY(!player->isPlaying());
            QCOMPARE(int(runs.size()), textOnly ? 0 : saying - 1);
            if (saying == sayings)
                break;
        }
        speaker->end();
        // The file plays once the speech is over, to its end.
        if (!textOnly)
            SOON_COMPARE_WITH_TIMEOUT(int(runs.size()), saying, 5000);
    }
    if (pastLimit) {
        // The limit, running since the ring, is reached while the time is
        // said again (a running timer given an interval starts anew).
        QVERIFY(limit->isActive());
        Form1->ringer()->setRingLimit(1);
        SOON_VERIFY(!limit->isActive());
        speaker->end();
    } else if (repeat) {
        emit Form3->dismissRequested();
        QVERIFY(Form3->isHidden());
        QVERIFY(!speaker->speaking);
        // The speech's late end starts nothing.
        speaker->end();
    }
    const int said = int(speaker->said.size());
    const int played = int(runs.size());
    // A saying would have come, a run would have begun.
    QTest::qWait(watch);
    QCOMPARE(int(speaker->said.size()), said);
    QCOMPARE(int(runs.size()), played);
    QVERIFY(!player->isPlaying());
    QCOMPARE(player->isOpen(), !textOnly && Form3->isVisible());
}

QTEST_MAIN(tst_Program)
#include "tst_program.moc"
