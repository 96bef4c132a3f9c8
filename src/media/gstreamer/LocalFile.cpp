/*
 * Turns a file name into an open regular file or an EMCIDeviceError. The constructor passes the
 * name through a file URI and back, opens the result and sorts it by kind. Once it has returned,
 * m_file is set, which path() and head() rely on without checking.
 */
#include "LocalFile.h"

#include "EMCIDeviceError.h"
#include "GstHandles.h"

#include <QFile>

#include <gst/gst.h>

#include <cerrno>

#include <unistd.h>

namespace {

const QString unknownError = QStringLiteral("Unknown error code");

// The words filesrc used for the same failures.
QString fileText(const char *format, const gchar *path)
{
    // The path is put in by text replacement, not by printf, so a translated format is never read
    // as one.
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
    // A relative name becomes absolute here, against the current directory.
    const GCharPtr uri(gst_filename_to_uri(localName.constData(), &rawError));
    const GErrorPtr uriError(rawError);
    if (!uri)
        throw EMCIDeviceError(uriError && uriError->message ? QString::fromUtf8(uriError->message) : unknownError);
    const GCharPtr path(g_filename_from_uri(uri.get(), nullptr, nullptr));
    if (!path)
        throw EMCIDeviceError(unknownError);

    m_file.emplace(QByteArray(path.get()));
    switch (m_file->kind()) {
    case BoundedFile::Kind::Regular:
        return;
    case BoundedFile::Kind::Unopened:
        switch (m_file->systemError()) {
        case ENOENT:
            throw EMCIDeviceError(notFoundText());
        case ENXIO:
            // A socket, or a device without its driver.
            throw EMCIDeviceError(unknownError);
        default:
            throw EMCIDeviceError(fileText("Could not open file \"%s\" for reading.", path.get()));
        }
    case BoundedFile::Kind::Directory:
        throw EMCIDeviceError(fileText("\"%s\" is a directory.", path.get()));
    case BoundedFile::Kind::Unknown:
    case BoundedFile::Kind::Other:
        // Reading a pipe or a device never ends.
        throw EMCIDeviceError(unknownError);
    }
}

QByteArray LocalFile::path() const
{
    // Descriptor 7 gives "/proc/self/fd/7", which names the file only while this object keeps the
    // descriptor open.
    return "/proc/self/fd/" + QByteArray::number(m_file->descriptor());
}

QByteArray LocalFile::head(int size) const
{
    QByteArray bytes(size, Qt::Uninitialized);
    ssize_t read;
    // A signal can interrupt the read before any byte has come; it is then simply tried again.
    do
        read = ::pread(m_file->descriptor(), bytes.data(), size_t(size), 0);
    while (read < 0 && errno == EINTR);
    // Asked for 1024 bytes, a 10-byte file leaves 10; a failed read, -1, leaves an empty array.
    bytes.resize(qMax<ssize_t>(read, 0));
    return bytes;
}
