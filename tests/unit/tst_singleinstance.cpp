#include "SingleInstance.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

class tst_SingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void laterStartRaisesTheFirst();
    void staleSocketIsReplaced();
    void onlyTheUserMayConnect();
    void sessionNameIsOneFileName_data();
    void sessionNameIsOneFileName();

private:
    QTemporaryDir m_dir;
};

void tst_SingleInstance::laterStartRaisesTheFirst()
{
    const QString name = m_dir.filePath(QStringLiteral("first.socket"));
    {
        SingleInstance first(name);
        QVERIFY(!first.askRunningToRaise());
        QVERIFY(first.listen());
        QSignalSpy raised(&first, &SingleInstance::raiseRequested);

        SingleInstance second(name);
        QVERIFY(second.askRunningToRaise());
        QTRY_COMPARE(raised.size(), 1);
        SingleInstance third(name);
        QVERIFY(third.askRunningToRaise());
        QTRY_COMPARE(raised.size(), 2);
    }
    // The clock that ended takes its socket with it.
    QVERIFY(!QFileInfo::exists(name));
}

void tst_SingleInstance::staleSocketIsReplaced()
{
    // What a clock that crashed leaves: the socket's file, with nobody listening.
    const QString name = m_dir.filePath(QStringLiteral("stale.socket"));
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, QFile::encodeName(name).constData(), sizeof address.sun_path);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    }
    QVERIFY(QFileInfo::exists(name));

    SingleInstance restarted(name);
    QVERIFY(!restarted.askRunningToRaise());
    QVERIFY(restarted.listen());
    QSignalSpy raised(&restarted, &SingleInstance::raiseRequested);
    QVERIFY(SingleInstance(name).askRunningToRaise());
    QTRY_COMPARE(raised.size(), 1);
}

void tst_SingleInstance::onlyTheUserMayConnect()
{
    const QString name = m_dir.filePath(QStringLiteral("private.socket"));
    SingleInstance instance(name);
    QVERIFY(instance.listen());
    QCOMPARE(QFileInfo(name).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
}

void tst_SingleInstance::sessionNameIsOneFileName_data()
{
    QTest::addColumn<QByteArray>("sessionId");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("x-display") << QByteArray() << QByteArray(":0") << u"quillbell-_0.socket"_qs;
    QTest::newRow("session-before-display") << QByteArray("c2") << QByteArray(":0") << u"quillbell-c2.socket"_qs;
    QTest::newRow("slashes-and-dots") << QByteArray() << QByteArray("../host/x:1.0")
                                      << u"quillbell-.._host_x_1.0.socket"_qs;
    QTest::newRow("not-ascii") << QByteArray("сеанс-1") << QByteArray() << u"quillbell-_____-1.socket"_qs;
}

void tst_SingleInstance::sessionNameIsOneFileName()
{
    QFETCH(QByteArray, sessionId);
    QFETCH(QByteArray, display);
    QFETCH(QString, fileName);
    const QByteArray savedSession = qgetenv("XDG_SESSION_ID");
    const QByteArray savedWayland = qgetenv("WAYLAND_DISPLAY");
    const QByteArray savedDisplay = qgetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("XDG_SESSION_ID", sessionId);
    qputenv("DISPLAY", display);
    const QFileInfo name(SingleInstance::sessionName());
    qputenv("XDG_SESSION_ID", savedSession);
    qputenv("WAYLAND_DISPLAY", savedWayland);
    qputenv("DISPLAY", savedDisplay);
    QCOMPARE(name.fileName(), fileName);
}

QTEST_MAIN(tst_SingleInstance)
#include "tst_singleinstance.moc"
