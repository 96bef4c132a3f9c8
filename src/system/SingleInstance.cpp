#include "SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Plain Unix sockets rather than QLocalServer: the clock then starts without
// Qt Network and the libraries it brings.
namespace {

const QByteArray raiseRequest = QByteArrayLiteral("raise\n");

bool addressOf(const QString &name, sockaddr_un &address)
{
    const QByteArray path = QFile::encodeName(name);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), path.size());
    return true;
}

}

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name)
{
}

SingleInstance::~SingleInstance()
{
    if (m_listener < 0)
        return;
    ::close(m_listener);
    ::unlink(QFile::encodeName(m_name).constData());
}

QString SingleInstance::sessionName()
{
    // XDG_RUNTIME_DIR belongs to the user; the session or display tells
    // apart two desktops of one user.
    QString session = qEnvironmentVariable("XDG_SESSION_ID");
    if (session.isEmpty())
        session = qEnvironmentVariable("WAYLAND_DISPLAY", qEnvironmentVariable("DISPLAY"));
    for (QChar &c : session) {
        const bool kept = (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'_' || c == u'.' || c == u'-';
        if (!kept)
            c = u'_';
    }
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("quillbell-%1.socket").arg(session));
}

bool SingleInstance::askRunningToRaise()
{
    sockaddr_un address;
    if (!addressOf(m_name, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A socket left by a clock that crashed refuses the connection.
    const bool answered = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
            && ::send(fd, raiseRequest.constData(), raiseRequest.size(), MSG_NOSIGNAL) == raiseRequest.size();
    ::close(fd);
    return answered;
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
        || ::chmod(address.sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(m_listener, 4) != 0) {
        ::close(m_listener);
        m_listener = -1;
        return false;
    }
    auto *incoming = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(incoming, &QSocketNotifier::activated, this, &SingleInstance::acceptCallers);
    return true;
}

void SingleInstance::acceptCallers()
{
    int caller;
    while ((caller = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0) {
        auto *readable = new QSocketNotifier(caller, QSocketNotifier::Read, this);
        auto request = std::make_shared<QByteArray>();
        connect(readable, &QSocketNotifier::activated, this, [this, readable, caller, request] {
            char buffer[64];
            ssize_t got;
            while ((got = ::read(caller, buffer, sizeof buffer)) > 0 && request->size() < 256)
                request->append(buffer, got);
            if (request->contains(raiseRequest))
                emit raiseRequested();
            // Done on the request, at the end of the caller's data, or on an error.
            if (got == 0 || request->contains(raiseRequest) || request->size() >= 256
                || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                readable->setEnabled(false);
                readable->deleteLater();
                ::close(caller);
            }
        });
    }
}
