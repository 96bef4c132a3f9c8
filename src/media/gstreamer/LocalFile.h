#pragma once

#include "BoundedFile.h"

#include <QByteArray>
#include <QString>

#include <optional>

// An alarm file, opened once and never waited for. What is checked is what
// is played: playbin reads the file through this descriptor, so a name that
// is changed after the check can neither block the clock nor put another
// file in its place.
class LocalFile
{
public:
    // A pipe, device or socket is refused before anything reads it. Throws
    // EMCIDeviceError, in GStreamer's own words where it has them.
    explicit LocalFile(const QString &fileName);
    LocalFile(const LocalFile &) = delete;
    LocalFile &operator=(const LocalFile &) = delete;

    // The descriptor's own name, which opens the file it holds whatever
    // its name has become. fdsrc could read the descriptor itself, but it
    // only pushes: GStreamer could then not find what some files are, nor
    // seek back in an AVI once it ended.
    QByteArray path() const;
    // The first bytes, read without moving the descriptor's position.
    QByteArray head(int size) const;

private:
    std::optional<BoundedFile> m_file;
};
