#include "FrameSizeLimit.h"

#include "GstHandles.h"

#include <gst/gst.h>

#include <cstring>

namespace {

const char refusedKey[] = "quillbell-frames-too-large";

bool tooLarge(qint64 width, qint64 height)
{
    return width * height * 4 > FrameSizeLimit::maxFrameBytes;
}

bool tooLarge(const GstCaps *caps, int &width, int &height)
{
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure *structure = gst_caps_get_structure(caps, i);
        if (gst_structure_get_int(structure, "width", &width) && gst_structure_get_int(structure, "height", &height)
            && tooLarge(width, height))
            return true;
    }
    return false;
}

quint32 bigEndian(const guint8 *at, int bytes)
{
    quint32 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | at[i];
    return value;
}

// The size in the first frame header, read as libjpeg reads its markers:
// bytes between segments are skipped up to the next marker.
bool jpegPictureSize(const guint8 *data, gsize size, qint64 &width, qint64 &height)
{
    if (size < 2 || data[0] != 0xff || data[1] != 0xd8)
        return false;
    gsize at = 2;
    for (;;) {
        while (at + 1 < size && (data[at] != 0xff || data[at + 1] == 0xff || data[at + 1] == 0x00))
            ++at;
        if (at + 4 > size)
            return false;
        const guint8 marker = data[at + 1];
        if (marker == 0xd9 || marker == 0xda)
            return false;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) {
            at += 2;
            continue;
        }
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
            if (at + 9 > size)
                return false;
            height = bigEndian(data + at + 5, 2);
            width = bigEndian(data + at + 7, 2);
            return true;
        }
        at += 2 + bigEndian(data + at + 2, 2);
    }
}

// The same read on a stream cut anywhere, as a decoder that finds the
// pictures itself reads it: a frame header may come after any number of
// segments, in a later buffer than the picture's start.
struct JpegStreamScan
{
    enum class State { Seeking, Marker, Length, Header, Skipping };
    State state = State::Seeking;
    bool inPicture = false;
    guint8 marker = 0;
    QByteArray bytes;
    qint64 skip = 0;
    // The largest frame any header has claimed.
    qint64 width = 0;
    qint64 height = 0;

    void scan(const guint8 *data, gsize size)
    {
        for (gsize at = 0; at < size; ++at) {
            const guint8 byte = data[at];
            switch (state) {
            case State::Seeking:
                if (byte == 0xff)
                    state = State::Marker;
                break;
            case State::Marker:
                if (byte == 0xff)
                    break;
                state = State::Seeking;
                if (byte == 0xd8) {
                    inPicture = true;
                } else if (byte == 0xd9 || byte == 0xda) {
                    inPicture = false;
                } else if (inPicture && byte != 0x00 && byte != 0x01 && (byte < 0xd0 || byte > 0xd7)) {
                    marker = byte;
                    bytes.clear();
                    state = State::Length;
                }
                break;
            case State::Length:
            case State::Header:
                bytes.append(char(byte));
                if (state == State::Length && bytes.size() == 2) {
                    const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8
                            && marker != 0xcc;
                    skip = qint64(bigEndian(reinterpret_cast<const guint8 *>(bytes.constData()), 2)) - 2;
                    state = frame ? State::Header : skip > 0 ? State::Skipping : State::Seeking;
                } else if (state == State::Header && bytes.size() == 7) {
                    const auto *header = reinterpret_cast<const guint8 *>(bytes.constData());
                    const qint64 claimedHeight = bigEndian(header + 3, 2);
                    const qint64 claimedWidth = bigEndian(header + 5, 2);
                    if (claimedWidth * claimedHeight > width * height) {
                        width = claimedWidth;
                        height = claimedHeight;
                    }
                    inPicture = false;
                    state = State::Seeking;
                }
                break;
            case State::Skipping: {
                const qint64 taken = qMin<qint64>(skip, qint64(size - at));
                skip -= taken;
                at += gsize(taken) - 1;
                if (skip == 0)
                    state = State::Seeking;
                break;
            }
            }
        }
    }
};

const char scanKey[] = "quillbell-jpeg-stream-scan";

JpegStreamScan &streamScan(GstPad *pad)
{
    auto *scan = static_cast<JpegStreamScan *>(g_object_get_data(G_OBJECT(pad), scanKey));
    if (!scan) {
        scan = new JpegStreamScan;
        g_object_set_data_full(G_OBJECT(pad), scanKey, scan, [](gpointer data) {
            delete static_cast<JpegStreamScan *>(data);
        });
    }
    return *scan;
}

// A JPEG carries its size in each picture, which jpegdec reads and decodes
// into a frame of that size before it tells anyone of its output format.
// Each buffer is read as a picture of its own, and the buffers together as
// one stream, whichever way the decoder takes them.
bool pictureTooLarge(GstPad *pad, GstBuffer *buffer, int &width, int &height)
{
    if (!GST_PAD_IS_SINK(pad))
        return false;
    const GstCapsPtr caps(gst_pad_get_current_caps(pad));
    if (!caps || gst_caps_is_empty(caps.get())
        || !gst_structure_has_name(gst_caps_get_structure(caps.get(), 0), "image/jpeg"))
        return false;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return false;
    qint64 pictureWidth = 0;
    qint64 pictureHeight = 0;
    bool refused = jpegPictureSize(map.data, map.size, pictureWidth, pictureHeight)
            && tooLarge(pictureWidth, pictureHeight);
    JpegStreamScan &scan = streamScan(pad);
    if (!refused) {
        scan.scan(map.data, map.size);
        pictureWidth = scan.width;
        pictureHeight = scan.height;
        refused = tooLarge(pictureWidth, pictureHeight);
    }
    gst_buffer_unmap(buffer, &map);
    if (!refused)
        return false;
    width = int(pictureWidth);
    height = int(pictureHeight);
    return true;
}

bool listTooLarge(GstPad *pad, GstBufferList *list, int &width, int &height)
{
    for (guint i = 0; i < gst_buffer_list_length(list); ++i) {
        if (pictureTooLarge(pad, gst_buffer_list_get(list, i), width, height))
            return true;
    }
    return false;
}

void refuse(GstPad *pad, int width, int height)
{
    g_object_set_data(G_OBJECT(pad), refusedKey, GINT_TO_POINTER(TRUE));
    const GstElementPtr decoder(gst_pad_get_parent_element(pad));
    const QByteArray text = FrameSizeLimit::refusalText(width, height).toUtf8();
    GError *error = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_FORMAT, text.constData());
    gst_element_post_message(decoder.get(), gst_message_new_error(GST_OBJECT(decoder.get()), error, nullptr));
    g_error_free(error);
}

// On the streaming thread. A decoder's input format comes before its input,
// so a format refused there keeps every frame from being decoded. A decoder
// sets its output format only once it has read a frame's header, and may
// already have allocated that frame by the time it is refused: the pictures'
// own headers are read before the decoder gets them.
GstPadProbeReturn checkFormat(GstPad *pad, GstPadProbeInfo *info, gpointer)
{
    int width = 0;
    int height = 0;
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
        GstCaps *caps = nullptr;
        // After a seek the stream goes on from anywhere.
        if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP || GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START)
            g_object_set_data(G_OBJECT(pad), scanKey, nullptr);
        if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
            return GST_PAD_PROBE_OK;
        gst_event_parse_caps(event, &caps);
        if (!caps || !tooLarge(caps, width, height))
            return GST_PAD_PROBE_OK;
        refuse(pad, width, height);
    } else if (!g_object_get_data(G_OBJECT(pad), refusedKey)) {
        const bool refused = GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER
                ? pictureTooLarge(pad, GST_PAD_PROBE_INFO_BUFFER(info), width, height)
                : listTooLarge(pad, GST_PAD_PROBE_INFO_BUFFER_LIST(info), width, height);
        if (!refused)
            return GST_PAD_PROBE_OK;
        refuse(pad, width, height);
    }
    gst_mini_object_unref(GST_MINI_OBJECT(GST_PAD_PROBE_INFO_DATA(info)));
    GST_PAD_PROBE_INFO_DATA(info) = nullptr;
    GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_NOT_NEGOTIATED;
    return GST_PAD_PROBE_HANDLED;
}

gboolean watchPad(GstElement *, GstPad *pad, gpointer)
{
    gst_pad_add_probe(pad,
                      GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_BUFFER
                                      | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                      checkFormat, nullptr, nullptr);
    return TRUE;
}

void elementAdded(GstBin *, GstBin *, GstElement *element, gpointer)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    const gchar *klass = factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
    // decodebin calls itself a decoder too.
    if (!GST_IS_BIN(element) && klass && strstr(klass, "Decoder"))
        gst_element_foreach_pad(element, watchPad, nullptr);
}

}

void FrameSizeLimit::install(GstElement *playbin)
{
    g_signal_connect(playbin, "deep-element-added", G_CALLBACK(elementAdded), nullptr);
}

QString FrameSizeLimit::refusalText(int width, int height)
{
    return QStringLiteral("Кадры видео слишком велики: %1×%2").arg(width).arg(height);
}
