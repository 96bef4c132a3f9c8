#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class QDBusPendingCallWatcher;

// Desktop notifications through the freedesktop notification service.
// Every call is asynchronous: without a session bus or a notification
// server nothing happens and nothing waits.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    // Label of the action that dismisses the alarm.
    static QString wakeActionLabel();

    // The user's session bus where the session has one; else a connection
    // that is not connected, rather than a bus started for this program
    // alone, where no notification server would listen.
    static QDBusConnection sessionBus();

    enum class Urgency : quint8 { Low = 0, Normal = 1, Critical = 2 };

    // A slow server's id is still waited for, however late, so that the
    // notification can be closed once the alarm is dismissed: past D-Bus's
    // usual 25 s the reply would be dropped and the notification left on
    // screen.
    static constexpr int replyWaitMs = 24 * 60 * 60 * 1000;

    explicit DesktopNotifier(const QDBusConnection &bus, QObject *parent = nullptr);

    // How long a notification's id is waited for, from then on.
    void setReplyWait(int milliseconds);

    // Sends a critical notification that stays until closed; with
    // `withWakeAction` it offers the wake action, and with a snoozeLabel a
    // snooze action so named. Returns a handle for close().
    quint32 notify(const QString &summary, const QString &body, bool withWakeAction,
                   const QString &snoozeLabel = QString());
    // Sends a notification that stays until closed, with one action: key,
    // shown as label; it takes the place of the notification `replacing`.
    // Returns a handle for close().
    quint32 notifyWithAction(const QString &summary, Urgency urgency, const QString &key, const QString &label,
                             const QString &body = QString(), quint32 replacing = 0);
    // Sends a notice that asks for nothing and expires as the server likes;
    // it takes the place of the notice `replacing` (a handle) if that one
    // is still shown. Returns a handle for close().
    quint32 inform(const QString &summary, Urgency urgency, quint32 replacing = 0, const QString &body = QString());
    // For the end of the program: returns once what was sent has left the
    // process, or after timeoutMs; the loop runs meanwhile, without user input.
    void flush(int timeoutMs);
    // Closes one notification, also one whose server id has not come back yet.
    void close(quint32 handle);
    void closeAll();

signals:
    // The wake action of one of our notifications was invoked.
    void wakeRequested();
    // An action of one of our notifications was invoked: its handle and key.
    void actionInvoked(quint32 handle, const QString &key);
    // Just before wakeRequested or actionInvoked, when the server gave a
    // token for the window system to bring our window forward with.
    void activationTokenGiven(const QByteArray &token);

private slots:
    void onActivationToken(quint32 id, const QString &token);
    void onActionInvoked(quint32 id, const QString &action);
    void onNotificationClosed(quint32 id, quint32 reason);

private:
    quint32 send(const QString &summary, const QString &body, const QStringList &actions, Urgency urgency,
                 qint32 timeout, quint32 replacesId);
    void onNotifyReply(quint32 handle, const QStringList &keys, QDBusPendingCallWatcher *watcher);
    void closeOnServer(quint32 id);
    quint32 replacedId(quint32 handle);

    QDBusConnection m_bus;
    int m_replyWaitMs = replyWaitMs;
    quint32 m_lastHandle = 0;
    QHash<quint32, quint32> m_serverIds;   // handle -> server's id, once known
    QSet<quint32> m_pending;                // handles sent, no id yet
    QSet<quint32> m_closeWhenKnown;         // pending handles closed meanwhile
    QHash<quint32, QStringList> m_actionKeys; // server id -> the keys of its actions
    QHash<quint32, QByteArray> m_tokens;      // server id -> the token sent before its action
};
