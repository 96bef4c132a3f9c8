#pragma once

#include <QList>
#include <QString>

// An output's mute and the exact volume of each of its channels, as the
// sound server holds them: what is put back after a loud ring.
struct OutputLevel
{
    QString sink;
    bool muted = false;
    QList<quint32> channels;

    bool isValid() const { return !sink.isEmpty() && !channels.isEmpty(); }
    bool operator==(const OutputLevel &) const = default;
};
