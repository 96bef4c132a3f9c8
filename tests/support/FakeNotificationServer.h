/*
 * Stands in for a desktop's notification service on D-Bus: incoming calls land in the public
 * slots, which append them to public lists the test reads directly. The constructor stores the bus
 * connection and registers nothing on it. Notify answers at once or, with a positive replyDelayMs,
 * later over the same connection that sendSignal uses to play the server's own signals.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <algorithm>

// A notification server on the test's own session bus: remembers what it
// was asked and answers with increasing ids.
class FakeNotificationServer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notice
    {
        QString appName;
        uint replacesId;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
    };

    explicit FakeNotificationServer(const QDBusConnection &bus)
        : m_bus(bus)
    {
    }

    void sendSignal(const QString &name, const QVariantList &arguments)
    {
        QDBusMessage message = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                          QStringLiteral("org.freedesktop.Notifications"), name);
        message.setArguments(arguments);
        QVERIFY(m_bus.send(message));
    }

    // How many notices were sent with this summary.
    qsizetype count(const QString &summary) const
    {
        return std::count_if(notices.cbegin(), notices.cend(),
                             [&summary](const Notice &notice) { return notice.summary == summary; });
    }

    QList<Notice> notices;
    QList<uint> closed;
    // How long Notify's answer takes, and how many answers went so far.
    int replyDelayMs = 0;
    int answered = 0;

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        notices.append({appName, replacesId, summary, body, actions, hints, timeout});
        // The notice is already in the list here, so the first new one gets 41. Replacements count
        // too: new, replace 41, new gives 41, 41, 43.
        const uint id = replacesId ? replacesId : 40 + notices.size();
        if (replyDelayMs > 0) {
            setDelayedReply(true);
            // message() belongs to the call being handled, so the reply is built now and captured.
            // With the delayed reply set, Qt does not send the value returned below.
            QTimer::singleShot(replyDelayMs, this, [this, reply = message().createReply(id)] {
                m_bus.send(reply);
                ++answered;
            });
        } else {
            ++answered;
        }
        return id;
    }

    void CloseNotification(uint id) { closed.append(id); }

private:
    QDBusConnection m_bus;
};
