#pragma once

#include "AutostartEntry.h"
#include "SettingsFile.h"
#include "SlotRing.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <memory>

class AlarmRinger;
class Clock;
class DesktopNotifier;
class DialogHost;
class LoudRing;
class PulseMixer;
class RememberedSettings;
class ForecastAnnouncer;
class SilenceWarnings;
class SingleInstance;
class Speaker;
class TrayIcon;
class WakeAlarm;
class WindowSet;

// The running clock: its windows, the services they ring through and the
// wiring between them. main() builds it for the person's session, and the
// tests build it on their own clock and with nothing outside the process.
class Program : public QObject
{
    Q_OBJECT

public:
    // What the program reaches outside itself. The defaults reach no bus,
    // no sound server and no wake alarm; the files are the person's own.
    struct Outside
    {
        QDBusConnection sessionBus{QStringLiteral("no session bus")};
        QDBusConnection systemBus{QStringLiteral("no system bus")};
        // Whether the sound server's mixer is watched and changed.
        bool soundServer = false;
        // Where a loud ring keeps the level it is to put back; empty, nowhere.
        QString privateFolder;
        SettingsFile settings;
        AutostartEntry autostart;
        bool wakeAlarm = false;
        // The toolkit's check for a tray to show the icon in; it may wait on
        // the session bus's status notifier watcher.
        std::function<bool()> trayPresent = [] { return false; };
        // The voice "Произносить время" speaks through; none, no speech.
        std::function<Speaker *(QObject *parent)> speaker = [](QObject *) -> Speaker * { return nullptr; };
    };
    // The person's session: what main() runs in.
    static Outside session();

    Program(Clock &clock, DialogHost &dialogs, const Outside &outside, QObject *parent = nullptr);
    ~Program() override;

    // Answers a later start's requests: to come forward, --next, --stop,
    // --snooze.
    void serve(SingleInstance &instance);
    void show();

    AlarmRinger *ringer() const { return m_ringer; }
    DesktopNotifier *notifier() const { return m_notifier; }
    // Null unless the sound server is watched.
    PulseMixer *mixer() const { return m_mixer; }
    LoudRing *loudRing() const { return m_loud; }
    SilenceWarnings *silenceWarnings() const { return m_silence; }
    ForecastAnnouncer *forecasts() const { return m_forecasts; }
    TrayIcon *trayIcon() const { return m_tray; }
    RememberedSettings *rememberedSettings() const { return m_remembered; }

private:
    void bringForward(const QByteArray &token);
    void showSpeechService();

    Clock &m_clock;
    SlotRings m_rings;
    AlarmRinger *m_ringer;
    std::unique_ptr<WindowSet> m_windows;
    std::unique_ptr<WakeAlarm> m_wake;
    DesktopNotifier *m_notifier;
    PulseMixer *m_mixer = nullptr;
    LoudRing *m_loud = nullptr;
    SilenceWarnings *m_silence = nullptr;
    ForecastAnnouncer *m_forecasts = nullptr;
    TrayIcon *m_tray = nullptr;
    RememberedSettings *m_remembered = nullptr;
};
