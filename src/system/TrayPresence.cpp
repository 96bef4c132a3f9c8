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

TrayPresence::TrayPresence(const QDBusConnection &bus, std::function<bool()> otherTray, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_otherTray(std::move(otherTray))
{
    if (!m_bus.isConnected())
        return;
    m_services = new QDBusServiceWatcher(watcherService, m_bus,
                                         QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_services, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                m_watcherOnBus = !newOwner.isEmpty();
                m_host = false;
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
        if (reply.isError() || !reply.value() || m_watcherOnBus)
            return;
        m_watcherOnBus = true;
        askWatcher();
        emit changed();
    });
}

bool TrayPresence::isPresent() const
{
    if (m_watcherOnBus)
        return m_host;
    return m_otherTray && m_otherTray();
}

void TrayPresence::hostChanged()
{
    if (m_watcherOnBus)
        askWatcher();
}

void TrayPresence::askWatcher()
{
    delete m_asking;
    QDBusMessage get = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    m_asking = new QDBusPendingCallWatcher(m_bus.asyncCall(get, answerMs), this);
    connect(m_asking, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        m_asking = nullptr;
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        setHost(!reply.isError() && reply.value().variant().toBool());
    });
}

void TrayPresence::setHost(bool host)
{
    if (host == m_host)
        return;
    m_host = host;
    emit changed();
}
