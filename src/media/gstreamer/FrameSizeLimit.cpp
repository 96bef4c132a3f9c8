#include "FrameSizeLimit.h"

#include "GstHandles.h"

#include <gst/gst.h>

#include <cstring>

namespace {

const char refusedKey[] = "quillbell-frames-too-large";

bool tooLarge(const GstCaps *caps, int &width, int &height)
{
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure *structure = gst_caps_get_structure(caps, i);
        if (gst_structure_get_int(structure, "width", &width) && gst_structure_get_int(structure, "height", &height)
            && qint64(width) * height * 4 > FrameSizeLimit::maxFrameBytes)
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
// already have allocated that frame by the time it is refused.
GstPadProbeReturn checkFormat(GstPad *pad, GstPadProbeInfo *info, gpointer)
{
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
        GstCaps *caps = nullptr;
        if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
            return GST_PAD_PROBE_OK;
        gst_event_parse_caps(event, &caps);
        int width = 0;
        int height = 0;
        if (!caps || !tooLarge(caps, width, height))
            return GST_PAD_PROBE_OK;
        refuse(pad, width, height);
    } else if (!g_object_get_data(G_OBJECT(pad), refusedKey)) {
        return GST_PAD_PROBE_OK;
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
