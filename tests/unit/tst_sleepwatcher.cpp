#include "SleepWatcher.h"
#include "Soon.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QSignalSpy>
#include <QTest>

class tst_SleepWatcher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void onlyTheLoginManagerIsHeard();

private:
    static void announce(QDBusConnection &bus, bool sleeping);
};

void tst_SleepWatcher::initTestCase()
{
    // The test claims the login manager's name for itself, which takes a bus where that name is
    // free.
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("needs a bus of its own: run under dbus-run-session");
}

void tst_SleepWatcher::announce(QDBusConnection &bus, bool sleeping)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    // true announces sleep and false the return from it, so one signal drives both of the
    // watcher's.
    signal << sleeping;
    QVERIFY(bus.send(signal));
}

// Any process on the system bus can send a signal of that name: each one
// heard would run a whole check of the alarms.
void tst_SleepWatcher::onlyTheLoginManagerIsHeard()
{
    QDBusConnection loginManager = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("login"));
    QDBusConnection stranger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stranger"));
    QVERIFY(loginManager.registerService(QStringLiteral("org.freedesktop.login1")));

    SleepWatcher watcher(QDBusConnection::sessionBus());
    QVERIFY(watcher.isWatching());
    QSignalSpy sleeps(&watcher, &SleepWatcher::aboutToSleep);
    QSignalSpy resumes(&watcher, &SleepWatcher::resumed);

    for (int i = 0; i < 20; ++i)
        announce(stranger, true);
    // Sent last, heard only after the stranger's had their chance.
    announce(loginManager, false);
    SOON_COMPARE(resumes.size(), 1);
    // The bus keeps each sender's messages in order: once the stranger has
    // answered a ping from the watcher's connection, all it sent was heard.
    QDBusMessage ping = QDBusMessage::createMethodCall(stranger.baseService(), QStringLiteral("/"),
                                                       QStringLiteral("org.freedesktop.DBus.Peer"),
                                                       QStringLiteral("Ping"));
    QDBusPendingCallWatcher pinged(QDBusConnection::sessionBus().asyncCall(ping));
    bool answered = false;
    connect(&pinged, &QDBusPendingCallWatcher::finished, this, [&answered] { answered = true; });
    SOON_VERIFY(answered);
    QVERIFY(!pinged.isError());
    QCOMPARE(sleeps.size(), 0);
    QCOMPARE(resumes.size(), 1);

    announce(loginManager, true);
    SOON_COMPARE(sleeps.size(), 1);
}

QTEST_MAIN(tst_SleepWatcher)
#include "tst_sleepwatcher.moc"
