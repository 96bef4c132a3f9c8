#include "SingleInstance.h"

#include "ActivationToken.h"
#include "InstanceCaller.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Plain Unix sockets rather than QLocalServer: the clock then starts without
// Qt Network and the libraries it brings.
namespace {

const QByteArray raiseRequest = QByteArrayLiteral("raise\n");
const QByteArray okAnswer = QByteArrayLiteral("ok\n");

bool addressOf(const QString &name, sockaddr_un &address)
{
    const QByteArray path = QFile::encodeName(name);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || path.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), path.size());
    return true;
}

bool isOwnUser(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// Empty when the folder is a real one of the user's: one that only the user
// may enter, or with onlyUserEnters false one that nobody else may write to (no
// one else can make or replace a name in it).
QString whyNotOwn(const QString &folder, bool onlyUserEnters)
{
    struct stat info;
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return QStringLiteral("%1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("%1 is a symbolic link").arg(folder);
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a folder").arg(folder);
    if (info.st_uid != ::getuid())
        return QStringLiteral("%1 belongs to another user").arg(folder);
    const mode_t mode = info.st_mode & 07777;
    if (!onlyUserEnters && mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("%1 has mode %2: other users may write to it").arg(folder).arg(mode, 4, 8, QChar(u'0'));
    if (onlyUserEnters && mode != 0700)
        return QStringLiteral("%1 has mode %2, not 0700").arg(folder).arg(mode, 4, 8, QChar(u'0'));
    return {};
}

// Waits for the events on fd until the deadline; false when it passed.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    pollfd watched{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&watched, 1, int(deadline.remainingTime()));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

}

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name)
    , m_callerPatienceMs(InstanceCaller::patienceMs)
    , m_pause(new QTimer(this))
{
    m_pause->setSingleShot(true);
    m_pause->setInterval(pauseMs);
    connect(m_pause, &QTimer::timeout, this, &SingleInstance::resumeAccepting);
}

SingleInstance::~SingleInstance()
{
    if (m_listener < 0)
        return;
    ::close(m_listener);
    ::unlink(QFile::encodeName(m_name).constData());
}

QString SingleInstance::privateFolder(QString *why)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && whyNotOwn(runtime, true).isEmpty())
        return runtime;
    // Else a folder of the program's in the user's cache folder: never a
    // name in the shared temporary folder, which another user could make
    // first.
    QStringList caches;
    if (const QString cache = qEnvironmentVariable("XDG_CACHE_HOME"); QDir::isAbsolutePath(cache))
        caches.append(QDir::cleanPath(cache));
    if (const QString home = qEnvironmentVariable("HOME"); QDir::isAbsolutePath(home))
        caches.append(QDir::cleanPath(home + QStringLiteral("/.cache")));
    caches.removeDuplicates();
    QStringList reasons;
    for (const QString &cache : caches) {
        ::mkdir(QFile::encodeName(cache).constData(), 0700);
        if (const QString reason = whyNotOwn(cache, false); !reason.isEmpty()) {
            reasons.append(reason);
            continue;
        }
        const QString own = QDir(cache).filePath(QStringLiteral("quillbell"));
        if (::mkdir(QFile::encodeName(own).constData(), 0700) == 0)
            ::chmod(QFile::encodeName(own).constData(), 0700);
        const QString reason = whyNotOwn(own, true);
        if (reason.isEmpty())
            return own;
        reasons.append(reason);
    }
    if (why)
        *why = reasons.isEmpty() ? QStringLiteral("neither XDG_RUNTIME_DIR nor HOME is set") : reasons.join(u"; ");
    return {};
}

QString SingleInstance::sessionName(QString *why)
{
    const QString folder = privateFolder(why);
    if (folder.isEmpty())
        return {};
    // The session or display tells apart two desktops of one user.
    QString session = qEnvironmentVariable("XDG_SESSION_ID");
    if (session.isEmpty())
        session = qEnvironmentVariable("WAYLAND_DISPLAY", qEnvironmentVariable("DISPLAY"));
    for (QChar &c : session) {
        const bool kept = (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'_' || c == u'.' || c == u'-';
        if (!kept)
            c = u'_';
    }
    const QString name = QDir(folder).filePath(QStringLiteral("quillbell-%1.socket").arg(session));
    sockaddr_un address;
    if (!addressOf(name, address)) {
        if (why)
            *why = QStringLiteral("%1 is too long for a socket").arg(name);
        return {};
    }
    return name;
}

SingleInstance::Answer SingleInstance::askToRaise(const QString &name, const QByteArray &token)
{
    return askToRaiseWithin(name, token, patienceMs);
}

SingleInstance::Answer SingleInstance::askToRaiseWithin(const QString &name, const QByteArray &token, int patience)
{
    const QByteArray passed = ActivationToken::accepted(token);
    const Reply reply = askWithin(
            name, passed.isEmpty() ? raiseRequest.trimmed() : raiseRequest.trimmed() + ' ' + passed, patience);
    if (reply.answer == Answer::Answered && !reply.text.isEmpty())
        return Answer::Silent;
    return reply.answer;
}

SingleInstance::Reply SingleInstance::ask(const QString &name, const QByteArray &request)
{
    return askWithin(name, request, patienceMs);
}

SingleInstance::Reply SingleInstance::askWithin(const QString &name, const QByteArray &request, int patience)
{
    const QDeadlineTimer deadline(patience);
    Reply reply;
    sockaddr_un address;
    if (!addressOf(name, address))
        return reply;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return reply;
    const auto closed = qScopeGuard([fd] { ::close(fd); });

    while (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        // A full backlog: a clock is there but busy; a place may come free.
        if (errno == EAGAIN) {
            if (deadline.hasExpired()) {
                reply.answer = Answer::Silent;
                return reply;
            }
            ::poll(nullptr, 0, int(qMin<qint64>(10, deadline.remainingTime())));
        } else if (errno != EINTR) {
            // No socket, or one left by a clock that crashed.
            return reply;
        }
    }
    // Only a clock of this user may keep this start from running.
    if (!isOwnUser(fd))
        return reply;

    reply.answer = Answer::Silent;
    const QByteArray line = request + '\n';
    for (qsizetype sent = 0; sent < line.size();) {
        const ssize_t done = ::send(fd, line.constData() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (done > 0)
            sent += done;
        else if (errno != EAGAIN && errno != EINTR)
            return reply;
        else if (!waitFor(fd, POLLOUT, deadline))
            return reply;
    }

    // The clock closes the connection once it has answered.
    while (reply.text.size() < maxReply) {
        if (!waitFor(fd, POLLIN, deadline))
            break;
        char buffer[512];
        const ssize_t got = ::recv(fd, buffer, qMin<qsizetype>(sizeof buffer, maxReply - reply.text.size()), 0);
        if (got > 0)
            reply.text.append(buffer, got);
        else if (got == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    // Whatever a request brings back comes before the last line, "ok".
    if (reply.text == okAnswer || reply.text.endsWith('\n' + okAnswer)) {
        reply.text.chop(okAnswer.size());
        reply.answer = Answer::Answered;
    }
    return reply;
}

void SingleInstance::setCallerPatience(int milliseconds)
{
    m_callerPatienceMs = milliseconds;
}

void SingleInstance::setAcceptPause(int milliseconds)
{
    m_pause->setInterval(milliseconds);
}

void SingleInstance::setHandler(const QByteArray &command, Handler handler)
{
    m_handlers.insert(command, std::move(handler));
}

bool SingleInstance::listen()
{
    sockaddr_un address;
    if (!addressOf(m_name, address))
        return false;
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listener < 0)
        return false;
    // Nobody answered: a socket left by a clock that crashed is stale.
    ::unlink(address.sun_path);
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::chmod(address.sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(m_listener, maxCallers) != 0) {
        ::close(m_listener);
        m_listener = -1;
        return false;
    }
    m_incoming = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(m_incoming, &QSocketNotifier::activated, this, &SingleInstance::acceptCallers);
    return true;
}

void SingleInstance::acceptCallers()
{
    while (m_callers < maxCallers) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // Out of descriptors (or memory): the waiting callers stay in
            // the backlog, where they cost nothing, and the notifier, which
            // would fire at once again, rests for a while.
            m_incoming->setEnabled(false);
            m_pause->start();
            return;
        }
        if (!isOwnUser(fd)) {
            ::close(fd);
            continue;
        }
        ++m_callers;
        auto *caller = new InstanceCaller(fd, m_callerPatienceMs, this);
        connect(caller, &InstanceCaller::requested, this,
                [this, caller](const QByteArray &request) { answer(caller, request); });
        connect(caller, &InstanceCaller::finished, this, [this] {
            --m_callers;
            resumeAccepting();
        });
    }
    m_incoming->setEnabled(false);
}

void SingleInstance::answer(InstanceCaller *caller, const QByteArray &request)
{
    // A word, then perhaps a space and an argument for it.
    const qsizetype space = request.indexOf(' ');
    const QByteArray command = space < 0 ? request : request.left(space);
    if (command == raiseRequest.trimmed()) {
        emit raiseRequested(space < 0 ? QByteArray() : ActivationToken::accepted(request.mid(space + 1)));
        caller->answer(okAnswer);
    } else if (const auto handler = m_handlers.constFind(command); handler != m_handlers.cend()) {
        caller->answer((*handler)(space < 0 ? QByteArray() : request.mid(space + 1)) + okAnswer);
    } else {
        caller->answer(QByteArrayLiteral("unknown\n"));
    }
}

void SingleInstance::resumeAccepting()
{
    if (m_callers >= maxCallers)
        return;
    m_pause->stop();
    m_incoming->setEnabled(true);
}
