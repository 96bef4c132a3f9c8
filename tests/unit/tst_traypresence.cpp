#include "TrayPresence.h"

#include "EventLoopStalls.h"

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
    QTest::addColumn<FakeWatcher::Mode>("mode");
    QTest::addColumn<bool>("otherTray");
    QTest::addColumn<bool>("present");
    QTest::newRow("nothing") << false << FakeWatcher::Mode::NoHost << false << false;
    QTest::newRow("an XEmbed tray alone") << false << FakeWatcher::Mode::NoHost << true << true;
    QTest::newRow("a watcher with a host") << true << FakeWatcher::Mode::Host << false << true;
    QTest::newRow("a watcher without a host") << true << FakeWatcher::Mode::NoHost << false << false;
}

void tst_TrayPresence::followsWhatIsThere()
{
    QFETCH(bool, watcher);
    QFETCH(FakeWatcher::Mode, mode);
    QFETCH(bool, otherTray);
    QFETCH(bool, present);
    std::unique_ptr<FakeWatcher> fake;
    if (watcher) {
        fake = std::make_unique<FakeWatcher>(mode);
        QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(TrayPresence::watcherService));
    }
    int otherAsked = 0;
    TrayPresence presence(QDBusConnection::sessionBus(), [&] {
        ++otherAsked;
        return otherTray;
    });
    if (watcher) {
        QTRY_COMPARE(fake->asked, 1);
        QTRY_COMPARE(presence.isPresent(), present);
        // The other kind of tray is not what a watcher's desktop shows.
        QCOMPARE(otherAsked, 0);
    } else {
        QCOMPARE(presence.isPresent(), present);
        QVERIFY(otherAsked > 0);
    }
}

// Until the bus gives up on the question the event loop goes on, and no
// tray is claimed.
void tst_TrayPresence::hungWatcherHoldsNothing()
{
    FakeWatcher fake(FakeWatcher::Mode::Hung);
    QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(TrayPresence::watcherService));
    const EventLoopStalls stalls;
    bool otherAsked = false;
    TrayPresence presence(QDBusConnection::sessionBus(), [&] {
        otherAsked = true;
        return true;
    });
    QTRY_COMPARE(fake.asked, 1);
    QTest::qWait(TrayPresence::answerMs + 300);
    QVERIFY(!presence.isPresent());
    QVERIFY(!otherAsked);
    QVERIFY2(stalls.longestMs() < 500, qPrintable(QString::number(stalls.longestMs())));
}

void tst_TrayPresence::watcherComesAndGoes()
{
    TrayPresence presence(QDBusConnection::sessionBus(), [] { return false; });
    QSignalSpy changed(&presence, &TrayPresence::changed);
    QVERIFY(!presence.isPresent());
    auto fake = std::make_unique<FakeWatcher>(FakeWatcher::Mode::Host);
    QTRY_VERIFY(presence.isPresent());
    fake->setHost(false);
    QTRY_VERIFY(!presence.isPresent());
    fake->setHost(true);
    QTRY_VERIFY(presence.isPresent());
    const qsizetype before = changed.size();
    fake.reset();
    QTRY_VERIFY(!presence.isPresent());
    QVERIFY(changed.size() > before);
}

QTEST_MAIN(tst_TrayPresence)
#include "tst_traypresence.moc"
