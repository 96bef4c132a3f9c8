#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Replaces a file's content as a whole or not at all: the new content goes to
// a temporary file beside it, is written out to the disk, and only then takes
// the file's name. A full disk, a quota or an I/O error leaves the old file as
// it was. A symbolic link at the name is replaced by the file, never followed:
// writing through it would overwrite whatever it points to.
class AtomicFile
{
public:
    // Writes data to path with the given permissions, or with those of the
    // regular file it replaces. Returns an error text, empty on success.
    static QString write(const QString &path, const QByteArray &data, mode_t newFileMode);
};
