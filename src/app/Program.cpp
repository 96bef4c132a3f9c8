#include "Program.h"

#include "AlarmRinger.h"
#include "AlarmSounds.h"
#include "ClockStepWatcher.h"
#include "DesktopNotifier.h"
#include "ForecastAnnouncer.h"
#include "LoudRing.h"
#include "PulseMixer.h"
#include "RememberedSettings.h"
#include "SilenceWarnings.h"
#include "SingleInstance.h"
#include "SleepWatcher.h"
#include "SpokenTime.h"
#include "TextToSpeechSpeaker.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit5.h"
#include "TrayIcon.h"
#include "TrayPresence.h"
#include "UnsavedAlarmsWarning.h"
#include "WakeAlarm.h"
#include "WindowFront.h"
#include "WindowSet.h"

#include "Clock.h"

#include <QAction>
#include <QSystemTrayIcon>

Program::Outside Program::session()
{
    Outside outside;
    outside.sessionBus = DesktopNotifier::sessionBus();
    outside.systemBus = QDBusConnection::systemBus();
    outside.soundServer = true;
    outside.privateFolder = SingleInstance::privateFolder();
    outside.wakeAlarm = true;
    outside.trayPresent = &QSystemTrayIcon::isSystemTrayAvailable;
    outside.speaker = [](QObject *parent) -> Speaker * { return new TextToSpeechSpeaker(parent); };
    return outside;
}

Program::Program(Clock &clock, DialogHost &dialogs, const Outside &outside, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_ringer(new AlarmRinger(clock, dialogs, m_rings, this))
    , m_windows(std::make_unique<WindowSet>(clock, dialogs, m_rings, m_ringer))
    , m_notifier(new DesktopNotifier(outside.sessionBus, this))
{
    // The tick judges; what a ring does and how it ends is the ringer's.
    connect(Form1, &TForm1::alarmJudged, m_ringer, &AlarmRinger::ring);
    connect(m_ringer, &AlarmRinger::changed, Form1, &TForm1::alarmsChanged);
    connect(Form3, &TForm3::dismissRequested, m_ringer, &AlarmRinger::dismiss);
    connect(Form3, &TForm3::snoozeRequested, m_ringer, [this] { m_ringer->snooze(Form1->snoozeMinutes()); });
    // A slot switched or given another time drops the ring it skipped and
    // the snooze it had pending, at once.
    for (int slot = 1; slot <= int(m_rings.size()); ++slot) {
        const auto setAnew = [this, slot] {
            Form1->setSkippedRing(slot, QDateTime());
            m_ringer->cancelSnooze(slot);
        };
        const TForm2::AlarmSlot controls = Form2->alarmSlot(slot);
        connect(controls.active, &QCheckBox::toggled, Form1, setAnew);
        connect(controls.time, &QLineEdit::textChanged, Form1, setAnew);
    }
    m_ringer->setNotifier(m_notifier);
    connect(m_ringer->spokenTime(), &SpokenTime::availabilityChanged, this, &Program::showSpeechService);
    // Opening the speech service starts speech-dispatcher: only for a
    // person who has asked for the time to be spoken, here or remembered.
    connect(Form1->speakTimeAction, &QAction::toggled, this, [this, makeSpeaker = outside.speaker](bool on) {
        if (on && !m_ringer->spokenTime()->speaker())
            m_ringer->spokenTime()->setSpeaker(makeSpeaker(Form1));
    });
    // A notification server hands over a token only for the person's click
    // on one of our actions: the clock comes forward with it.
    connect(m_notifier, &DesktopNotifier::activationTokenGiven, this, &Program::bringForward);

    // After a resume or a step of the clock, the time shown and any alarm
    // due are brought up to date at once rather than at the next tick.
    auto *sleep = new SleepWatcher(outside.systemBus, Form1);
    connect(sleep, &SleepWatcher::resumed, Form1, &TForm1::checkNow);
    auto *steps = new ClockStepWatcher(Form1);
    connect(steps, &ClockStepWatcher::clockStepped, Form1, &TForm1::checkNow);

    if (outside.wakeAlarm) {
        m_wake = std::make_unique<WakeAlarm>();
        if (m_wake->isAvailable()) {
            connect(Form1, &TForm1::alarmsChanged, this,
                    [this] { m_wake->armFor(Form1->nextAlarmSecond(), m_clock.now()); });
        }
    }

    m_remembered = new RememberedSettings(dialogs, outside.settings, outside.autostart, Form1);
    m_remembered->addOption(Form1->repeatSoundAction);
    m_remembered->addOption(Form1->fadeInAction);
    m_remembered->addOption(Form1->trayIconAction);
    m_remembered->addOption(Form1->loudRingAction);
    m_remembered->addOption(Form1->speakTimeAction);
    m_remembered->restore(clock.now());
    m_forecasts = new ForecastAnnouncer(clock, m_notifier, Form1);
    new UnsavedAlarmsWarning(m_notifier, Form1);
    m_tray = new TrayIcon(m_forecasts, m_ringer, new TrayPresence(outside.sessionBus, outside.trayPresent, this), Form1);

    if (outside.soundServer)
        m_mixer = new PulseMixer(Form1);
    m_silence = new SilenceWarnings(clock, m_mixer, m_notifier, Form1);
    connect(sleep, &SleepWatcher::resumed, m_silence, &SilenceWarnings::rearm);
    connect(steps, &ClockStepWatcher::clockStepped, m_silence, &SilenceWarnings::rearm);
    m_loud = new LoudRing(m_mixer, outside.privateFolder, Form1);
    m_ringer->setSoundOutput(m_mixer, m_loud, m_silence);
    if (m_mixer) {
        connect(m_mixer, &PulseMixer::outputAdded, Form3->alarmSounds(), &AlarmSounds::outputAdded);
        connect(m_mixer, &PulseMixer::outputLost, Form3->alarmSounds(), &AlarmSounds::outputLost);
    }
}

// The windows go first: what they hold may still call on the notifier and
// the wake alarm while they close.
Program::~Program()
{
    m_windows.reset();
}

void Program::serve(SingleInstance &instance)
{
    connect(&instance, &SingleInstance::raiseRequested, this, &Program::bringForward);
    instance.setHandler("next", [this](const QByteArray &) { return m_forecasts->nextRings(); });
    instance.setHandler("stop", [this](const QByteArray &) {
        m_ringer->stop();
        return QByteArray();
    });
    instance.setHandler("snooze", [this](const QByteArray &) {
        m_ringer->snoozeAsChosen();
        return QByteArray();
    });
}

void Program::show()
{
    Form1->show();
}

void Program::showSpeechService()
{
    Form1->speakTimeAction->setText(m_ringer->spokenTime()->canSpeak()
                                            ? QStringLiteral("Произно&сить время")
                                            : QStringLiteral("Произно&сить время (нет службы речи: звучит только сигнал)"));
}

void Program::bringForward(const QByteArray &token)
{
    QWidget *shown = Form1;
    for (QWidget *window : {static_cast<QWidget *>(Form2), static_cast<QWidget *>(Form5)}) {
        if (window->isVisible())
            shown = window;
    }
    WindowFront::bringForward(shown, token);
}
