#pragma once

#include <QDBusConnection>
#include <QObject>

#include <functional>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

// Whether a tray is there to show an icon, learnt without waiting on
// anyone. The toolkit's own check (toolkitCheck) asks a status notifier
// watcher on the session bus and waits for its answer, so a hung watcher
// would hold the program for the bus's 25 s timeout. Here the watcher is
// asked in the background first, and followed as it comes, goes and gains
// or loses a host; the toolkit's check is made only while no watcher is on
// the bus (it then asks the bus daemon and the X server alone) or just
// after the watcher has answered. Until then there counts as no tray.
class TrayPresence : public QObject
{
    Q_OBJECT

public:
    static constexpr int answerMs = 2000;
    static const QString watcherService;

    TrayPresence(const QDBusConnection &bus, std::function<bool()> toolkitCheck, QObject *parent = nullptr);

    bool isPresent() const;
    // Whether the bus has said yet if a watcher is on it.
    bool isKnown() const { return m_known; }
    bool hasWatcher() const { return m_watcherOnBus; }
    // Asks the watcher again, if there is one; answered() follows.
    void refresh();
    // How long the watcher is given to answer from now on: answerMs unless
    // set.
    void setAnswerWait(int milliseconds) { m_answerMs = milliseconds; }

signals:
    void changed();
    // The watcher answered (or there is none): the toolkit may ask now.
    void answered();

private slots:
    void hostChanged();

private:
    void askWatcher();

    QDBusConnection m_bus;
    std::function<bool()> m_toolkitCheck;
    QDBusServiceWatcher *m_services = nullptr;
    QDBusPendingCallWatcher *m_asking = nullptr;
    int m_answerMs = answerMs;
    bool m_known = false;
    bool m_watcherOnBus = false;
    // As of the watcher's last answer.
    bool m_present = false;
};
