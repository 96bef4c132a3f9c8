#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#include <csignal>

// A PulseAudio server of the test's own, on one null sink "speakers", in a
// folder that is also the test's HOME and runtime folder. Started by
// start(), which fails the test where it cannot; ended by stop() or with
// the object.
class TestSoundServer
{
public:
    static constexpr quint32 norm = 0x10000;

    static bool isInstalled() { return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty(); }

    ~TestSoundServer() { stop(); }

    QString folder() const { return m_home.path(); }
    QString filePath(const QString &name) const { return m_home.filePath(name); }
    qint64 processId() const { return m_server ? m_server->processId() : 0; }

    void start()
    {
        QVERIFY(m_home.isValid());
        const QString socket = m_home.filePath(QStringLiteral("native"));
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(socket));
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_home.path()));
        QFile config(m_home.filePath(QStringLiteral("server.pa")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("load-module module-native-protocol-unix auth-anonymous=1 socket=" + QFile::encodeName(socket)
                     + "\nload-module module-null-sink sink_name=speakers channels=2"
                       "\nset-default-sink speakers\n");
        config.close();
        m_server = std::make_unique<QProcess>();
        m_server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Bound at once, the server does not start itself again to be.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_BIND_NOW"), QStringLiteral("1"));
        m_server->setProcessEnvironment(environment);
        m_server->start(QStringLiteral("pulseaudio"),
                        {QStringLiteral("-n"), QStringLiteral("-F"), config.fileName(),
                         QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                         QStringLiteral("--system=false"), QStringLiteral("--disallow-exit"),
                         QStringLiteral("--disable-shm=true"), QStringLiteral("--log-level=error")});
        // Up within some 10 ms: asked every 2, not every 10 as qWaitFor asks.
        const QDeadlineTimer deadline(20000);
        while (!answers()) {
            QVERIFY2(!deadline.hasExpired(), "the sound server did not answer within 20 s");
            QThread::msleep(2);
        }
    }

    // Hangs the server, as a stopped or deadlocked one is; resume() lets
    // it go on.
    void pause() const { ::kill(pid_t(processId()), SIGSTOP); }
    void resume() const { ::kill(pid_t(processId()), SIGCONT); }

    // Ends the server; start() starts it again on the same socket.
    void stop()
    {
        if (!m_server)
            return;
        resume();
        m_server->terminate();
        m_server->waitForFinished();
        m_server.reset();
    }

    QString pactl(const QStringList &arguments) const
    {
        QProcess run;
        run.start(QStringLiteral("pactl"), arguments);
        if (!run.waitForFinished() || run.exitCode() != 0)
            qWarning() << "pactl" << arguments << "failed:" << run.readAllStandardError();
        return QString::fromUtf8(run.readAllStandardOutput());
    }

    // The sink's mute and each channel's raw volume, as the server holds them.
    struct Level
    {
        bool muted = false;
        QList<quint32> channels;
        bool operator==(const Level &) const = default;
        friend char *toString(const Level &level)
        {
            QString channels;
            for (quint32 channel : level.channels)
                channels += QStringLiteral(" %1").arg(channel);
            return qstrdup(qPrintable(QStringLiteral("muted %1, volumes%2").arg(level.muted).arg(channels)));
        }
    };
    Level level() const
    {
        Level found;
        found.muted = pactl({QStringLiteral("get-sink-mute"), QStringLiteral("speakers")})
                              .contains(QLatin1String("yes"));
        static const QRegularExpression channel(QStringLiteral(R"(:\s*(\d+)\s*/)"));
        auto match = channel.globalMatch(pactl({QStringLiteral("get-sink-volume"), QStringLiteral("speakers")}));
        while (match.hasNext())
            found.channels.append(match.next().captured(1).toUInt());
        return found;
    }
    void setLevel(const QString &volume, bool muted) const
    {
        pactl({QStringLiteral("set-sink-volume"), QStringLiteral("speakers"), volume});
        pactl({QStringLiteral("set-sink-mute"), QStringLiteral("speakers"), muted ? QStringLiteral("1")
                                                                                   : QStringLiteral("0")});
    }

private:
    static bool answers()
    {
        QProcess info;
        info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        return info.waitForFinished() && info.exitStatus() == QProcess::NormalExit && info.exitCode() == 0;
    }

    QTemporaryDir m_home;
    std::unique_ptr<QProcess> m_server;
};
