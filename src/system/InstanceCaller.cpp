#include "InstanceCaller.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

InstanceCaller::InstanceCaller(int fd, int patience, QObject *parent)
    : QObject(parent)
    , m_fd(fd)
    , m_readable(new QSocketNotifier(fd, QSocketNotifier::Read, this))
{
    connect(m_readable, &QSocketNotifier::activated, this, &InstanceCaller::readRequest);
    // Counted from the connection, not from the last byte: a caller that
    // trickles never keeps its place.
    QTimer::singleShot(patience, this, &InstanceCaller::close);
}

InstanceCaller::~InstanceCaller()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void InstanceCaller::answer(const QByteArray &line)
{
    if (m_fd < 0)
        return;
    // The socket's buffer is empty: a short line goes out whole or not at all.
    ::send(m_fd, line.constData(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    close();
}

void InstanceCaller::readRequest()
{
    char buffer[maxRequest];
    const ssize_t got = ::recv(m_fd, buffer, maxRequest - m_request.size(), MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (got <= 0) {
        close();
        return;
    }
    m_request.append(buffer, got);
    const qsizetype end = m_request.indexOf('\n');
    if (end >= 0) {
        m_readable->setEnabled(false);
        emit requested(m_request.left(end));
    } else if (m_request.size() >= maxRequest) {
        close();
    }
}

void InstanceCaller::close()
{
    if (m_fd < 0)
        return;
    m_readable->setEnabled(false);
    ::close(m_fd);
    m_fd = -1;
    emit finished();
    deleteLater();
}
