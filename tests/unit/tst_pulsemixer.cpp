/*
 * Tests what PulseMixer reports about the sound output and what LoudRing does to it and puts back,
 * with a real PulseAudio server on the other side. init() starts a new server for each test that
 * needs one and cleanup() drops it, so a volume or module changed for one data row doesn't reach
 * the next. A test changes the server through pactl(), then polls the mixer with the SOON macros,
 * because news from the server arrives through the event loop. The server's own side is read back
 * through channels(), muted() and streamLevel(). The last two tests need no server: they check
 * LoudRing's saved JSON and the loading of the library.
 */
#include "Audibility.h"
#include "EventLoopStalls.h"
#include "LoudRing.h"
#include "PulseLibrary.h"
#include "PulseMixer.h"
#include "Soon.h"
#include "TestSoundServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>

// The mixer and the loud ring against a sound server of the test's own,
// changed behind their backs with pactl as a person's mixer would.
class tst_PulseMixer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void connectedOnlyWhileWanted();
    void followsTheMixer_data();
    void followsTheMixer();
    void outputsComeAndGo();
    void alarmStreamStartsAtItsOwnLevel();
    void unmuteAndRaise_data();
    void unmuteAndRaise();
    void noServerSaidThenFound();
    void missingServerTriedAgainLaterEachTime();
    void hungServerCountsAsNone_data();
    void hungServerCountsAsNone();
    void loudRingRestoresExactly_data();
    void loudRingRestoresExactly();
    void loudRingRestoredAfterCrash();
    void loudRingUnsavedRaisesNothing();
    void savedLevelIsChecked_data();
    void savedLevelIsChecked();
    void libraryOpenedWholeOrNotAtAll_data();
    void libraryOpenedWholeOrNotAtAll();

private:
    QString pactl(const QStringList &arguments);
    // One running pacat and the index the server gave its stream. Destroying it kills the process,
    // so a test ends a stream by closing the scope that holds it.
    struct Playing
    {
        // Declaring the move constructor takes away the implicit default one, which playAlarm()
        // needs.
        Playing() = default;
        // The destructor takes away the implicit move. A moved-from object has a null process, so
        // it kills nothing when it goes.
        Playing(Playing &&) = default;
        ~Playing()
        {
            if (process) {
                process->kill();
                // kill() only sends the signal. The wait makes sure the process has ended before
                // QProcess is destroyed.
                process->waitForFinished();
            }
        }
        std::unique_ptr<QProcess> process;
        QString index;
    };
    Playing playAlarm(bool ours);
    QString streamLevel(const QString &index);
    QList<quint32> channels();
    bool muted();

    // Null in the tests that init() starts no server for, so pactl(), channels() and muted() must
    // not be called there.
    std::unique_ptr<TestSoundServer> m_sound;
};

// Lets the enum be stored in a test table's column and fetched from it.
Q_DECLARE_METATYPE(Audibility::Problem)

namespace {

// The name of the output the server starts with; followsTheMixer() checks that the mixer reports
// it.
constexpr char sink[] = "speakers";
// PulseAudio's raw volume for 100 %, 65536. Half of it, 32768, is what unmuteAndRaise(0.5) has to
// reach.
constexpr quint32 norm = 0x10000;

}

void tst_PulseMixer::init()
{
    // What reads only files and libraries starts no sound server.
    static const QByteArrayList withoutServer{"savedLevelIsChecked", "libraryOpenedWholeOrNotAtAll",
                                              "missingServerTriedAgainLaterEachTime"};
    // Matched by the function's name as text, so a test that is renamed must be renamed in the
    // list too, or it gets a server it doesn't need.
    if (withoutServer.contains(QTest::currentTestFunction()))
        return;
    // A skip in init() also keeps the test itself from running, which would otherwise use a null
    // m_sound.
    if (!TestSoundServer::isInstalled())
        QSKIP("PulseAudio is needed");
    m_sound = std::make_unique<TestSoundServer>();
    m_sound->start();
}

void tst_PulseMixer::cleanup()
{
    m_sound.reset();
}

QString tst_PulseMixer::pactl(const QStringList &arguments)
{
    return m_sound->pactl(arguments);
}

// Each channel's raw volume, as the server holds it.
QList<quint32> tst_PulseMixer::channels()
{
    return m_sound->level().channels;
}

bool tst_PulseMixer::muted()
{
    return m_sound->level().muted;
}

// An idle clock holds no connection to the sound server.
void tst_PulseMixer::connectedOnlyWhileWanted()
{
    // Asks the server, not the mixer, who is connected. The pactl that asks is a client as well,
    // so the program's name has to be looked for.
    const auto connected = [this] {
        return pactl({QStringLiteral("list"), QStringLiteral("clients")}).contains(QLatin1String("Quillbell"));
    };
    constexpr int idleStopMs = 30;
    PulseMixer mixer;
    mixer.setIdleStop(idleStopMs);
    // Gives a mixer that connects without being wanted the time to show itself.
    QTest::qWait(30);
    QVERIFY(!mixer.state().known);
    QVERIFY(!connected());
    // A second holder. The mixer has to keep count by object, and stay connected until both have
    // let go.
    QObject other;
    mixer.setWanted(this, true);
    mixer.setWanted(&other, true);
    SOON_VERIFY(mixer.state().serverReachable);
    QVERIFY(connected());
    mixer.setWanted(this, false);
    // Waits 30 + 70 = 100 ms, well past the idle stop, so a mixer that stopped at the first
    // release would be gone by now.
    QTest::qWait(idleStopMs + 70);
    QVERIFY(connected());
    mixer.setWanted(&other, false);
    SOON_VERIFY(!connected());
    // Once disconnected the mixer can't follow changes, so the last state must not be passed off
    // as current.
    QVERIFY(!mixer.state().known);
    // Being stopped for idleness must not be final: a new wish connects it again.
    mixer.setWanted(this, true);
    SOON_VERIFY(mixer.state().serverReachable);
}

void tst_PulseMixer::followsTheMixer_data()
{
    QTest::addColumn<QList<QStringList>>("changes");
    QTest::addColumn<Audibility::Problem>("problem");

    using P = Audibility::Problem;
    using Changes = QList<QStringList>;
    // Each inner list is the arguments of one pactl call, and the calls run in the order given.
    QTest::newRow("muted") << Changes{{"set-sink-mute", sink, "1"}} << P::OutputMuted;
    // 10 % counts as low and the next row's 40 % does not, so the limit that judge() applies lies
    // between them.
    QTest::newRow("turned to 10 %") << Changes{{"set-sink-volume", sink, "10%"}} << P::OutputLow;
    QTest::newRow("turned to 40 %") << Changes{{"set-sink-volume", sink, "40%"}} << P::None;
    QTest::newRow("output removed") << Changes{{"unload-module", "module-null-sink"}} << P::NoOutput;
    // What PulseAudio offers when it has no device left.
    QTest::newRow("only the stand-in left")
            << Changes{{"load-module", "module-always-sink"}, {"unload-module", "module-null-sink"}} << P::NoOutput;
}

// A change in the mixer reaches the clock within a second.
void tst_PulseMixer::followsTheMixer()
{
    QFETCH(QList<QStringList>, changes);
    QFETCH(Audibility::Problem, problem);

    PulseMixer mixer;
    mixer.setWanted(this, true);
    SOON_VERIFY(mixer.state().serverReachable);
    // Nothing may be wrong before the change, or a row could pass on a problem that was there from
    // the start.
    QCOMPARE(Audibility::judge(mixer.state()), Audibility::Problem::None);
    QCOMPARE(mixer.state().outputName, QLatin1String(sink));
    for (const QStringList &change : changes)
        pactl(change);
    SOON_COMPARE_WITH_TIMEOUT(Audibility::judge(mixer.state()), problem, 1000);
}

// A stream of the alarm's role, as this process's (as the mixer tells its
// own apart) or another program's, once the server lists it (no index if
// it never does).
tst_PulseMixer::Playing tst_PulseMixer::playAlarm(bool ours)
{
    Playing playing;
    // Process 1 can't be this test, so it serves as another program's id.
    const QString process = ours ? QString::number(QCoreApplication::applicationPid()) : QStringLiteral("1");
    playing.process = std::make_unique<QProcess>();
    // /dev/zero has no end, so the stream plays silence until Playing kills pacat. The property
    // replaces the process id pacat would give as its own.
    playing.process->start(QStringLiteral("pacat"),
                           {QStringLiteral("--playback"), QStringLiteral("--raw"),
                            QStringLiteral("--property=media.role=alarm"),
                            QStringLiteral("--property=application.process.id=") + process, QStringLiteral("/dev/zero")});
    // Cuts the listing into one block per stream. What is left of a block's first line is the
    // index: "Sink Input #7" gives "7".
    const auto find = [&] {
        for (const QString &block : pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")})
                                            .split(QStringLiteral("Sink Input #"), Qt::SkipEmptyParts)) {
            // The closing quote is part of the match, so id 1 doesn't also find 12 or 1234.
            if (block.contains(QStringLiteral("application.process.id = \"%1\"").arg(process)))
                return block.section(u'\n', 0, 0).trimmed();
        }
        return QString();
    };
    // The stream is listed some time after pacat starts, so the search is repeated for up to 5 s.
    // The assignment inside the condition keeps the index that was found; callers check that it
    // isn't empty.
    if (!QTest::qWaitFor([&] { return !(playing.index = find()).isEmpty(); }, 5000))
        playing.index.clear();
    return playing;
}

// "muted 65536 65536": a stream's mute and its channels' volumes.
QString tst_PulseMixer::streamLevel(const QString &index)
{
    for (const QString &block : pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")})
                                        .split(QStringLiteral("Sink Input #"), Qt::SkipEmptyParts)) {
        // Compares the whole index, so stream 1 is not taken for stream 12.
        if (block.section(u'\n', 0, 0).trimmed() != index)
            continue;
        // With the multiline option ^ and $ match at the ends of each line in the block, so the
        // capture stops at the end of the Volume line.
        static const QRegularExpression volumes(QStringLiteral(R"(^\s*Volume:(.*)$)"),
                                                QRegularExpression::MultilineOption);
        // Takes the number between a colon and a slash. From "front-left: 6553 / 10% / -60.00 dB"
        // it gets 6553; the percentage and the decibels follow a slash, not a colon.
        static const QRegularExpression channel(QStringLiteral(R"(:\s*(\d+)\s*/)"));
        QStringList level{block.contains(QLatin1String("Mute: yes")) ? QStringLiteral("muted")
                                                                     : QStringLiteral("unmuted")};
        auto match = channel.globalMatch(volumes.match(block).captured(1));
        while (match.hasNext())
            level << match.next().captured(1);
        return level.join(u' ');
    }
    // A stream that is gone gives an empty text, which equals none of the levels the tests wait
    // for.
    return {};
}

// The server gives a new stream of the alarm's role what the last one was
// left at (pacat, unlike the player, asks for nothing of its own): the
// alarm's stream still starts at the program's own level, without a
// warning; the person's mute of it then holds; and once it ends the server
// remembers the role at full volume again.
void tst_PulseMixer::alarmStreamStartsAtItsOwnLevel()
{
    // Remembered by role as Debian's PulseAudio does.
    pactl({QStringLiteral("load-module"), QStringLiteral("module-stream-restore")});
    PulseMixer mixer;
    QList<Audibility::Problem> judged;
    // Records the verdict at each change, since a warning that came and went would not show in the
    // final state.
    connect(&mixer, &PulseMixer::stateChanged, this, [&] { judged << Audibility::judge(mixer.state()); });
    mixer.setWanted(this, true);
    SOON_VERIFY(mixer.state().outputPresent);
    const QString full = QStringLiteral("unmuted %1 %1").arg(norm);
    {
        Playing other = playAlarm(false);
        QVERIFY(!other.index.isEmpty());
        pactl({QStringLiteral("set-sink-input-volume"), other.index, QStringLiteral("10%")});
        pactl({QStringLiteral("set-sink-input-mute"), other.index, QStringLiteral("1")});
        // 10 % of 65536 is 6553.6, held as 6553. The stream ends with this scope, and this level
        // is what the server remembers for the role.
        SOON_COMPARE(streamLevel(other.index), QStringLiteral("muted 6553 6553"));
    }
    // Drops the verdicts from before the alarm's own stream, so that the check below sees only
    // what that stream caused.
    judged.clear();
    {
        Playing ours = playAlarm(true);
        QVERIFY(!ours.index.isEmpty());
        SOON_COMPARE(streamLevel(ours.index), full);
        // Leaves time for a late state change to be recorded before the list is looked at.
        QTest::qWait(30);
        QVERIFY2(!judged.contains(Audibility::Problem::StreamMuted) && !judged.contains(Audibility::Problem::StreamLow),
                 "warned of the level the server gave the stream");
        pactl({QStringLiteral("set-sink-input-mute"), ours.index, QStringLiteral("1")});
        SOON_COMPARE(Audibility::judge(mixer.state()), Audibility::Problem::StreamMuted);
        // A mixer that kept correcting the stream after its start would undo the person's mute
        // within this wait.
        QTest::qWait(30);
        QCOMPARE(streamLevel(ours.index), QStringLiteral("muted %1 %1").arg(norm));
    }
    {
        // What the server remembers shows only in what it gives a new stream, so another program's
        // stream is started to read it.
        Playing other = playAlarm(false);
        QVERIFY(!other.index.isEmpty());
        SOON_COMPARE(streamLevel(other.index), full);
    }
    // The alarm's muted stream has ended, and its warning must end with it.
    SOON_COMPARE(Audibility::judge(mixer.state()), Audibility::Problem::None);
}

// Only a real output counts: the stand-in the server makes when it has
// none left is no output, neither its coming nor playing into it.
void tst_PulseMixer::outputsComeAndGo()
{
    PulseMixer mixer;
    // Both spies are set before the mixer connects, so signals sent while it first learns of the
    // outputs are counted too.
    QSignalSpy added(&mixer, &PulseMixer::outputAdded);
    QSignalSpy lost(&mixer, &PulseMixer::outputLost);
    mixer.setWanted(this, true);
    SOON_VERIFY(mixer.state().outputPresent);
    pactl({QStringLiteral("load-module"), QStringLiteral("module-always-sink")});
    pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-sink")});
    SOON_COMPARE(lost.count(), 1);
    SOON_VERIFY(pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")})
                        .contains(QLatin1String("auto_null")));
    QTest::qWait(50);
    // The spy has counted since before the connection, so this also says that the output present
    // at the start was not announced as added.
    QCOMPARE(added.count(), 0);
    QVERIFY(!mixer.state().outputPresent);

    pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=headphones")});
    SOON_COMPARE(added.count(), 1);
    SOON_COMPARE(mixer.state().outputName, QStringLiteral("headphones"));
    QCOMPARE(lost.count(), 1);
}

void tst_PulseMixer::unmuteAndRaise_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("raised");

    QTest::newRow("muted at 10 %: unmuted and raised") << "10%" << true;
    QTest::newRow("muted at 80 %: only unmuted") << "80%" << false;
}

void tst_PulseMixer::unmuteAndRaise()
{
    QFETCH(QString, before);
    QFETCH(bool, raised);

    pactl({QStringLiteral("set-sink-volume"), QLatin1String(sink), before});
    pactl({QStringLiteral("set-sink-mute"), QLatin1String(sink), QStringLiteral("1")});
    // Read before the mixer connects, so the 80 % row expects the very values the server held. The
    // 10 % row expects 65536 / 2 = 32768 on both channels.
    const QList<quint32> after = raised ? QList<quint32>{norm / 2, norm / 2} : channels();
    PulseMixer mixer;
    mixer.setWanted(this, true);
    // In the 10 % row the output is both muted and low, and the mute is what must be reported.
    SOON_COMPARE(Audibility::judge(mixer.state()), Audibility::Problem::OutputMuted);
    QVERIFY(mixer.unmuteAndRaise(0.5));
    SOON_VERIFY(!muted());
    SOON_COMPARE(channels(), after);
    SOON_COMPARE(Audibility::judge(mixer.state()), Audibility::Problem::None);
}

void tst_PulseMixer::noServerSaidThenFound()
{
    cleanup();
    init();
    // Stopped before the mixer exists, so its first attempt fails. m_sound is kept, so that
    // start() can bring the server back later.
    m_sound->stop();
    constexpr int reconnectMs = 50;
    PulseMixer mixer;
    mixer.setReconnectInterval(reconnectMs);
    mixer.setWanted(this, true);
    // Finding no server is an answer as well: known turns true while serverReachable stays false.
    SOON_VERIFY(mixer.state().known);
    QCOMPARE(Audibility::judge(mixer.state()), Audibility::Problem::NoServer);
    QVERIFY(!mixer.raiseOutput(0.7));
    m_sound->start();
    // A retry that fell while the server was still starting doubled the wait for the next one.
    SOON_VERIFY_WITH_TIMEOUT(mixer.state().serverReachable, 2 * reconnectMs + 5000);
    QCOMPARE(Audibility::judge(mixer.state()), Audibility::Problem::None);
}

// The first retry comes after the wait set, each later one after twice the
// wait before it. A socket that accepts and never answers stands for the
// server, so that each attempt is seen and fails.
void tst_PulseMixer::missingServerTriedAgainLaterEachTime()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("native"));
    // No TestSoundServer sets this up here. Nothing listens at the path yet, so the first attempt
    // fails without waiting for an answer.
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(path));
    constexpr int waitMs = 100;
    constexpr int answerMs = 50;
    PulseMixer mixer;
    mixer.setReconnectInterval(waitMs);
    mixer.setAnswerWait(answerMs);
    QElapsedTimer sinceLost;
    // Time starts at the first state change, when the mixer says there is no server. Later changes
    // leave the timer running.
    connect(&mixer, &PulseMixer::stateChanged, &mixer, [&] {
        if (!sinceLost.isValid())
            sinceLost.start();
    });
    mixer.setWanted(this, true);
    SOON_VERIFY(mixer.state().known);

    // Listens only after the first failure, so the connections counted are retries.
    QLocalServer silent;
    QVERIFY(silent.listen(path));
    // Holds the sockets open, as a closed one would end an attempt before answerMs is up. Declared
    // after silent, because the sockets are its children: the other order would delete them twice.
    std::vector<std::unique_ptr<QLocalSocket>> accepted;
    QList<qint64> attempts;
    connect(&silent, &QLocalServer::newConnection, &silent, [&] {
        while (QLocalSocket *socket = silent.nextPendingConnection()) {
            accepted.emplace_back(socket);
            // restart() returns the time so far and begins again, so the first entry is the first
            // wait and the second is the gap between two attempts.
            attempts.append(sinceLost.restart());
        }
    });
    SOON_COMPARE_WITH_TIMEOUT(attempts.size(), 2, 3 * waitMs + 2 * answerMs + 5000);
    // Coarse timers may fire up to 5 % early.
    const auto early = [](int ms) { return ms * 9 / 10; };
    QVERIFY2(attempts.at(0) >= early(waitMs) && attempts.at(0) < 2 * waitMs,
             qPrintable(QString::number(attempts.at(0))));
    // The silent one counts as none after answerMs; then twice the wait.
    QVERIFY2(attempts.at(1) >= early(answerMs + 2 * waitMs), qPrintable(QString::number(attempts.at(1))));
}

// The ways a server can be there and not answer. The value decides which steps of the test run.
enum class Hang { SilentSocket, StoppedBeforeStart, StoppedWhileWatched };
Q_DECLARE_METATYPE(Hang)

void tst_PulseMixer::hungServerCountsAsNone_data()
{
    QTest::addColumn<Hang>("hang");

    QTest::newRow("a socket that accepts and never answers") << Hang::SilentSocket;
    QTest::newRow("server stopped before the mixer starts") << Hang::StoppedBeforeStart;
    QTest::newRow("server stopped while the mixer watches") << Hang::StoppedWhileWatched;
}

// Said within a second, the event loop never held, and found again once
// the server answers.
void tst_PulseMixer::hungServerCountsAsNone()
{
    QFETCH(Hang, hang);

    QLocalServer silent;
    // Declared after silent, so that the sockets are deleted before the server that is their
    // parent.
    std::vector<std::unique_ptr<QLocalSocket>> accepted;
    if (hang == Hang::SilentSocket) {
        const QString path = m_sound->filePath(QStringLiteral("silent"));
        QVERIFY(silent.listen(path));
        connect(&silent, &QLocalServer::newConnection, &silent, [&] {
            while (QLocalSocket *socket = silent.nextPendingConnection())
                accepted.emplace_back(socket);
        });
        // The real server goes on running, but the mixer is led to the silent socket instead.
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(path));
    }
    const qint64 server = m_sound->processId();
    // A failed check returns early, and would leave the server stopped. Continuing a process that
    // already runs does no harm.
    const auto resume = qScopeGuard([server] { ::kill(pid_t(server), SIGCONT); });

    // Made before the mixer, so that a connection attempt that blocks this thread is measured too.
    const EventLoopStalls stalls;

    constexpr int answerMs = 60;
    PulseMixer mixer;
    mixer.setAnswerWait(answerMs);
    if (hang == Hang::StoppedBeforeStart)
        QCOMPARE(::kill(pid_t(server), SIGSTOP), 0);
    mixer.setWanted(this, true);
    if (hang == Hang::StoppedWhileWatched) {
        SOON_VERIFY(mixer.state().known);
        QCOMPARE(Audibility::judge(mixer.state()), Audibility::Problem::None);
        QCOMPARE(::kill(pid_t(server), SIGSTOP), 0);
        // A stopped server sends nothing that could tell the mixer, so the mixer is made to ask
        // now.
        mixer.check();
    }
    QElapsedTimer waited;
    waited.start();
    SOON_COMPARE(Audibility::judge(mixer.state()), Audibility::Problem::NoServer);
    QVERIFY2(waited.elapsed() < answerMs + 500, qPrintable(QString::number(waited.elapsed())));
    if (hang != Hang::StoppedWhileWatched) {
        QVERIFY(!mixer.raiseOutput(0.7));
        QVERIFY(!mixer.outputLevel().isValid());
    }
    if (hang == Hang::SilentSocket)
        QVERIFY(!accepted.empty());
    QVERIFY2(stalls.longestMs() < 1000, qPrintable(QString::number(stalls.longestMs())));

    if (hang == Hang::SilentSocket)
        return;
    QCOMPARE(::kill(pid_t(server), SIGCONT), 0);
    // No interval was set in this test, so the default wait applies, doubled in case one retry has
    // already failed.
    SOON_VERIFY_WITH_TIMEOUT(mixer.state().serverReachable, 2 * PulseMixer::reconnectMs + 5000);
    QCOMPARE(Audibility::judge(mixer.state()), Audibility::Problem::None);
}

void tst_PulseMixer::loudRingRestoresExactly_data()
{
    QTest::addColumn<QStringList>("volumes");
    QTest::addColumn<bool>("wasMuted");
    QTest::addColumn<bool>("raised");

    QTest::newRow("muted at 90 %: only unmuted") << QStringList{"90%", "90%"} << true << false;
    QTest::newRow("quiet and uneven: raised") << QStringList{"35%", "20%"} << false << true;
    QTest::newRow("muted and quiet: both") << QStringList{"5%", "5%"} << true << true;
    QTest::newRow("already loud: untouched") << QStringList{"80%", "80%"} << false << false;
}

void tst_PulseMixer::loudRingRestoresExactly()
{
    QFETCH(QStringList, volumes);
    QFETCH(bool, wasMuted);
    QFETCH(bool, raised);

    pactl(QStringList{QStringLiteral("set-sink-volume"), QLatin1String(sink)} + volumes);
    pactl({QStringLiteral("set-sink-mute"), QLatin1String(sink), wasMuted ? QStringLiteral("1") : QStringLiteral("0")});
    const QList<quint32> before = channels();
    // Raised as a whole: the balance between the channels stays.
    QList<quint32> during = before;
    if (raised) {
        const quint32 loudest = *std::max_element(before.cbegin(), before.cend());
        // Multiplied before dividing, in 64 bits: two volumes of 65536 give 4294967296, one more
        // than a quint32 holds. Channels at 35 % and 20 % end with the first at loudVolume and the
        // second at 20/35 of it.
        for (quint32 &volume : during)
            volume = quint32(quint64(volume) * quint32(LoudRing::loudVolume * norm) / loudest);
    }
    PulseMixer mixer;
    mixer.setWanted(this, true);
    // begin() has to save and scale the present level, so the mixer must know it first.
    SOON_VERIFY(mixer.outputLevel().isValid());
    LoudRing loud(&mixer, m_sound->folder());

    loud.begin();
    SOON_VERIFY(!muted());
    SOON_COMPARE(channels(), during);
    QCOMPARE(QFile::exists(LoudRing::savedPath(m_sound->folder())), loud.isRaised());
    loud.end();
    SOON_COMPARE(channels(), before);
    SOON_COMPARE(muted(), wasMuted);
    // A file left behind would make the next start put back an old level over whatever was set
    // since.
    QVERIFY(!QFile::exists(LoudRing::savedPath(m_sound->folder())));
}

// The program died while ringing: the next start puts the level back.
void tst_PulseMixer::loudRingRestoredAfterCrash()
{
    pactl({QStringLiteral("set-sink-volume"), QLatin1String(sink), QStringLiteral("15%")});
    pactl({QStringLiteral("set-sink-mute"), QLatin1String(sink), QStringLiteral("1")});
    const QList<quint32> before = channels();
    {
        // Leaving this scope without end() stands for the crash: the output stays raised and the
        // saved file stays in its folder.
        PulseMixer mixer;
        mixer.setWanted(this, true);
        SOON_VERIFY(mixer.outputLevel().isValid());
        LoudRing loud(&mixer, m_sound->folder());
        loud.begin();
        const quint32 loud70 = quint32(LoudRing::loudVolume * norm);
        SOON_COMPARE(channels(), QList<quint32>({loud70, loud70}));
    }
    QVERIFY(!muted());
    // Wanted by nothing else: the saved level alone starts the mixer.
    PulseMixer mixer;
    LoudRing loud(&mixer, m_sound->folder());
    SOON_COMPARE(channels(), before);
    SOON_VERIFY(muted());
    SOON_VERIFY(!QFile::exists(LoudRing::savedPath(m_sound->folder())));

    // Whatever else is found at the name is put aside unread, without a wait.
    const QByteArray fifo = QFile::encodeName(LoudRing::savedPath(m_sound->folder()));
    // Opening a FIFO for reading normally blocks until someone opens it for writing, so a plain
    // open here would hang the start.
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    PulseMixer another;
    LoudRing afterFifo(&another, m_sound->folder());
    SOON_VERIFY(!QFile::exists(LoudRing::savedPath(m_sound->folder())));
    QCOMPARE(channels(), before);
}

// A level that cannot be saved (a folder at the file's name) could not be
// put back after a crash: the output is left as it is, and the ring says
// it was not raised, for the usual warning.
void tst_PulseMixer::loudRingUnsavedRaisesNothing()
{
    pactl({QStringLiteral("set-sink-volume"), QLatin1String(sink), QStringLiteral("10%")});
    pactl({QStringLiteral("set-sink-mute"), QLatin1String(sink), QStringLiteral("1")});
    const QList<quint32> before = channels();
    // A folder can't be opened for writing, nor can a file be renamed over it, so saving fails
    // even for root.
    QVERIFY(QDir().mkdir(LoudRing::savedPath(m_sound->folder())));
    PulseMixer mixer;
    mixer.setWanted(this, true);
    SOON_VERIFY(mixer.outputLevel().isValid());
    LoudRing loud(&mixer, m_sound->folder());

    QVERIFY(!loud.begin());
    QVERIFY(!loud.isRaised());
    QTest::qWait(50);
    QCOMPARE(channels(), before);
    QVERIFY(muted());
    // Nothing was changed or saved, so end() has nothing to put back and must leave the output
    // alone.
    loud.end();
    QTest::qWait(50);
    QCOMPARE(channels(), before);
    QVERIFY(muted());
}

void tst_PulseMixer::savedLevelIsChecked_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("valid");

    // 30 % and 20 % of 65536, rounded. This valid row also serves for the round trip through
    // fromJson() and toJson().
    QTest::newRow("as written") << LoudRing::toJson({QStringLiteral("speakers"), true, {19661, 13107}}) << true;
    QTest::newRow("not JSON") << QByteArray("\x01\x02") << false;
    QTest::newRow("no channels") << QByteArray(R"({"output":"speakers","muted":false,"channels":[]})") << false;
    QTest::newRow("negative volume") << QByteArray(R"({"output":"speakers","muted":false,"channels":[-1]})")
                                     << false;
    // 4294967295 still fits a quint32, so a check of the type's range alone would let it pass.
    QTest::newRow("volume beyond the server's") << QByteArray(R"({"output":"s","muted":false,"channels":[4294967295]})")
                                                << false;
    QTest::newRow("text volume") << QByteArray(R"({"output":"speakers","muted":false,"channels":["65536"]})")
                                 << false;
    // 32 times "1," and a last "1" make 33, one more than PulseAudio's limit of 32 channels.
    QTest::newRow("33 channels") << "{\"output\":\"s\",\"muted\":false,\"channels\":["
                                            + QByteArray("1,").repeated(32) + "1]}"
                                 << false;
    QTest::newRow("muted as a number") << QByteArray(R"({"output":"speakers","muted":1,"channels":[1]})") << false;
}

void tst_PulseMixer::savedLevelIsChecked()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, valid);

    const OutputLevel level = LoudRing::fromJson(json);
    QCOMPARE(level.isValid(), valid);
    if (valid)
        QCOMPARE(LoudRing::toJson(level), json);
}

void tst_PulseMixer::libraryOpenedWholeOrNotAtAll_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");

    QTest::newRow("libpulse") << QByteArray("libpulse.so.0") << QString();
    QTest::newRow("missing") << QByteArray("libquillbell-no-such-pulse.so.0") << QStringLiteral("libquillbell-no-such-pulse.so.0");
    // libm can be opened but has none of PulseAudio's functions, so this row fails at the lookup
    // of a function, not at the file.
    QTest::newRow("another library") << QByteArray("libm.so.6") << QStringLiteral("libm.so.6: pa_context_connect not found");
}

void tst_PulseMixer::libraryOpenedWholeOrNotAtAll()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);

    QString told;
    const auto library = PulseLibrary::open(file.constData(), &told);
    // A library is returned just in the rows that expect no error.
    QCOMPARE(library == nullptr, !error.isEmpty());
    QVERIFY2(told.contains(error), qPrintable(told));
    if (library)
        QVERIFY(library->context_connect && library->threaded_mainloop_unlock);
}

QTEST_MAIN(tst_PulseMixer)
#include "tst_pulsemixer.moc"
