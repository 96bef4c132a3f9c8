/*
 * Makes Qt's shared session and system bus connections in run(); the destructor joins that thread.
 */
#include "EarlyBusConnections.h"

#include <QDBusConnection>

EarlyBusConnections::EarlyBusConnections(QObject *parent)
    : QThread(parent)
{
}

EarlyBusConnections::~EarlyBusConnections()
{
    wait();
}

void EarlyBusConnections::run()
{
    QDBusConnection::sessionBus();
    QDBusConnection::systemBus();
}
