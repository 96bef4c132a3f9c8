#include "ActivationToken.h"
#include "AlarmRinger.h"
#include "AlarmSounds.h"
#include "ClockStepWatcher.h"
#include "CommandLine.h"
#include "DesktopNotifier.h"
#include "DialogHost.h"
#include "EarlyBusConnections.h"
#include "LoudRing.h"
#include "PlatformChoice.h"
#include "PulseMixer.h"
#include "RememberedSettings.h"
#include "RingForecasts.h"
#include "SilenceWarnings.h"
#include "SingleInstance.h"
#include "SleepWatcher.h"
#include "SystemClock.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit5.h"
#include "WakeAlarm.h"
#include "WindowFront.h"
#include "WindowSet.h"

#include <QApplication>
#include <QTimer>

#include <fontconfig/fontconfig.h>
#include <malloc.h>

#include <cerrno>
#include <cstdio>
#include <thread>

int main(int argc, char *argv[])
{
    // Options for shortcuts and scripts need no display and no window.
    if (const std::optional<int> status = CommandLine::run(argc, argv))
        return *status;
    // With shared-memory images, every repaint of the clock wakes the
    // program again for the X server's completion event; a clock's few
    // changed pixels are cheaper to send in the request itself.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    // Before Qt reads the launcher's startup id and removes it: a second
    // start hands it to the running clock.
    const QByteArray launchToken = ActivationToken::fromEnvironment(QProcessEnvironment::systemEnvironment());
    // Before any thread starts: the environment is not safe to change while
    // another thread may read it.
    PlatformChoice::apply();
    // Reading the font configuration is the longest single step of the
    // start and needs nothing of Qt: it runs while Qt sets up, and Qt's font
    // database then finds it read.
    const std::jthread fontConfiguration(FcInit);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    // A second copy would ring every alarm twice: it brings the first one
    // forward instead. Without a socket of the user's alone, a clock that
    // runs beats no clock.
    QString noSocket;
    SingleInstance instance(SingleInstance::sessionName(&noSocket));
    if (noSocket.isEmpty()) {
        switch (SingleInstance::askToRaise(instance.name(), launchToken)) {
        case SingleInstance::Answer::Answered:
            return 0;
        case SingleInstance::Answer::Silent:
            std::fprintf(stderr, "quillbell: a clock already runs in this session but did not answer; "
                                 "not starting a second one\n");
            return 1;
        case SingleInstance::Answer::NoClock:
            if (!instance.listen())
                noSocket = QStringLiteral("cannot listen on %1: %2").arg(instance.name(), qt_error_string(errno));
            break;
        }
    }
    if (!noSocket.isEmpty())
        std::fprintf(stderr, "quillbell: %s; later starts will not find this clock\n", qPrintable(noSocket));
    EarlyBusConnections buses;
    buses.start();

    SystemClock clock;
    DialogHost dialogs;
    WindowSet windows(clock, dialogs);
    DesktopNotifier notifier(DesktopNotifier::sessionBus());
    Form3->setNotifier(&notifier);
    Form1->ringer()->setNotifier(&notifier);

    const auto bringClockForward = [](const QByteArray &token) {
        QWidget *shown = Form1;
        for (QWidget *window : {static_cast<QWidget *>(Form2), static_cast<QWidget *>(Form5)}) {
            if (window->isVisible())
                shown = window;
        }
        WindowFront::bringForward(shown, token);
    };
    QObject::connect(&instance, &SingleInstance::raiseRequested, Form1, bringClockForward);
    // A notification server hands over a token only for the person's click
    // on one of our actions: the clock comes forward with it.
    QObject::connect(&notifier, &DesktopNotifier::activationTokenGiven, Form1, bringClockForward);

    // After a resume or a step of the clock, the time shown and any alarm
    // due are brought up to date at once rather than at the next tick.
    auto *sleep = new SleepWatcher(QDBusConnection::systemBus(), Form1);
    QObject::connect(sleep, &SleepWatcher::resumed, Form1, &TForm1::checkNow);
    auto *steps = new ClockStepWatcher(Form1);
    QObject::connect(steps, &ClockStepWatcher::clockStepped, Form1, &TForm1::checkNow);

    WakeAlarm wake;
    if (wake.isAvailable()) {
        QObject::connect(Form1, &TForm1::alarmsChanged, Form1,
                         [&wake, &clock] { wake.armFor(Form1->nextAlarmSecond(), clock.now()); });
    }

    auto *remembered = new RememberedSettings(dialogs, SettingsFile(), AutostartEntry(), Form1);
    remembered->addOption(Form1->repeatSoundAction);
    remembered->addOption(Form1->fadeInAction);
    remembered->addOption(Form1->loudRingAction);
    remembered->restore();
    auto *forecasts = new RingForecasts(clock, &notifier, Form1);

    auto *mixer = new PulseMixer(Form1);
    auto *silence = new SilenceWarnings(clock, mixer, &notifier, Form1);
    QObject::connect(sleep, &SleepWatcher::resumed, silence, &SilenceWarnings::rearm);
    QObject::connect(steps, &ClockStepWatcher::clockStepped, silence, &SilenceWarnings::rearm);
    auto *loud = new LoudRing(mixer, SingleInstance::privateFolder(), Form1);
    QObject::connect(Form1, &TForm1::ringsWithSound, silence, [loud, silence](int slot) {
        // Warned at the ring only where a loud ring does not see to the
        // output; a stream muted in the mixer is warned of as it shows up.
        if (!Form1->loudRingAction->isChecked() || !loud->begin())
            silence->rang(slot);
    });
    QObject::connect(Form3, &TForm3::dismissed, loud, &LoudRing::end);
    QObject::connect(Form1->ringer(), &AlarmRinger::changed, loud, [loud] {
        if (!Form1->ringer()->isRinging())
            loud->end();
    });
    QObject::connect(mixer, &PulseMixer::outputAdded, Form3->alarmSounds(), &AlarmSounds::outputAdded);
    instance.setHandler("next", [forecasts](const QByteArray &) { return forecasts->nextRings(); });
    instance.setHandler("stop", [](const QByteArray &) {
        if (Form3->isVisible())
            Form3->Button1Click();
        Form1->ringer()->cancelSnoozes();
        return QByteArray();
    });
    instance.setHandler("snooze", [](const QByteArray &) {
        const int minutes = Form1->snoozeMinutes();
        Form1->ringer()->snooze(minutes > 0 ? minutes : AlarmRinger::defaultSnoozeMinutes);
        return QByteArray();
    });

    Form1->show();
    // Building the windows and reading the fonts leaves freed memory that
    // malloc keeps for later; a clock that then idles all day never needs it.
    QTimer::singleShot(0, [] { malloc_trim(0); });
    return app.exec();
}
