#include "LocalFile.h"

#include "EMCIDeviceError.h"
#include "GstHandles.h"

#include <QFile>

#include <gst/gst.h>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString unknownError = QStringLiteral("Unknown error code");

// The words filesrc used for the same failures.
QString fileText(const char *format, const gchar *path)
{
    return QString::fromUtf8(g_dgettext("gstreamer-1.0", format)).replace(QLatin1String("%s"), QString::fromUtf8(path));
}

QString notFoundText()
{
    const GCharPtr text(gst_error_get_message(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND));
    return QString::fromUtf8(text.get());
}

}

LocalFile::LocalFile(const QString &fileName)
{
    GError *rawError = nullptr;
    const QByteArray localName = QFile::encodeName(fileName);
    const GCharPtr uri(gst_filename_to_uri(localName.constData(), &rawError));
    const GErrorPtr uriError(rawError);
    if (!uri)
        throw EMCIDeviceError(uriError && uriError->message ? QString::fromUtf8(uriError->message) : unknownError);
    const GCharPtr path(g_filename_from_uri(uri.get(), nullptr, nullptr));
    if (!path)
        throw EMCIDeviceError(unknownError);

    // Non-blocking: opening a pipe with no writer, or a device, returns at once.
    m_descriptor = ::open(path.get(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_descriptor < 0) {
        switch (errno) {
        case ENOENT:
            throw EMCIDeviceError(notFoundText());
        case ENXIO:
            // A socket, or a device without its driver.
            throw EMCIDeviceError(unknownError);
        default:
            throw EMCIDeviceError(fileText("Could not open file \"%s\" for reading.", path.get()));
        }
    }
    struct stat info;
    const bool known = ::fstat(m_descriptor, &info) == 0;
    if (known && S_ISREG(info.st_mode))
        return;
    ::close(m_descriptor);
    if (known && S_ISDIR(info.st_mode))
        throw EMCIDeviceError(fileText("\"%s\" is a directory.", path.get()));
    // Reading a pipe or a device never ends.
    throw EMCIDeviceError(unknownError);
}

LocalFile::~LocalFile()
{
    ::close(m_descriptor);
}

QByteArray LocalFile::path() const
{
    return "/proc/self/fd/" + QByteArray::number(m_descriptor);
}

QByteArray LocalFile::head(int size) const
{
    QByteArray bytes(size, Qt::Uninitialized);
    ssize_t read;
    do
        read = ::pread(m_descriptor, bytes.data(), size_t(size), 0);
    while (read < 0 && errno == EINTR);
    bytes.resize(qMax<ssize_t>(read, 0));
    return bytes;
}
