/*
 * The name is opened first and judged by fstat on the open descriptor, so swapping the name in
 * between changes nothing. The constructor settles kind, error and descriptor for good; errorText
 * and read work from that state, and the destructor closes the descriptor if one was kept.
 */
#include "BoundedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

BoundedFile::BoundedFile(const QByteArray &localName, bool refuseLink)
{
    // O_NOCTTY keeps a terminal at this name from becoming the controlling one.
    const int fd = ::open(localName.constData(),
                          O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (refuseLink ? O_NOFOLLOW : 0));
    if (fd < 0) {
        m_systemError = errno;
        return;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        m_systemError = errno;
        m_kind = Kind::Unknown;
    } else if (S_ISREG(status.st_mode)) {
        m_kind = Kind::Regular;
        // Ownership passes to the object here; the other outcomes fall through to the close below.
        m_descriptor = fd;
        return;
    } else {
        m_kind = S_ISDIR(status.st_mode) ? Kind::Directory : Kind::Other;
    }
    ::close(fd);
}

BoundedFile::~BoundedFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

QString BoundedFile::errorText() const
{
    if (m_systemError != 0)
        return qt_error_string(m_systemError);
    return isRegular() ? QString() : QStringLiteral("это не обычный файл");
}

QString BoundedFile::read(QByteArray &content, qint64 maximumSize) const
{
    content.clear();
    if (!isRegular())
        return errorText();
    // A file still growing is caught by reading one byte past the limit;
    // read from the start, so that reading again reads the same.
    content.resize(maximumSize + 1);
    qsizetype got = 0;
    QString error;
    while (got < content.size()) {
        const ssize_t part = ::pread(m_descriptor, content.data() + got, size_t(content.size() - got), got);
        if (part < 0 && errno == EINTR)
            continue;
        if (part < 0) {
            error = qt_error_string(errno);
            break;
        }
        if (part == 0)
            break;
        got += part;
    }
    content.truncate(got);
    // With a limit of 1024, up to 1025 bytes are asked for: got 1024 passes, got 1025 is refused.
    // On an error, content still holds what was read.
    if (error.isEmpty() && got > maximumSize)
        error = QStringLiteral("файл больше %1 КБ").arg(maximumSize / 1024);
    return error;
}
