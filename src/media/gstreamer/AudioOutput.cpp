#include "AudioOutput.h"

#include <gst/gst.h>

namespace {

// autoaudiosink picks its output as it readies, before any stream exists:
// the properties reach the stream the output then opens.
void outputChosen(GstBin *, GstElement *element, gpointer purposeValue)
{
    const auto purpose = AudioOutput::Purpose(GPOINTER_TO_INT(purposeValue));
    const bool alarm = purpose == AudioOutput::Purpose::Alarm;
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(element), "stream-properties"))
        return;
    GstStructure *properties = gst_structure_new("props", "application.name", G_TYPE_STRING, "Quillbell",
                                                 "application.icon_name", G_TYPE_STRING, "quillbell", nullptr);
    if (alarm)
        gst_structure_set(properties, "media.role", G_TYPE_STRING, "alarm", nullptr);
    g_object_set(element, "stream-properties", properties, nullptr);
    gst_structure_free(properties);
    // Said, not left to the server: PulseAudio then gives the stream no mute
    // or volume it remembers by role from an earlier ring. The rise is in
    // the pipeline: every stream of ours is at full volume in the server.
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(element), "volume"))
        return;
    g_object_set(element, "volume", 1.0, nullptr);
    if (alarm && g_object_class_find_property(G_OBJECT_GET_CLASS(element), "mute"))
        g_object_set(element, "mute", FALSE, nullptr);
}

}

GstElement *AudioOutput::create(Purpose purpose)
{
    GstElement *output = gst_element_factory_make("autoaudiosink", nullptr);
    if (output) {
        g_signal_connect(output, "element-added", G_CALLBACK(outputChosen), GINT_TO_POINTER(int(purpose)));
    }
    return output;
}
