#include "TrayPresence.h"

#include "EventLoopStalls.h"
#include "Soon.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

// A status notifier watcher on a connection of its own: it answers whether
// a host is registered, or takes the question and never answers.
class FakeWatcher : public QDBusVirtualObject
{
public:
    enum class Mode { Host, NoHost, Hung };

    explicit FakeWatcher(Mode mode)
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("watcher")))
        , m_mode(mode)
    {
        m_bus.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), this);
        m_bus.registerService(TrayPresence::watcherService);
    }
    ~FakeWatcher() override
    {
        m_bus.unregisterService(TrayPresence::watcherService);
        m_bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
    }

    void setHost(bool host)
    {
        m_mode = host ? Mode::Host : Mode::NoHost;
        m_bus.send(QDBusMessage::createSignal(
                QStringLiteral("/StatusNotifierWatcher"), TrayPresence::watcherService,
                host ? QStringLiteral("StatusNotifierHostRegistered") : QStringLiteral("StatusNotifierHostUnregistered")));
    }

    bool hasHost() const { return m_mode == Mode::Host; }

    int asked = 0;

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() != u"Get")
            return false;
        ++asked;
        if (m_mode != Mode::Hung)
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(m_mode == Mode::Host))));
        return true;
    }

private:
    QDBusConnection m_bus;
    Mode m_mode;
};

class tst_TrayPresence : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void followsWhatIsThere_data();
    void followsWhatIsThere();
    void hungWatcherHoldsNothing();
    void watcherComesAndGoes();
};

void tst_TrayPresence::initTestCase()
{
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("needs a bus of its own: run under dbus-run-session");
}

Q_DECLARE_METATYPE(FakeWatcher::Mode)

void tst_TrayPresence::followsWhatIsThere_data()
{
    QTest::addColumn<bool>("watcher");
    QTest::addColumn<bool>("toolkitSees");
    QTest::newRow("nothing") << false << false;
    QTest::newRow("an XEmbed tray alone") << false << true;
    QTest::newRow("a watcher the toolkit shows in") << true << true;
    QTest::newRow("a watcher the toolkit does not show in") << true << false;
}

void tst_TrayPresence::followsWhatIsThere()
{
    QFETCH(bool, watcher);
    QFETCH(bool, toolkitSees);
    std::unique_ptr<FakeWatcher> fake;
    if (watcher) {
        fake = std::make_unique<FakeWatcher>(FakeWatcher::Mode::Host);
        SOON_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(TrayPresence::watcherService));
    }
    // The toolkit's check waits on the watcher: made only once it has answered.
    QList<int> watcherAnsweredBefore;
    TrayPresence presence(QDBusConnection::sessionBus(), [&] {
        watcherAnsweredBefore.append(fake ? fake->asked : -1);
        return toolkitSees;
    });
    QSignalSpy answered(&presence, &TrayPresence::answered);
    // Not yet known whether a watcher is there: the toolkit is not asked.
    QVERIFY(!presence.isPresent());
    SOON_COMPARE(answered.size(), 1);
    if (!watcher) {
        QCOMPARE(presence.isPresent(), toolkitSees);
        QCOMPARE(watcherAnsweredBefore, QList<int>{-1});
        return;
    }
    QCOMPARE(presence.isPresent(), toolkitSees);
    QCOMPARE(watcherAnsweredBefore, QList<int>{1});
    presence.refresh();
    SOON_COMPARE(answered.size(), 2);
    QCOMPARE(watcherAnsweredBefore, (QList<int>{1, 2}));
}

// Until the bus gives up on the question the event loop goes on, and no
// tray is claimed.
void tst_TrayPresence::hungWatcherHoldsNothing()
{
    FakeWatcher fake(FakeWatcher::Mode::Hung);
    SOON_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(TrayPresence::watcherService));
    const EventLoopStalls stalls;
    bool toolkitAsked = false;
    // A call that blocked for the wait would show as a stall as long, less
    // the 5 % a coarse timer may fire early.
    constexpr int answerMs = 200;
    TrayPresence presence(QDBusConnection::sessionBus(), [&] {
        toolkitAsked = true;
        return true;
    });
    presence.setAnswerWait(answerMs);
    QSignalSpy answered(&presence, &TrayPresence::answered);
    SOON_COMPARE(fake.asked, 1);
    QTest::qWait(answerMs + 50);
    QVERIFY(!presence.isPresent());
    QVERIFY(!toolkitAsked);
    QCOMPARE(answered.size(), 0);
    QVERIFY2(stalls.longestMs() < answerMs * 9 / 10, qPrintable(QString::number(stalls.longestMs())));
}

// The toolkit shows the icon by the watcher's host, or by an XEmbed tray
// where no watcher is on the bus.
void tst_TrayPresence::watcherComesAndGoes()
{
    std::unique_ptr<FakeWatcher> fake;
    bool xembedTray = true;
    TrayPresence presence(QDBusConnection::sessionBus(), [&] { return fake ? fake->hasHost() : xembedTray; });
    QSignalSpy changed(&presence, &TrayPresence::changed);
    SOON_VERIFY(presence.isPresent());
    fake = std::make_unique<FakeWatcher>(FakeWatcher::Mode::NoHost);
    SOON_VERIFY(presence.hasWatcher());
    QVERIFY(!presence.isPresent());
    fake->setHost(true);
    SOON_VERIFY(presence.isPresent());
    fake->setHost(false);
    SOON_VERIFY(!presence.isPresent());
    fake->setHost(true);
    SOON_VERIFY(presence.isPresent());
    const qsizetype before = changed.size();
    xembedTray = false;
    fake.reset();
    SOON_VERIFY(!presence.hasWatcher());
    QVERIFY(!presence.isPresent());
    QVERIFY(changed.size() > before);
}

QTEST_MAIN(tst_TrayPresence)
#include "tst_traypresence.moc"
