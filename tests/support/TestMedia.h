#pragma once

#include "AlarmSounds.h"
#include "TMediaPlayer.h"

#include <QFile>
#include <QString>
#include <QtEndian>

#include <gst/gst.h>

#include <cmath>

namespace TestMedia {

// A mono 16-bit PCM wave file holding a sine tone.
inline bool writeWave(const QString &path, double seconds, double frequency = 440.0, int rate = 22050)
{
    const quint32 samples = quint32(seconds * rate);
    QByteArray data(int(samples * 2), Qt::Uninitialized);
    for (quint32 i = 0; i < samples; ++i) {
        const auto value = qint16(12000 * std::sin(2 * M_PI * frequency * i / rate));
        qToLittleEndian(value, data.data() + 2 * i);
    }
    QByteArray header;
    auto u32 = [&header](quint32 v) { v = qToLittleEndian(v); header.append(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&header](quint16 v) { v = qToLittleEndian(v); header.append(reinterpret_cast<const char *>(&v), 2); };
    header.append("RIFF");
    u32(36 + data.size());
    header.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    header.append("data");
    u32(data.size());

    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(header + data) == header.size() + data.size();
}

inline GstElement *quietSink()
{
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", TRUE, nullptr);
    return sink;
}

// Keeps a player's sound off the machine's speakers while it plays in real time.
inline void silence(TMediaPlayer *player)
{
    player->setAudioSinkFactory(quietSink);
}

inline void silence(AlarmSounds *sounds)
{
    sounds->setToneSinkFactory(quietSink);
}

// A Standard MIDI File whose one track ends at once, without a note.
inline bool writeNoteless(const QString &path)
{
    QFile file(path);
    const QByteArray content("MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk\0\0\0\x04\0\xff\x2f\0", 26);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

}
