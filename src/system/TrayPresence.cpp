/*
 * Keeps a cached answer to whether a tray can show an icon, fed by D-Bus replies and signals. The
 * constructor subscribes first and then asks whether the watcher's name is owned; owner changes,
 * host signals and refresh() lead to askWatcher(), whose reply decides m_present. isPresent()
 * reads that state, or runs the toolkit check itself when no watcher is on the bus.
 */
#include "TrayPresence.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

const QString TrayPresence::watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

namespace {

const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

}

TrayPresence::TrayPresence(const QDBusConnection &bus, std::function<bool()> toolkitCheck, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_toolkitCheck(std::move(toolkitCheck))
{
    // Without a bus the state is final at once: known, with no watcher, so isPresent() goes
    // straight to the toolkit check.
    if (!m_bus.isConnected()) {
        m_known = true;
        return;
    }
    m_services = new QDBusServiceWatcher(watcherService, m_bus,
                                         QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_services, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                m_known = true;
                m_watcherOnBus = !newOwner.isEmpty();
                // The new owner has told nothing yet, so the old one's answer is dropped until
                // askWatcher() brings another.
                m_present = false;
                if (m_watcherOnBus)
                    askWatcher();
                emit changed();
            });
    for (const char *signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        m_bus.connect(watcherService, watcherPath, watcherService, QString::fromLatin1(signal), this,
                      SLOT(hostChanged()));
    auto *owned = new QDBusPendingCallWatcher(m_bus.interface()->asyncCall(QStringLiteral("NameHasOwner"),
                                                                           watcherService), this);
    connect(owned, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<bool> reply = *call;
        // An owner change that came in first is newer than this reply and has already set the
        // state.
        if (m_known)
            return;
        m_known = true;
        m_watcherOnBus = !reply.isError() && reply.value();
        if (m_watcherOnBus)
            askWatcher();
        else
            emit answered();
        emit changed();
    });
}

bool TrayPresence::isPresent() const
{
    if (!m_known)
        return false;
    if (m_watcherOnBus)
        return m_present;
    return m_toolkitCheck && m_toolkitCheck();
}

void TrayPresence::refresh()
{
    if (m_watcherOnBus)
        askWatcher();
    else if (m_known)
        emit answered();
}

void TrayPresence::hostChanged()
{
    if (m_watcherOnBus)
        askWatcher();
}

void TrayPresence::askWatcher()
{
    // Deleting the pending call drops its reply, so only the latest question can set m_present.
    delete m_asking;
    QDBusMessage get = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    m_asking = new QDBusPendingCallWatcher(m_bus.asyncCall(get, m_answerMs), this);
    connect(m_asking, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        // Cleared before the signals below: a slot that calls refresh() would otherwise have
        // askWatcher() delete this call while it is still emitting finished.
        m_asking = nullptr;
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // Only the arrival of a reply counts, not the value in it. After an error or timeout the
        // toolkit is not asked and answered() is not emitted, since its own check could wait on
        // the same watcher.
        const bool answering = !reply.isError();
        // Whether the toolkit shows its icon there, now that it may ask.
        const bool present = answering && m_toolkitCheck && m_toolkitCheck();
        if (present != m_present) {
            m_present = present;
            emit changed();
        }
        if (answering)
            emit answered();
    });
}
