/*
 * Runs DesktopNotifier against a fake notification server over a real session bus. The two sit on
 * separate connections of one process, so messages travel through the bus and are taken in only
 * while the event loop runs; the SOON macros wait for that. A fresh server and notifier are made
 * for each test, and the server numbers its notices from 41, which is why 41, 42 and 43 appear as
 * ids. Where a test must show that something did not happen, it sends a later message whose effect
 * is visible and waits for that one.
 */
#include "DesktopNotifier.h"
#include "FakeNotificationServer.h"
#include "Soon.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

class tst_DesktopNotifier : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sendsACriticalLastingNotice_data();
    void sendsACriticalLastingNotice();
    void wakeActionOfOurNoticeOnly_data();
    void wakeActionOfOurNoticeOnly();
    void activationTokenComesBeforeOurAction_data();
    void activationTokenComesBeforeOurAction();
    void closesAlsoBeforeTheIdIsKnown();
    void closesAnIdThatComesLate_data();
    void closesAnIdThatComesLate();
    void informsQuietlyInPlaceOfTheLast();

private:
    void heardAllTheServerSent();

    // QDBusConnection has no default constructor, so a name without a connection holds the place
    // until initTestCase() assigns the real one.
    QDBusConnection serverBus{QStringLiteral("unset")};
    std::unique_ptr<FakeNotificationServer> server;
    std::unique_ptr<DesktopNotifier> notifier;
};

void tst_DesktopNotifier::initTestCase()
{
    // A skip here skips all tests of the class, as none can run without a bus.
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("needs a session bus of its own: run under dbus-run-session");
    // A connection of its own gives the server its own address on the bus; sharing the notifier's
    // would make caller and server the same peer.
    serverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("server"));
    QVERIFY(serverBus.isConnected());
}

void tst_DesktopNotifier::init()
{
    server = std::make_unique<FakeNotificationServer>(serverBus);
    // The object is exported before the name is claimed, so that a call which finds the name finds
    // the object too.
    QVERIFY(serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), server.get(),
                                     QDBusConnection::ExportAllSlots));
    QVERIFY(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    notifier = std::make_unique<DesktopNotifier>(QDBusConnection::sessionBus());
}

void tst_DesktopNotifier::cleanup()
{
    // Undoes init() backwards: the notifier goes while the server can still be reached, and the
    // object leaves the bus before it is destroyed.
    notifier.reset();
    serverBus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    serverBus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    server.reset();
}

// The bus keeps what one sender sends in order, and the notifier takes in
// its messages in the order they come: once the server's connection has
// answered a ping from the notifier's, the answers and signals the server
// sent before have been handled.
void tst_DesktopNotifier::heardAllTheServerSent()
{
    // Ping needs no slot in the fake server, since the D-Bus library answers it on behalf of the
    // connection.
    const QDBusMessage ping = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    // Asynchronous, so that the event loop goes on and the earlier messages are handled while the
    // answer is awaited.
    QDBusPendingCallWatcher answer(QDBusConnection::sessionBus().asyncCall(ping));
    bool answered = false;
    connect(&answer, &QDBusPendingCallWatcher::finished, this, [&answered] { answered = true; });
    SOON_VERIFY(answered);
    QVERIFY(!answer.isError());
}

void tst_DesktopNotifier::sendsACriticalLastingNotice_data()
{
    QTest::addColumn<bool>("withWakeAction");
    QTest::addColumn<QStringList>("actions");
    // The list holds pairs, a key that comes back in ActionInvoked and the label the user sees.
    QTest::newRow("alarm") << true << QStringList{"wake", "Я проснулся!"};
    QTest::newRow("notice without action") << false << QStringList();
}

void tst_DesktopNotifier::sendsACriticalLastingNotice()
{
    QFETCH(bool, withWakeAction);
    notifier->notify(QStringLiteral("Будильник 1: 07:30:00"), QStringLiteral("body"), withWakeAction);

    SOON_COMPARE(server->notices.size(), 1);
    const FakeNotificationServer::Notice &notice = server->notices.first();
    QCOMPARE(notice.appName, QStringLiteral("quillbell"));
    QCOMPARE(notice.summary, QStringLiteral("Будильник 1: 07:30:00"));
    QCOMPARE(notice.body, QStringLiteral("body"));
    QTEST(notice.actions, "actions");
    const QVariant urgency = notice.hints.value(QStringLiteral("urgency"));
    // The notification protocol wants the urgency as a byte, which QtDBus carries as uchar. The
    // number alone would also match an int, which is sent as another type.
    QCOMPARE(urgency.metaType(), QMetaType::fromType<uchar>());
    QCOMPARE(urgency.toInt(), 2);
    // Zero asks the server not to let the notice expire; -1 would leave it to the server.
    QCOMPARE(notice.timeout, 0);
}

void tst_DesktopNotifier::wakeActionOfOurNoticeOnly_data()
{
    QTest::addColumn<bool>("withWakeAction");
    // Added to 41, the id of the notice sent: an offset of 7 gives 48, which is nobody's here.
    QTest::addColumn<int>("idOffset");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("wakes");
    QTest::newRow("our notice, wake") << true << 0 << "wake" << 1;
    QTest::newRow("another program's notice") << true << 7 << "wake" << 0;
    QTest::newRow("another action") << true << 0 << "default" << 0;
    // The id is ours, but the notice offered no wake action, so the signal must be ignored.
    QTest::newRow("notice without the action") << false << 0 << "wake" << 0;
}

void tst_DesktopNotifier::wakeActionOfOurNoticeOnly()
{
    QFETCH(bool, withWakeAction);
    QFETCH(int, idOffset);
    QFETCH(QString, action);
    QFETCH(int, wakes);
    QSignalSpy spy(notifier.get(), &DesktopNotifier::wakeRequested);
    notifier->notify(QStringLiteral("Будильник 2: 07:30:00"), QString(), withWakeAction);
    SOON_COMPARE(server->notices.size(), 1);
    heardAllTheServerSent();   // the answer with the id

    server->sendSignal(QStringLiteral("ActionInvoked"), {uint(41 + idOffset), action});
    if (withWakeAction) {
        // Answered only once the signal under test has been handled.
        server->sendSignal(QStringLiteral("ActionInvoked"), {uint(41), QStringLiteral("wake")});
        // The second signal surely counts and arrives after the first. For our own notice the sum
        // is 1 + 1 = 2, for another program's 0 + 1 = 1.
        SOON_COMPARE(spy.size(), wakes + 1);
    } else {
        // Without the action no further wake signal would count either, so a ping marks the end
        // instead.
        heardAllTheServerSent();
        QCOMPARE(spy.size(), wakes);
    }
}

void tst_DesktopNotifier::activationTokenComesBeforeOurAction_data()
{
    // Added to 41 as well; a negative value means that no token is sent.
    QTest::addColumn<int>("tokenIdOffset");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("token, then our wake action") << 0 << "wake" << QStringList{"token:a1b2", "wake"};
    QTest::newRow("token, then our snooze action") << 0 << "snooze" << QStringList{"token:a1b2", "action:snooze"};
    QTest::newRow("no token") << -1 << "wake" << QStringList{"wake"};
    QTest::newRow("token of another program's notice") << 7 << "wake" << QStringList{"wake"};
    // An action that is not ours still uses up the token: the snooze sent after it must come
    // without one.
    QTest::newRow("token, then an action not ours") << 0 << "default" << QStringList();
}

void tst_DesktopNotifier::activationTokenComesBeforeOurAction()
{
    QFETCH(int, tokenIdOffset);
    QFETCH(QString, action);
    // One list for all three signals, so that their order is compared and not only their number.
    QStringList heard;
    connect(notifier.get(), &DesktopNotifier::activationTokenGiven, this,
            [&heard](const QByteArray &token) { heard << "token:" + QString::fromLatin1(token); });
    connect(notifier.get(), &DesktopNotifier::wakeRequested, this, [&heard] { heard << "wake"; });
    connect(notifier.get(), &DesktopNotifier::actionInvoked, this,
            [&heard](quint32, const QString &key) { heard << "action:" + key; });
    notifier->notify(QStringLiteral("Будильник 1: 07:30:00"), QString(), true, QStringLiteral("Отложить"));
    SOON_COMPARE(server->notices.size(), 1);
    heardAllTheServerSent();   // the answer with the id

    if (tokenIdOffset >= 0)
        server->sendSignal(QStringLiteral("ActivationToken"), {uint(41 + tokenIdOffset), QStringLiteral("a1b2")});
    server->sendSignal(QStringLiteral("ActionInvoked"), {uint(41), action});
    // Answered only once the signals under test have been handled; a token
    // is good for the one action that follows it.
    server->sendSignal(QStringLiteral("ActionInvoked"), {uint(41), QStringLiteral("snooze")});
    QFETCH(QStringList, expected);
    SOON_COMPARE(heard, expected + QStringList{"action:snooze"});
}

void tst_DesktopNotifier::closesAlsoBeforeTheIdIsKnown()
{
    // The value returned is the notifier's own handle, there before the server has given the
    // notice an id.
    const quint32 first = notifier->notify(QStringLiteral("a"), QString(), true);
    notifier->close(first);   // the server has not answered yet
    notifier->notify(QStringLiteral("b"), QString(), true);
    SOON_COMPARE(server->notices.size(), 2);
    // The close was kept until the answer to "a" brought the id 41, and "b" is left alone.
    SOON_COMPARE(server->closed, QList<uint>{41});

    notifier->notify(QStringLiteral("c"), QString(), false);
    // At this point 42 is known and 43 is still on its way; both must be closed, also the one
    // without an action.
    notifier->closeAll();
    SOON_COMPARE(server->closed.size(), 3);
    // The order in which known and awaited ids are closed is not part of what is checked.
    std::sort(server->closed.begin(), server->closed.end());
    QCOMPARE(server->closed, (QList<uint>{41, 42, 43}));
}

// Past D-Bus's usual 25 s for an answer, the id must still be waited for:
// the alarm was dismissed meanwhile and its notification must go. The wait
// is set short here; an answer past it is dropped, so the wait set is the
// one kept.
void tst_DesktopNotifier::closesAnIdThatComesLate_data()
{
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<int>("replyDelayMs");
    QTest::addColumn<QList<uint>>("closed");
    QTest::newRow("answered late, within the wait") << 10000 << 40 << QList<uint>{41, 42};
    // The answer with 41 comes after 120 ms, when the 50 ms wait is over: that id is never learnt,
    // so only 42 is closed.
    QTest::newRow("answered past the wait") << 50 << 120 << QList<uint>{42};
}

void tst_DesktopNotifier::closesAnIdThatComesLate()
{
    // The wait the program really uses; the rows below replace it to stay quick.
    QVERIFY(DesktopNotifier::replyWaitMs > 25000);
    QFETCH(int, waitMs);
    QFETCH(int, replyDelayMs);
    notifier->setReplyWait(waitMs);
    server->replyDelayMs = replyDelayMs;
    const quint32 handle = notifier->notify(QStringLiteral("Будильник 1: 07:30:00"), QString(), true);
    SOON_COMPARE(server->notices.size(), 1);
    notifier->close(handle);
    SOON_COMPARE_WITH_TIMEOUT(server->answered, 1, replyDelayMs + 5000);

    // A notice answered at once, closed after the late answer has been
    // handled: the server hears of it last.
    server->replyDelayMs = 0;
    const quint32 next = notifier->notify(QStringLiteral("Будильник 2: 07:30:00"), QString(), true);
    SOON_COMPARE(server->notices.size(), 2);
    SOON_COMPARE(server->answered, 2);
    notifier->close(next);
    // The close of 42 is the last message sent, so once it has arrived a close of 41 would have
    // arrived before it.
    SOON_VERIFY(server->closed.contains(42));
    QTEST(server->closed, "closed");
}

// A notice that asks nothing: the urgency given, the server's own expiry, no
// action; the next one takes its place instead of piling up.
void tst_DesktopNotifier::informsQuietlyInPlaceOfTheLast()
{
    const quint32 first = notifier->inform(QStringLiteral("Будильник 1 сработает"), DesktopNotifier::Urgency::Low);
    SOON_COMPARE(server->notices.size(), 1);
    heardAllTheServerSent();   // the answer with the id
    notifier->inform(QStringLiteral("Время «7:30» не совпадает"), DesktopNotifier::Urgency::Normal, first);
    SOON_COMPARE(server->notices.size(), 2);
    // The references are taken once both notices are in, as the list may move its elements when it
    // grows.
    const FakeNotificationServer::Notice &quiet = server->notices.at(0);
    QCOMPARE(quiet.hints.value(QStringLiteral("urgency")).toInt(), 0);
    QCOMPARE(quiet.timeout, -1);
    QCOMPARE(quiet.actions, QStringList());
    // Zero means a new notice that takes nobody's place.
    QCOMPARE(quiet.replacesId, 0u);
    const FakeNotificationServer::Notice &warning = server->notices.at(1);
    QCOMPARE(warning.hints.value(QStringLiteral("urgency")).toInt(), 1);
    // The handle passed in has been turned into the server's id, which is why the answer with it
    // was awaited before the second call.
    QCOMPARE(warning.replacesId, 41u);
}

QTEST_MAIN(tst_DesktopNotifier)
#include "tst_desktopnotifier.moc"
