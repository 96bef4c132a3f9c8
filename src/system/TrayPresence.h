#pragma once

#include <QDBusConnection>
#include <QObject>

#include <functional>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

// Whether a tray is there to show an icon, learnt without waiting on
// anyone: a status notifier watcher on the session bus is asked in the
// background, and followed as it comes, goes and gains or loses a host.
// Asking such a watcher while it hangs would hold the program for the bus's
// 25 s timeout, so until it has answered there counts as no tray.
class TrayPresence : public QObject
{
    Q_OBJECT

public:
    static constexpr int answerMs = 2000;
    static const QString watcherService;

    // otherTray: asked only while no watcher is on the bus, for a tray of
    // another kind (an XEmbed one).
    TrayPresence(const QDBusConnection &bus, std::function<bool()> otherTray, QObject *parent = nullptr);

    bool isPresent() const;

signals:
    void changed();

private slots:
    void hostChanged();

private:
    void askWatcher();
    void setHost(bool host);

    QDBusConnection m_bus;
    std::function<bool()> m_otherTray;
    QDBusServiceWatcher *m_services = nullptr;
    QDBusPendingCallWatcher *m_asking = nullptr;
    bool m_watcherOnBus = false;
    bool m_host = false;
};
