#include "EarlyBusConnections.h"
#include "Soon.h"

#include <QDBusConnection>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

// The bus handshake runs beside the GUI thread, whatever the bus does.
class tst_EarlyBusConnections : public QObject
{
    Q_OBJECT

private slots:
    void handshakeLeavesTheGuiThreadFree();
};

void tst_EarlyBusConnections::handshakeLeavesTheGuiThreadFree()
{
    // A session bus that takes the connection and never answers.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QLocalServer silentBus;
    QVERIFY(silentBus.listen(dir.filePath(QStringLiteral("bus"))));
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + silentBus.fullServerName().toLocal8Bit());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir.filePath(QStringLiteral("no-bus")).toLocal8Bit());

    EarlyBusConnections buses;
    buses.start();
    SOON_VERIFY(silentBus.hasPendingConnections());
    QLocalSocket *client = silentBus.nextPendingConnection();
    QTest::qWait(30);
    QVERIFY(buses.isRunning());

    // The bus goes away: the handshake fails and the thread ends, leaving the
    // failed connection for the program to find.
    client->abort();
    SOON_VERIFY(buses.isFinished());
    QVERIFY(!QDBusConnection::sessionBus().isConnected());
}

QTEST_MAIN(tst_EarlyBusConnections)
#include "tst_earlybusconnections.moc"
