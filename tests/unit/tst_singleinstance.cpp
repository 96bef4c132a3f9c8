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

QTEST_MAIN(tst_SingleInstance)
#include "tst_singleinstance.moc"
