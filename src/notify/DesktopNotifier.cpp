/*
 * Sends notifications over D-Bus and relates the server's replies and signals to handles of its
 * own. A caller gets a handle at once; it is pending until the Notify reply brings the server's
 * id, which m_serverIds then files under it. A close asked for in between is remembered and
 * carried out when the reply comes. Signals carry server ids and may concern other programs'
 * notifications, so tokens and actions count only for ids found in m_actionKeys.
 */
#include "DesktopNotifier.h"

#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QTimer>
#include <QVariantMap>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
const QString wakeAction = QStringLiteral("wake");

constexpr qint32 neverExpires = 0;
constexpr qint32 serverDecidesExpiry = -1;

}

QString DesktopNotifier::wakeActionLabel()
{
    return QStringLiteral("Я проснулся!");
}

QDBusConnection DesktopNotifier::sessionBus()
{
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")
        || (!runtimeDir.isEmpty() && QFileInfo::exists(QDir(runtimeDir).filePath(QStringLiteral("bus"))))) {
        return QDBusConnection::sessionBus();
    }
    // No connection was ever opened under this name, so the object reports itself as not
    // connected, which send() and flush() check before they do anything on the bus.
    return QDBusConnection(QStringLiteral("no session bus"));
}

DesktopNotifier::DesktopNotifier(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    // Any sender: the server's unique name is not known until it answers.
    m_bus.connect(QString(), path, interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(quint32,QString)));
    // Sent just before ActionInvoked by servers that follow version 1.2 of
    // the notification protocol (KDE Plasma, GNOME Shell from 46).
    m_bus.connect(QString(), path, interface, QStringLiteral("ActivationToken"), this,
                  SLOT(onActivationToken(quint32,QString)));
    m_bus.connect(QString(), path, interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(quint32,quint32)));
}

void DesktopNotifier::setReplyWait(int milliseconds)
{
    m_replyWaitMs = milliseconds;
}

quint32 DesktopNotifier::notify(const QString &summary, const QString &body, bool withWakeAction,
                                const QString &snoozeLabel)
{
    // The protocol takes actions as one flat list of keys, each followed by its label: with both
    // offered, wake, its label, snooze, its label.
    QStringList actions = withWakeAction ? QStringList{wakeAction, wakeActionLabel()} : QStringList();
    if (!snoozeLabel.isEmpty())
        actions << QStringLiteral("snooze") << snoozeLabel;
    return send(summary, body, actions, Urgency::Critical, neverExpires, 0);
}

quint32 DesktopNotifier::notifyWithAction(const QString &summary, Urgency urgency, const QString &key,
                                          const QString &label, const QString &body, quint32 replacing)
{
    return send(summary, body, {key, label}, urgency, neverExpires, replacedId(replacing));
}

quint32 DesktopNotifier::inform(const QString &summary, Urgency urgency, quint32 replacing, const QString &body)
{
    return send(summary, body, {}, urgency, serverDecidesExpiry, replacedId(replacing));
}

// The server's id of the notification a new one takes the place of; one
// whose id has not come back yet is closed once it does.
quint32 DesktopNotifier::replacedId(quint32 handle)
{
    // The old id is still unknown, so the new notification goes out with 0, which replaces
    // nothing, and the old one is closed when its reply arrives.
    if (m_pending.contains(handle)) {
        m_closeWhenKnown.insert(handle);
        return 0;
    }
    // Gives 0 for an unknown handle and for handle 0. Taking the entry also retires the old
    // handle, so a later close() of it cannot close the notification that took over its id.
    return m_serverIds.take(handle);
}

quint32 DesktopNotifier::send(const QString &summary, const QString &body, const QStringList &actions,
                              Urgency urgency, qint32 timeout, quint32 replacesId)
{
    // Counted up before use, so the first handle is 1 and 0 can stand for no notification. Without
    // a bus the handle is neither pending nor known, and close() ignores it.
    const quint32 handle = ++m_lastHandle;
    if (!m_bus.isConnected())
        return handle;

    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // The protocol defines the urgency hint as a byte, hence the quint8: a plain int would go out
    // as another D-Bus type.
    const QVariantMap hints{
        {QStringLiteral("urgency"), QVariant::fromValue(quint8(urgency))},
        {QStringLiteral("desktop-entry"), QStringLiteral("quillbell")},
        {QStringLiteral("category"), QStringLiteral("x-quillbell.alarm")},
    };
    message << QStringLiteral("quillbell") << replacesId << QStringLiteral("quillbell") << summary << body
            << actions << hints << timeout;

    m_pending.insert(handle);
    QStringList keys;
    // Keys stand at the even positions, so a list of wake, label, snooze, label yields wake and
    // snooze.
    for (qsizetype i = 0; i < actions.size(); i += 2)
        keys.append(actions.at(i));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, m_replyWaitMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, handle, keys](QDBusPendingCallWatcher *finished) { onNotifyReply(handle, keys, finished); });
    return handle;
}

void DesktopNotifier::onNotifyReply(quint32 handle, const QStringList &keys, QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    // Done for errors too: after a failed call the handle is neither pending nor known, and a
    // later close() does nothing.
    m_pending.remove(handle);
    const QDBusPendingReply<quint32> reply = *watcher;
    if (reply.isError())
        return;
    // The handle was closed or replaced while pending: its id goes straight back to the server and
    // is never recorded, so its actions are ignored as well.
    if (m_closeWhenKnown.remove(handle)) {
        closeOnServer(reply.value());
        return;
    }
    m_serverIds.insert(handle, reply.value());
    if (!keys.isEmpty())
        m_actionKeys.insert(reply.value(), keys);
}

void DesktopNotifier::close(quint32 handle)
{
    if (m_pending.contains(handle)) {
        m_closeWhenKnown.insert(handle);
        return;
    }
    if (!m_serverIds.contains(handle))
        return;
    // The entries go before the server is told, so an action signal that crosses the close on its
    // way finds no keys and is dropped.
    const quint32 id = m_serverIds.take(handle);
    m_actionKeys.remove(id);
    m_tokens.remove(id);
    closeOnServer(id);
}

void DesktopNotifier::closeAll()
{
    m_closeWhenKnown.unite(m_pending);
    // A copy of the handles, because close() removes entries from the hash that the loop would
    // otherwise be walking.
    const QList<quint32> handles = m_serverIds.keys();
    for (quint32 handle : handles)
        close(handle);
}

// Messages leave from the bus connection's own thread, in the order they
// were sent: once the bus daemon answers a later one, they are written. The
// daemon answers a ping itself, so no notification server is waited for.
void DesktopNotifier::flush(int timeoutMs)
{
    if (!m_bus.isConnected())
        return;
    const QDBusMessage ping =
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                           QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    QDBusPendingCallWatcher answer(m_bus.asyncCall(ping, timeoutMs));
    if (answer.isFinished())
        return;
    QEventLoop loop;
    connect(&answer, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    // Bounds the wait on this side too. The loop is the timer's context, so a timer still running
    // when the answer comes first is dropped with it.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void DesktopNotifier::closeOnServer(quint32 id)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface,
                                                          QStringLiteral("CloseNotification"));
    message << id;
    m_bus.send(message);
}

void DesktopNotifier::onActivationToken(quint32 id, const QString &token)
{
    if (m_actionKeys.contains(id))
        m_tokens.insert(id, token.toLatin1());
}

void DesktopNotifier::onActionInvoked(quint32 id, const QString &action)
{
    // Taken before the action is checked, so a token serves one action at most and is not left for
    // a later one.
    const QByteArray token = m_tokens.take(id);
    // An id without recorded keys yields an empty list, so other programs' notifications and keys
    // that were not offered stop here.
    if (!m_actionKeys.value(id).contains(action))
        return;
    if (!token.isEmpty())
        emit activationTokenGiven(token);
    // The wake action is told through its own signal, without a handle; other keys, such as
    // snooze, go on to actionInvoked.
    if (action == wakeAction) {
        emit wakeRequested();
        return;
    }
    // Searches the hash by value; gives 0 if no handle holds the id any more, as when replacedId()
    // has just taken it.
    emit actionInvoked(m_serverIds.key(id), action);
}

void DesktopNotifier::onNotificationClosed(quint32 id, quint32)
{
    m_actionKeys.remove(id);
    m_tokens.remove(id);
    // The hash runs from handle to id, so the entry has to be searched for. After our own close()
    // it is already gone and nothing matches.
    for (auto it = m_serverIds.begin(); it != m_serverIds.end(); ++it) {
        if (it.value() == id) {
            m_serverIds.erase(it);
            return;
        }
    }
}
