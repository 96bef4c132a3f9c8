#pragma once

#include "AlarmSounds.h"
#include "GstHandles.h"
#include "TMediaPlayer.h"

#include <QFile>
#include <QString>
#include <QtEndian>

#include <gst/gst.h>

#include <cmath>

namespace TestMedia {

// The header of a 16-bit PCM wave file whose samples take dataBytes.
inline QByteArray waveHeader(quint32 dataBytes, quint16 channels, quint32 rate)
{
    QByteArray header;
    auto u32 = [&header](quint32 v) { v = qToLittleEndian(v); header.append(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&header](quint16 v) { v = qToLittleEndian(v); header.append(reinterpret_cast<const char *>(&v), 2); };
    header.append("RIFF");
    u32(36 + dataBytes);
    header.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * 2);
    u16(channels * 2);
    u16(16);
    header.append("data");
    u32(dataBytes);
    return header;
}

// A mono 16-bit PCM wave file holding a sine tone.
inline bool writeWave(const QString &path, double seconds, double frequency = 440.0, int rate = 22050)
{
    const quint32 samples = quint32(seconds * rate);
    QByteArray data(int(samples * 2), Qt::Uninitialized);
    for (quint32 i = 0; i < samples; ++i) {
        const auto value = qint16(12000 * std::sin(2 * M_PI * frequency * i / rate));
        qToLittleEndian(value, data.data() + 2 * i);
    }
    const QByteArray header = waveHeader(quint32(data.size()), 1, quint32(rate));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(header + data) == header.size() + data.size();
}

// A Standard MIDI File, format 0: one track of the given events, then its
// end; 96 ticks to the quarter note.
inline QByteArray midiFile(QByteArray events)
{
    events.append("\x00\xff\x2f\x00", 4);
    QByteArray file("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14);
    const quint32 trackSize = qToBigEndian(quint32(events.size()));
    file.append("MTrk").append(reinterpret_cast<const char *>(&trackSize), sizeof trackSize);
    return file + events;
}

// Runs a gst-launch description to its end; GStreamer's complaint, or
// nothing when it ended well.
inline QString render(const QByteArray &description)
{
    GError *rawError = nullptr;
    GstElementPtr pipeline(gst_parse_launch(description.constData(), &rawError));
    const GErrorPtr error(rawError);
    if (error)
        return QString::fromUtf8(error->message);
    gst_object_ref_sink(pipeline.get());
    const GstBusPtr bus(gst_element_get_bus(pipeline.get()));
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    const GstMessagePtr message(gst_bus_timed_pop_filtered(
            bus.get(), 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    if (!message)
        return QStringLiteral("timed out");
    if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) {
        GError *raw = nullptr;
        gst_message_parse_error(message.get(), &raw, nullptr);
        return QString::fromUtf8(GErrorPtr(raw)->message);
    }
    return {};
}

// Where a crafted video claims its frames' size.
enum class FrameClaim { Header = 1, Picture = 2, Both = 3 };

// How a crafted video's frames are stored: each frame a picture file; or
// one JPEG picture alone, its frame header after 240 kB of comments.
enum class FramePicture { Jpeg, Png, LongJpeg };

// The CRC of a PNG chunk's type and data.
inline quint32 pngChunkCrc(const char *data, qsizetype size)
{
    quint32 crc = 0xffffffffu;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= quint8(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

// A two-frame AVI of 64×48 pictures, whose AVI headers, pictures' headers or
// both claim width × height instead.
inline QString writeLargeFrameVideo(const QString &path, quint16 width, quint16 height, FrameClaim claim,
                                    FramePicture picture = FramePicture::Jpeg)
{
    const QByteArray encoder = picture == FramePicture::Png ? "pngenc" : "jpegenc";
    const QByteArray muxer = picture == FramePicture::LongJpeg ? "" : " ! avimux";
    const QString made = render("videotestsrc num-buffers=" + QByteArray(picture == FramePicture::LongJpeg ? "1" : "2")
                                + " ! video/x-raw,width=64,height=48,framerate=10/1 ! " + encoder + muxer
                                + " ! filesink location=\"" + QFile::encodeName(path) + "\"");
    if (!made.isEmpty())
        return made;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return file.errorString();
    QByteArray bytes = file.readAll();
    if (picture == FramePicture::LongJpeg) {
        const QByteArray comment = QByteArray("\xff\xfe\xea\x62", 4) + QByteArray(60000, 'x');
        bytes.insert(2, comment.repeated(4));
    }
    const auto patch = [&bytes](const QByteArray &marker, int offset, auto write) {
        for (qsizetype at = bytes.indexOf(marker); at >= 0; at = bytes.indexOf(marker, at + 1))
            write(bytes.data() + at + offset);
    };
    if (int(claim) & int(FrameClaim::Header)) {
        // The main header's and the video stream's format's width, height.
        patch("avih", 8 + 32, [width](char *at) { qToLittleEndian(quint32(width), at); });
        patch("avih", 8 + 36, [height](char *at) { qToLittleEndian(quint32(height), at); });
        patch("strf", 8 + 4, [width](char *at) { qToLittleEndian(quint32(width), at); });
        patch("strf", 8 + 8, [height](char *at) { qToLittleEndian(quint32(height), at); });
    }
    if ((int(claim) & int(FrameClaim::Picture)) && picture != FramePicture::Png) {
        // Each baseline JPEG start of frame: marker, length, precision, height, width.
        patch(QByteArray("\xff\xc0", 2), 5, [height](char *at) { qToBigEndian(height, at); });
        patch(QByteArray("\xff\xc0", 2), 7, [width](char *at) { qToBigEndian(width, at); });
    } else if (int(claim) & int(FrameClaim::Picture)) {
        // Each PNG image header: type, width, height, the rest, then the CRC of all that.
        patch("IHDR", 0, [width, height](char *at) {
            qToBigEndian(quint32(width), at + 4);
            qToBigEndian(quint32(height), at + 8);
            qToBigEndian(pngChunkCrc(at, 17), at + 17);
        });
    }
    if (!file.seek(0) || file.write(bytes) != bytes.size())
        return file.errorString();
    return {};
}

inline GstElement *fakeSink(gboolean sync)
{
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", sync, nullptr);
    return sink;
}

inline GstElement *quietSink()
{
    return fakeSink(TRUE);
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

// A sink that takes each run of a file as fast as it is read.
inline GstElement *atOnceSink()
{
    return fakeSink(FALSE);
}

// Silent as silence() keeps it; each run of the files it opens from now on
// is over as soon as it is read.
inline void playAtOnce(TMediaPlayer *player)
{
    player->setAudioSinkFactory(atOnceSink);
}

inline GstPadProbeReturn syncFromTheRewind(GstPad *, GstPadProbeInfo *info, gpointer sink)
{
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_FLUSH_START)
        return GST_PAD_PROBE_OK;
    g_object_set(sink, "sync", TRUE, nullptr);
    return GST_PAD_PROBE_REMOVE;
}

// As atOnceSink(), but the runs after a rewind go in real time: a repeat
// lasts as long as the file, for a test that acts between two runs.
inline GstElement *firstRunAtOnceSink()
{
    GstElement *sink = atOnceSink();
    const GstPadPtr input(gst_element_get_static_pad(sink, "sink"));
    const auto events = GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH);
    gst_pad_add_probe(input.get(), events, syncFromTheRewind, sink, nullptr);
    return sink;
}

// As playAtOnce(), the repeats in real time.
inline void playFirstRunsAtOnce(TMediaPlayer *player)
{
    player->setAudioSinkFactory(firstRunAtOnceSink);
}

// A Standard MIDI File whose one track ends at once, without a note.
inline bool writeNoteless(const QString &path)
{
    QFile file(path);
    const QByteArray content = midiFile({});
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

}
