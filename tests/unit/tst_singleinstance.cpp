/*
 * Checks how a later start of the program reaches the running one over a Unix socket, and how the
 * listening side copes with crashes, silence, other users and too many callers. Most tests listen
 * with a SingleInstance on a name in a temporary folder and then play the caller, either through
 * its own ask functions or with a bare socket that can send any bytes. Both ends usually live in
 * this process, so a blocking call goes through served(), which keeps the event loop turning. What
 * another user does runs in a forked child, which needs the test to run as root. The tests of
 * names and folders change environment variables under guards that put them back.
 */
#include "SingleInstance.h"
#include "Soon.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <ctime>
#include <functional>
#include <future>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using Answer = SingleInstance::Answer;

namespace {

// Any user but the one the test runs as (root, which may become it).
constexpr uid_t otherUser = 65534;

// The path is cut to fit sun_path, with its closing zero, so names have to be short: Linux has
// room for 108 bytes in all.
sockaddr_un addressOf(const QString &name)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, QFile::encodeName(name).constData(), sizeof address.sun_path);
    return address;
}

// A caller that is not a start of the program: a bare connected socket.
int connectTo(const QString &name)
{
    const sockaddr_un address = addressOf(name);
    // Non-blocking, so that a full backlog makes connect() fail at once with EAGAIN instead of
    // waiting for room.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        // errno still tells why connect() failed, as a close that succeeds leaves it alone;
        // silentClockEndsTheStartWithinASecond() reads it.
        return -1;
    }
    return fd;
}

// Listens without accepting: connections wait in the backlog until the test takes them. bind()
// fails if the name exists, so a file left from before has to be removed first.
int listenOn(const QString &name, int backlog)
{
    const sockaddr_un address = addressOf(name);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What has come on a caller's socket, left there to be looked at again:
// its bytes, "closed" at its end (a reset, when the other end left some of
// the caller's bytes unread), or nothing yet.
QByteArray received(int fd)
{
    char buffer[64];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_PEEK);
    // Unread bytes come before the end of the stream, so "closed" shows only after the answer has
    // been read off the socket.
    if (got == 0 || (got < 0 && errno == ECONNRESET))
        return QByteArrayLiteral("closed");
    return got > 0 ? QByteArray(buffer, got) : QByteArray();
}

bool sendAll(int fd, const QByteArray &data)
{
    // One send, and a short one counts as failure. MSG_NOSIGNAL turns a write to a closed
    // connection into an error, where SIGPIPE would end the whole test.
    return ::send(fd, data.constData(), data.size(), MSG_NOSIGNAL) == data.size();
}

// What a caller that runs apart gets: the clock in this process goes on
// serving meanwhile.
template<typename Call>
auto served(Call call)
{
    // The call blocks until the clock answers, and the clock needs this thread's event loop. Run
    // here directly, the call could only wait until its time ran out.
    auto answer = std::async(std::launch::async, call);
    while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return answer.get();
}

// A later start, which runs in a process of its own.
Answer askAsAnotherStart(const QString &name, const QByteArray &token = QByteArray())
{
    // Capturing by reference is fine, since served() doesn't return before the call has ended.
    return served([&] { return SingleInstance::askToRaise(name, token); });
}

// Runs body in a child process as another user; the child ends with the
// test, and its status is body's result.
pid_t forkAsOtherUser(const std::function<int()> &body)
{
    const pid_t child = ::fork();
    // Both the parent and a failed fork, with -1, leave here, so callers check for a value above
    // 0. The child goes on below and leaves through _exit(), without running the parent's
    // destructors or exit handlers.
    if (child != 0)
        return child;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The group goes first: once the user id is given up, the right to change the group is gone.
    // Status 100 tells this failure from the body's own results.
    if (::setresgid(otherUser, otherUser, otherUser) != 0 || ::setresuid(otherUser, otherUser, otherUser) != 0)
        ::_exit(100);
    ::_exit(body());
}

// Processor time used by all threads of the process. Time spent asleep doesn't count, so a loop
// that spins stands out from one that waits.
double processSeconds()
{
    timespec used{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return used.tv_sec + used.tv_nsec / 1e9;
}

// Sets an environment variable (unsets it for a null value) until the
// returned guard goes.
[[nodiscard]] auto changedEnvironment(const char *name, const QByteArray &value)
{
    // Kept apart from the value, so that a variable that was not set is unset again and not left
    // behind empty.
    const bool wasSet = qEnvironmentVariableIsSet(name);
    const QByteArray saved = qgetenv(name);
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
    // The value is copied, as the guard outlives this function. The name is kept only as a
    // pointer, so it must live as long as the guard; callers pass literals.
    return qScopeGuard([name, wasSet, saved] {
        if (wasSet)
            qputenv(name, saved);
        else
            qunsetenv(name);
    });
}

}

class tst_SingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void laterStartRaisesTheFirst();
    void staleSocketIsReplaced();
    void onlyTheUserMayConnect();
    void requestIsAnsweredInOneLine_data();
    void requestIsAnsweredInOneLine();
    void handlersAnswerInLines_data();
    void handlersAnswerInLines();
    void sessionNameIsOneFileName_data();
    void sessionNameIsOneFileName();
    void socketFolderIsTheUsersAlone_data();
    void socketFolderIsTheUsersAlone();
    void anotherUsersListenerIsIgnored();
    void anotherUsersCallerIsClosed();
    void silentClockEndsTheStartWithinASecond_data();
    void silentClockEndsTheStartWithinASecond();
    void unfinishedCallerIsClosed_data();
    void unfinishedCallerIsClosed();
    void callersAreCappedUntilOneGoes();
    void runningOutOfDescriptorsDoesNotSpin();

private:
    // QTemporaryDir makes it for the user alone. The tests share it, so each uses a socket name of
    // its own.
    QTemporaryDir m_dir;
    // Open to every user, as /tmp is.
    QTemporaryDir m_shared;
};

void tst_SingleInstance::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_shared.isValid());
    // Opened up after the fact, because the forked child must be able to enter the folder and make
    // its socket there.
    QCOMPARE(::chmod(QFile::encodeName(m_shared.path()).constData(), 0777), 0);
}

void tst_SingleInstance::laterStartRaisesTheFirst()
{
    const QString name = m_dir.filePath(QStringLiteral("first.socket"));
    {
        SingleInstance first(name);
        // Making the object doesn't claim the name; only listen() does. Nobody answers yet, so the
        // call needs no served().
        QCOMPARE(SingleInstance::askToRaise(name), Answer::NoClock);
        QVERIFY(first.listen());
        QSignalSpy raised(&first, &SingleInstance::raiseRequested);

        QCOMPARE(askAsAnotherStart(name), Answer::Answered);
        // Compared without waiting: the signal has to be out by the time the caller has its
        // answer.
        QCOMPARE(raised.size(), 1);
        QCOMPARE(raised.at(0).at(0).toByteArray(), QByteArray());
        // What the later start's launcher gave it reaches the clock.
        QCOMPARE(askAsAnotherStart(name, "launcher-42_TIME1234"), Answer::Answered);
        QCOMPARE(raised.size(), 2);
        QCOMPARE(raised.at(1).at(0).toByteArray(), QByteArray("launcher-42_TIME1234"));
    }
    // The clock that ended takes its socket with it.
    QVERIFY(!QFileInfo::exists(name));
}

void tst_SingleInstance::staleSocketIsReplaced()
{
    // What a clock that crashed leaves: the socket's file, with nobody listening.
    const QString name = m_dir.filePath(QStringLiteral("stale.socket"));
    ::close(listenOn(name, 1));
    // The file outlives its listener, and bind() refuses a name that exists, so listen() has to
    // get rid of it.
    QVERIFY(QFileInfo::exists(name));

    SingleInstance restarted(name);
    // A file that refuses connections must read as no clock. Taken for a silent one, it would keep
    // the program from starting after a crash.
    QCOMPARE(SingleInstance::askToRaise(name), Answer::NoClock);
    QVERIFY(restarted.listen());
    QSignalSpy raised(&restarted, &SingleInstance::raiseRequested);
    QCOMPARE(askAsAnotherStart(name), Answer::Answered);
    QCOMPARE(raised.size(), 1);
}

void tst_SingleInstance::onlyTheUserMayConnect()
{
    const QString name = m_dir.filePath(QStringLiteral("private.socket"));
    SingleInstance instance(name);
    QVERIFY(instance.listen());
    // Looks only at the bits for the group and others. On Linux, connecting to a Unix socket takes
    // write permission on its file.
    QCOMPARE(QFileInfo(name).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
}

void tst_SingleInstance::requestIsAnsweredInOneLine_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("raises");
    QTest::addColumn<QByteArray>("token");
    QTest::newRow("raise") << QByteArray("raise\n") << QByteArray("ok\n") << 1 << QByteArray();
    QTest::newRow("raise-with-token") << QByteArray("raise 5f2a\n") << QByteArray("ok\n") << 1 << QByteArray("5f2a");
    // A token the clock will not use still brings it forward, as a plain raise.
    QTest::newRow("raise-with-control-character")
            << QByteArray("raise 5f\x1b[2a\n") << QByteArray("ok\n") << 1 << QByteArray();
    QTest::newRow("raise-with-two-words") << QByteArray("raise 5f2a x\n") << QByteArray("ok\n") << 1 << QByteArray();
    // The request is 6 + 201 + 1 = 208 bytes, short enough to be read and answered, though its
    // token is dropped. unfinishedCallerIsClosed() sends 301 bytes and gets no answer.
    QTest::newRow("raise-with-overlong-token")
            << "raise " + QByteArray(201, 'a') + "\n" << QByteArray("ok\n") << 1 << QByteArray();
    QTest::newRow("unknown-command") << QByteArray("quit\n") << QByteArray("unknown\n") << 0 << QByteArray();
    // The command has to match as a whole word, not just at its start.
    QTest::newRow("raise-as-prefix") << QByteArray("raised\n") << QByteArray("unknown\n") << 0 << QByteArray();
    QTest::newRow("empty-line") << QByteArray("\n") << QByteArray("unknown\n") << 0 << QByteArray();
}

void tst_SingleInstance::requestIsAnsweredInOneLine()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QFETCH(int, raises);
    const QString name = m_dir.filePath(QStringLiteral("requests.socket"));
    SingleInstance clock(name);
    QVERIFY(clock.listen());
    QSignalSpy raised(&clock, &SingleInstance::raiseRequested);

    // A bare socket shows the exact bytes of the answer.
    const int caller = connectTo(name);
    QVERIFY(caller >= 0);
    const auto closed = qScopeGuard([caller] { ::close(caller); });
    QVERIFY(sendAll(caller, request));
    SOON_COMPARE(received(caller), answer);
    QCOMPARE(raised.size(), raises);
    if (raises > 0)
        QTEST(raised.at(0).at(0).toByteArray(), "token");
    // Then the clock closes the connection.
    char line[16];
    // received() only peeks, so the answer is taken off the socket here. Otherwise the end of the
    // connection would stay hidden behind it.
    QCOMPARE(::recv(caller, line, sizeof line, 0), ssize_t(answer.size()));
    SOON_COMPARE(received(caller), QByteArray("closed"));
}

void tst_SingleInstance::handlersAnswerInLines_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("lines") << QByteArray("next") << int(Answer::Answered) << QByteArray("1 a on\n2 b never\n");
    // A handler may return nothing: the closing "ok" alone makes it an answer.
    QTest::newRow("nothing to say") << QByteArray("stop") << int(Answer::Answered) << QByteArray();
    QTest::newRow("argument") << QByteArray("echo 42") << int(Answer::Answered) << QByteArray("42\n");
    // A reply that doesn't end in "ok" counts as Silent, but its text is still handed back.
    QTest::newRow("unknown") << QByteArray("quit") << int(Answer::Silent) << QByteArray("unknown\n");
}

// A request of a script gets the lines its handler makes, then "ok".
void tst_SingleInstance::handlersAnswerInLines()
{
    QFETCH(QByteArray, request);
    const QString name = m_dir.filePath(QStringLiteral("handlers.socket"));
    SingleInstance clock(name);
    QVERIFY(clock.listen());
    clock.setHandler("next", [](const QByteArray &) { return QByteArray("1 a on\n2 b never\n"); });
    clock.setHandler("stop", [](const QByteArray &) { return QByteArray(); });
    // The handler gets what follows the command and the space, so "echo 42" arrives as "42".
    clock.setHandler("echo", [](const QByteArray &argument) { return argument + '\n'; });

    // ask() is given the request without a line end, which the bare sockets in the other tests
    // have to send themselves.
    const SingleInstance::Reply answered = served([&] { return SingleInstance::ask(name, request); });
    QTEST(int(answered.answer), "answer");
    QTEST(answered.text, "text");
}

void tst_SingleInstance::sessionNameIsOneFileName_data()
{
    QTest::addColumn<QByteArray>("sessionId");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("x-display") << QByteArray() << QByteArray(":0") << u"quillbell-_0.socket"_qs;
    // With both variables set, the session's id wins over the display.
    QTest::newRow("session-before-display") << QByteArray("c2") << QByteArray(":0") << u"quillbell-c2.socket"_qs;
    // Slashes and colons become underscores and dots stay, so the result can't lead into another
    // folder: "../host/x:1.0" turns into ".._host_x_1.0".
    QTest::newRow("slashes-and-dots") << QByteArray() << QByteArray("../host/x:1.0")
                                      << u"quillbell-.._host_x_1.0.socket"_qs;
    // One underscore for each of the five letters, not for each of their ten UTF-8 bytes. The
    // ASCII "-1" stays as it is.
    QTest::newRow("not-ascii") << QByteArray("сеанс-1") << QByteArray() << u"quillbell-_____-1.socket"_qs;
}

void tst_SingleInstance::sessionNameIsOneFileName()
{
    QFETCH(QByteArray, sessionId);
    QFETCH(QByteArray, display);
    QFETCH(QString, fileName);
    const auto runtime = changedEnvironment("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    // Unset, so that the desktop the test happens to run in has no say in the name.
    const auto wayland = changedEnvironment("WAYLAND_DISPLAY", QByteArray());
    const auto session = changedEnvironment("XDG_SESSION_ID", sessionId);
    const auto x = changedEnvironment("DISPLAY", display);
    const QFileInfo name(SingleInstance::sessionName());
    QCOMPARE(name.fileName(), fileName);
    QCOMPARE(name.path(), m_dir.path());
}

void tst_SingleInstance::socketFolderIsTheUsersAlone_data()
{
    // How the runtime folder, the cache folder ($XDG_CACHE_HOME when
    // cacheVariable, else $HOME/.cache) and the program's own folder in it
    // are found: "missing", "private" (the user's, 0700), "open" (the
    // user's, 0755), "shared" (the user's, 0777), "foreign" (another
    // user's, 0700), "link" (a symbolic link to a private folder) or
    // "file". Then which is used: "runtime", "own", "home" (the own folder
    // in $HOME/.cache, when $XDG_CACHE_HOME's will not do) or none. Another
    // user has made the program's old name in the shared temporary folder
    // each time.
    QTest::addColumn<QString>("runtimeFolder");
    QTest::addColumn<bool>("cacheVariable");
    QTest::addColumn<QString>("cacheFolder");
    QTest::addColumn<QString>("ownFolder");
    QTest::addColumn<QString>("used");

    QTest::newRow("runtime-folder") << u"private"_qs << true << u"missing"_qs << u"missing"_qs << u"runtime"_qs;
    QTest::newRow("no-runtime-folder-makes-own") << u"missing"_qs << true << u"missing"_qs << u"missing"_qs
                                                 << u"own"_qs;
    QTest::newRow("own-folder-made-before") << u"missing"_qs << true << u"private"_qs << u"private"_qs << u"own"_qs;
    // The folder is the user's own, but others may read it, and that is enough to turn it down.
    QTest::newRow("runtime-folder-open") << u"open"_qs << true << u"missing"_qs << u"missing"_qs << u"own"_qs;
    QTest::newRow("runtime-folder-foreign") << u"foreign"_qs << true << u"missing"_qs << u"missing"_qs << u"own"_qs;
    QTest::newRow("runtime-folder-link") << u"link"_qs << true << u"missing"_qs << u"missing"_qs << u"own"_qs;
    QTest::newRow("runtime-folder-file") << u"file"_qs << true << u"missing"_qs << u"missing"_qs << u"own"_qs;
    QTest::newRow("cache-folder-of-home") << u"missing"_qs << false << u"missing"_qs << u"missing"_qs << u"own"_qs;
    // The cache folder is held to a looser rule than the program's own: others may read it. In the
    // next row they may also write to it, and so could swap what lies inside, which rules it out.
    QTest::newRow("cache-folder-open") << u"missing"_qs << true << u"open"_qs << u"missing"_qs << u"own"_qs;
    QTest::newRow("cache-folder-shared") << u"missing"_qs << true << u"shared"_qs << u"missing"_qs << u"home"_qs;
    QTest::newRow("cache-folder-foreign") << u"missing"_qs << true << u"foreign"_qs << u"missing"_qs << u"home"_qs;
    QTest::newRow("cache-folder-link") << u"missing"_qs << true << u"link"_qs << u"missing"_qs << u"home"_qs;
    QTest::newRow("cache-folder-file") << u"missing"_qs << true << u"file"_qs << u"missing"_qs << u"home"_qs;
    QTest::newRow("own-folder-foreign-then-home") << u"missing"_qs << true << u"private"_qs << u"foreign"_qs
                                                  << u"home"_qs;
    // Without the variable the cache folder is already the one in $HOME, so there is nothing left
    // to fall back on.
    QTest::newRow("own-folder-foreign") << u"missing"_qs << false << u"private"_qs << u"foreign"_qs << QString();
    QTest::newRow("own-folder-link") << u"missing"_qs << false << u"private"_qs << u"link"_qs << QString();
    QTest::newRow("own-folder-open") << u"open"_qs << false << u"private"_qs << u"open"_qs << QString();
    QTest::newRow("own-folder-file") << u"missing"_qs << false << u"private"_qs << u"file"_qs << QString();
    QTest::newRow("home-cache-folder-foreign") << u"missing"_qs << false << u"foreign"_qs << u"missing"_qs
                                               << QString();
    QTest::newRow("home-cache-folder-shared") << u"missing"_qs << false << u"shared"_qs << u"missing"_qs
                                              << QString();
}

void tst_SingleInstance::socketFolderIsTheUsersAlone()
{
    QFETCH(QString, runtimeFolder);
    QFETCH(bool, cacheVariable);
    QFETCH(QString, cacheFolder);
    QFETCH(QString, ownFolder);
    QFETCH(QString, used);

    QTemporaryDir root;
    const QString tmp = root.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkdir(tmp));
    QCOMPARE(::chmod(QFile::encodeName(tmp).constData(), 01777), 0);
    // What the links point to would itself pass as a private folder, so a row with a link is
    // turned down only if the link itself is looked at.
    const QString target = root.filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkdir(target));
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0700), 0);
    const QString home = root.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkdir(home));
    QCOMPARE(::chmod(QFile::encodeName(home).constData(), 0755), 0);

    // Puts the given kind of thing at path and returns whether that worked. "missing" makes
    // nothing and succeeds.
    const auto make = [&](const QString &kind, const QString &path) {
        const QByteArray local = QFile::encodeName(path);
        if (kind == u"link")
            return QFile::link(target, path);
        if (kind == u"file") {
            QFile file(path);
            return file.open(QIODevice::WriteOnly);
        }
        if (kind == u"missing")
            return true;
        // mkdir() applies the umask to its mode, so chmod() sets the exact bits afterwards.
        if (::mkdir(local.constData(), 0700) != 0
            || ::chmod(local.constData(), kind == u"open" ? 0755 : kind == u"shared" ? 0777 : 0700) != 0)
            return false;
        // Giving the folder to another user needs root. It comes last, after the folder has its
        // mode.
        return kind != u"foreign" || ::chown(local.constData(), otherUser, otherUser) == 0;
    };
    const QString runtime = root.filePath(QStringLiteral("runtime"));
    const QString homeCache = QDir(home).filePath(QStringLiteral(".cache"));
    // Without the variable this is $HOME/.cache itself, so "own" then means the folder there.
    const QString cache = cacheVariable ? root.filePath(QStringLiteral("cache")) : homeCache;
    const QString own = QDir(cache).filePath(QStringLiteral("quillbell"));
    // Outer folders come before inner ones. Rows with a missing cache folder ask for a missing own
    // folder too, as nothing could be made inside.
    QVERIFY(make(runtimeFolder, runtime));
    QVERIFY(make(cacheFolder, cache));
    QVERIFY(make(ownFolder, own));
    // The name the program once used there, taken first by another user.
    QVERIFY(make(u"foreign"_qs, QDir(tmp).filePath(QStringLiteral("quillbell-%1").arg(::getuid()))));
    // For "missing" the variable is unset, not pointed at a folder that isn't there.
    const auto runtimeVariable = changedEnvironment(
            "XDG_RUNTIME_DIR", runtimeFolder == u"missing" ? QByteArray() : QFile::encodeName(runtime));
    // Leads temporary files to the folder with the name taken above. Code that still used that
    // name would run into the other user's folder.
    const auto tmpVariable = changedEnvironment("TMPDIR", QFile::encodeName(tmp));
    const auto homeVariable = changedEnvironment("HOME", QFile::encodeName(home));
    const auto cacheHomeVariable =
            changedEnvironment("XDG_CACHE_HOME", cacheVariable ? QFile::encodeName(cache) : QByteArray());

    QString why;
    const QString folder = SingleInstance::privateFolder(&why);
    QString whySession;
    const QString session = SingleInstance::sessionName(&whySession);
    if (used.isEmpty()) {
        QCOMPARE(folder, QString());
        QCOMPARE(session, QString());
        // The reason must name the folder that was turned down: the own folder if a row put
        // something there, else the cache folder around it.
        QVERIFY2(why.contains(ownFolder != u"missing" ? own : cache), qPrintable(why));
        QCOMPARE(whySession, why);
        // Refused as it was found, not made private by force.
        QVERIFY(ownFolder != u"open" || (QFileInfo(own).permissions() & QFile::ReadOther));
        QVERIFY(cacheFolder != u"shared" || (QFileInfo(cache).permissions() & QFile::WriteOther));
        return;
    }
    const QString expected = used == u"runtime" ? runtime
            : used == u"own"                    ? own
                                                : QDir(homeCache).filePath(QStringLiteral("quillbell"));
    QCOMPARE(folder, expected);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // sessionName() has to settle on the same folder as privateFolder(), not search by rules of
    // its own.
    QCOMPARE(QFileInfo(session).path(), folder);
    struct stat info;
    // lstat() doesn't follow a link, so a link to a good folder would be seen for what it is.
    QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    QVERIFY(S_ISDIR(info.st_mode));
    QCOMPARE(info.st_uid, ::getuid());
    // The mask takes in the set-id and sticky bits, so the mode has to be 0700 and nothing more.
    QCOMPARE(info.st_mode & 07777, mode_t(0700));
    // A cache folder made for it is the user's alone, as the XDG rules ask.
    if (used != u"runtime" && cacheFolder == u"missing") {
        QCOMPARE(::lstat(QFile::encodeName(QFileInfo(folder).path()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
    }
}

void tst_SingleInstance::anotherUsersListenerIsIgnored()
{
    // Another user's program that answers like a clock, where the socket
    // would be if the folder were shared.
    const QString name = m_shared.filePath(QStringLiteral("foreign.socket"));
    // The child writes here once it listens, so the parent doesn't try to connect too early.
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t impostor = forkAsOtherUser([&] {
        const int listener = listenOn(name, 4);
        // Mode 0666 lets any user connect, so the socket's permissions can't be the reason it is
        // ignored.
        if (listener < 0 || ::chmod(QFile::encodeName(name).constData(), 0666) != 0)
            return 1;
        if (::write(ready[1], "r", 1) != 1)
            return 1;
        for (;;) {
            // The listener is non-blocking, so the waiting is done by poll(). Without it the loop
            // would spin on accept4().
            pollfd incoming{listener, POLLIN, 0};
            ::poll(&incoming, 1, -1);
            const int caller = ::accept4(listener, nullptr, nullptr, 0);
            char request[64];
            if (caller >= 0 && ::recv(caller, request, sizeof request, 0) > 0)
                ::send(caller, "ok\n", 3, MSG_NOSIGNAL);
            ::close(caller);
        }
    });
    // Checked before the guard is made, because kill() with -1 would signal every process the test
    // is allowed to reach.
    QVERIFY(impostor > 0);
    const auto stopped = qScopeGuard([impostor] {
        ::kill(impostor, SIGKILL);
        ::waitpid(impostor, nullptr, 0);
    });
    ::close(ready[1]);
    pollfd started{ready[0], POLLIN, 0};
    // The parent has closed its own write end, so a child that dies early ends the pipe. poll()
    // then returns, and the read gets 0 bytes and fails the check instead of hanging.
    QCOMPARE(::poll(&started, 1, 5000), 1);
    char mark = 0;
    QCOMPARE(::read(ready[0], &mark, 1), ssize_t(1));
    ::close(ready[0]);

    // It would pass for a clock by its answer alone.
    const int probe = connectTo(name);
    QVERIFY(probe >= 0);
    QVERIFY(sendAll(probe, "raise\n"));
    SOON_COMPARE(received(probe), QByteArray("ok\n"));
    ::close(probe);

    // Only the owner of the other end tells it from a clock. NoClock lets the program start, where
    // Answered would make it give way to the impostor.
    QCOMPARE(SingleInstance::askToRaise(name), Answer::NoClock);
}

void tst_SingleInstance::anotherUsersCallerIsClosed()
{
    const QString name = m_shared.filePath(QStringLiteral("clock.socket"));
    SingleInstance clock(name);
    QVERIFY(clock.listen());
    QSignalSpy raised(&clock, &SingleInstance::raiseRequested);
    // As if the socket's permissions had slipped.
    QCOMPARE(::chmod(QFile::encodeName(name).constData(), 0666), 0);

    // 0: closed without an answer; 1: answered; others: could not ask.
    const pid_t caller = forkAsOtherUser([&] {
        // This socket blocks, as the child has nothing else to do while it waits for an answer or
        // the end.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = addressOf(name);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            return 2;
        ::send(fd, "raise\n", 6, MSG_NOSIGNAL);
        char answer[8];
        return ::recv(fd, answer, sizeof answer, 0) > 0 ? 1 : 0;
    });
    QVERIFY(caller > 0);
    int status = -1;
    bool ended = false;
    // WNOHANG lets the event loop, and with it the clock, run between the looks. A child can be
    // reaped only once, so ended remembers it in case the condition is evaluated again.
    SOON_VERIFY(ended || (ended = ::waitpid(caller, &status, WNOHANG) == caller));
    QVERIFY(WIFEXITED(status));
    // This also catches 100, the child's failure to become the other user.
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(raised.size(), 0);

    // The clock still serves its own user.
    QCOMPARE(askAsAnotherStart(name), Answer::Answered);
    QCOMPARE(raised.size(), 1);
}

void tst_SingleInstance::silentClockEndsTheStartWithinASecond_data()
{
    QTest::addColumn<bool>("accepts");
    QTest::addColumn<bool>("fullBacklog");
    QTest::newRow("listens-never-accepts") << false << false;
    QTest::newRow("accepts-never-answers") << true << false;
    QTest::newRow("full-backlog") << false << true;
}

void tst_SingleInstance::silentClockEndsTheStartWithinASecond()
{
    QFETCH(bool, accepts);
    QFETCH(bool, fullBacklog);
    const QString name = m_dir.filePath(QStringLiteral("silent.socket"));
    // The rows share one name, and closing a listener leaves its file, on which bind() would fail.
    QFile::remove(name);
    // With a backlog of 0 Linux still lets one connection wait. So in the first row the start does
    // connect, and then hears nothing.
    const int listener = listenOn(name, 0);
    QVERIFY(listener >= 0);
    QList<int> waiting;
    const auto closed = qScopeGuard([&] {
        for (int fd : std::as_const(waiting))
            ::close(fd);
        ::close(listener);
    });
    if (fullBacklog) {
        // Connects until the kernel refuses. The bound of 64 ends the loop if it never does.
        for (int fd; waiting.size() < 64 && (fd = connectTo(name)) >= 0;)
            waiting.append(fd);
        QVERIFY(waiting.size() < 64);
        QCOMPARE(connectTo(name), -1);
        // EAGAIN means the queue is full. A missing listener would give another error and a
        // different case.
        QCOMPARE(errno, EAGAIN);
    }

    QElapsedTimer started;
    started.start();
    // The start's patience is the test's: the rule holds for any.
    auto answer = std::async(std::launch::async, SingleInstance::askToRaiseWithin, name, QByteArray(), 40);
    if (accepts) {
        int caller = -1;
        // The listener is non-blocking, so the accept is tried until the start has connected. The
        // first half keeps a later look from accepting again.
        SOON_VERIFY(caller >= 0 || (caller = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0);
        // Held open until the end, since a close would tell the start at once that no answer is
        // coming.
        waiting.append(caller);
    }
    QCOMPARE(answer.get(), Answer::Silent);
    const qint64 took = started.elapsed();
    // Far more than the 40 ms of patience, to allow for a busy machine, but it still catches a
    // wait without end.
    QVERIFY2(took < 2000, qPrintable(QStringLiteral("the start waited %1 ms").arg(took)));
}

void tst_SingleInstance::unfinishedCallerIsClosed_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("trickles");
    QTest::newRow("sends-nothing") << QByteArray() << false;
    QTest::newRow("half-a-request") << QByteArray("rai") << false;
    QTest::newRow("trickles-without-end") << QByteArray("r") << true;
    QTest::newRow("request-too-long") << QByteArray(300, 'r') + "\n" << false;
    // The bytes end in a proper request, but too much has come before it. The clock must not skip
    // the excess and act on the rest.
    QTest::newRow("raise-after-too-much") << QByteArray(300, ' ') + "raise\n" << false;
}

void tst_SingleInstance::unfinishedCallerIsClosed()
{
    QFETCH(QByteArray, sent);
    QFETCH(bool, trickles);
    const QString name = m_dir.filePath(QStringLiteral("idle.socket"));
    SingleInstance clock(name);
    // Longer than the trickle's step, so a clock that waited from the last
    // byte would never close it.
    clock.setCallerPatience(50);
    QVERIFY(clock.listen());
    QSignalSpy raised(&clock, &SingleInstance::raiseRequested);

    const int caller = connectTo(name);
    QVERIFY(caller >= 0);
    const auto closed = qScopeGuard([caller] { ::close(caller); });
    QVERIFY(sent.isEmpty() || sendAll(caller, sent));
    QTimer trickle;
    // The result is ignored, as sends fail once the clock has closed the connection.
    connect(&trickle, &QTimer::timeout, this, [caller] { sendAll(caller, "a"); });
    // A byte every 20 ms makes 200 in the 4000 ms allowed below. With the first one that is 201,
    // fewer than the 208 of a request that is still answered, so only the time can close this
    // caller.
    if (trickles)
        trickle.start(20);

    // Sooner than the trickle would make the longest request.
    SOON_COMPARE_WITH_TIMEOUT(received(caller), QByteArray("closed"), 4000);
    QCOMPARE(raised.size(), 0);
}

void tst_SingleInstance::callersAreCappedUntilOneGoes()
{
    const QString name = m_dir.filePath(QStringLiteral("capped.socket"));
    SingleInstance clock(name);
    QVERIFY(clock.listen());
    QSignalSpy raised(&clock, &SingleInstance::raiseRequested);

    QList<int> held;
    const auto closed = qScopeGuard([&] {
        for (int fd : std::as_const(held))
            ::close(fd);
    });
    // These callers send nothing, so they hold their places until they close or run out of
    // patience.
    for (int i = 0; i < SingleInstance::maxCallers; ++i) {
        held.append(connectTo(name));
        QVERIFY(held.last() >= 0);
    }
    // The connection succeeds even past the cap, because the kernel queues it before the clock
    // accepts it. The request then waits in the socket's buffer.
    const int waiting = connectTo(name);
    QVERIFY(waiting >= 0);
    held.append(waiting);
    QVERIFY(sendAll(waiting, "raise\n"));
    // The clock takes the first callers, and none past the cap.
    QTest::qWait(30);
    QCOMPARE(received(waiting), QByteArray());
    QCOMPARE(raised.size(), 0);

    ::close(held.takeFirst());
    // The place that came free is enough: the request sent earlier is read and answered without
    // being sent again.
    SOON_COMPARE(received(waiting), QByteArray("ok\n"));
    QCOMPARE(raised.size(), 1);
    // Let in by the one that went, not by the others' time running out.
    QCOMPARE(received(held.first()), QByteArray());

    for (int fd : std::as_const(held))
        ::close(fd);
    // Emptied so that the guard doesn't close the same numbers again, which may belong to new
    // descriptors by then.
    held.clear();
    QCOMPARE(askAsAnotherStart(name), Answer::Answered);
    QCOMPARE(raised.size(), 2);
}

void tst_SingleInstance::runningOutOfDescriptorsDoesNotSpin()
{
    const QString name = m_dir.filePath(QStringLiteral("starved.socket"));
    SingleInstance clock(name);
    clock.setAcceptPause(30);
    QVERIFY(clock.listen());
    QSignalSpy raised(&clock, &SingleInstance::raiseRequested);
    // Made before the limit is lowered, since no socket could be opened afterwards. Connecting it
    // later takes no new descriptor on this side.
    const int caller = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    QVERIFY(caller >= 0);
    const auto closed = qScopeGuard([caller] { ::close(caller); });

    // No descriptor left for the clock to accept a caller with.
    rlimit limit{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // dup() gives the lowest free number. If that is 12, then 0 to 11 are in use, and a limit of
    // 12 allows no number from 12 up.
    const int lowestFree = ::dup(caller);
    ::close(lowestFree);
    rlimit starved = limit;
    // Only the soft limit is lowered. The hard one stays, so the old value can be set again.
    starved.rlim_cur = lowestFree;
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &starved), 0);
    const auto restored = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &limit); });
    // Proves that the limit holds before anything is concluded from it.
    QCOMPARE(::dup(caller), -1);

    const sockaddr_un address = addressOf(name);
    QCOMPARE(::connect(caller, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    QVERIFY(sendAll(caller, "raise\n"));
    QElapsedTimer wall;
    wall.start();
    // The waiting connection keeps the listening socket readable, so a clock that tried again at
    // once would be busy for the whole wait. Over 100 ms the test allows a quarter, 25 ms of
    // processor time.
    const double before = processSeconds();
    QTest::qWait(100);
    const double busy = processSeconds() - before;
    QVERIFY2(busy < 0.25 * wall.elapsed() / 1000.0, qPrintable(QStringLiteral("%1 s of CPU").arg(busy)));
    QCOMPARE(raised.size(), 0);

    // A descriptor comes free: the clock takes the caller after its pause.
    ::setrlimit(RLIMIT_NOFILE, &limit);
    // The caller was not lost meanwhile: its connection and its request stayed queued in the
    // kernel.
    SOON_COMPARE(received(caller), QByteArray("ok\n"));
    QCOMPARE(raised.size(), 1);
}

QTEST_MAIN(tst_SingleInstance)
#include "tst_singleinstance.moc"
