#include "AudioOutput.h"

#include <gst/gst.h>

namespace {

// autoaudiosink picks its output as it readies, before any stream exists:
// the properties reach the stream the output then opens.
void outputChosen(GstBin *, GstElement *element, gpointer purposeValue)
{
    const auto purpose = AudioOutput::Purpose(GPOINTER_TO_INT(purposeValue));
    const bool alarm = purpose != AudioOutput::Purpose::Preview;
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(element), "stream-properties"))
        return;
    GstStructure *properties = gst_structure_new("props", "application.name", G_TYPE_STRING, "Quillbell",
                                                 "application.icon_name", G_TYPE_STRING, "quillbell", nullptr);
    if (alarm)
        gst_structure_set(properties, "media.role", G_TYPE_STRING, "alarm", nullptr);
    if (purpose == AudioOutput::Purpose::AlarmTone)
        gst_structure_set(properties, "quillbell.tone", G_TYPE_STRING, "true", nullptr);
    g_object_set(element, "stream-properties", properties, nullptr);
    gst_structure_free(properties);
    // Said, not left to the server: PulseAudio then gives the stream no mute
    // or volume it remembers by role from an earlier ring. playbin sets its
    // own volume (the rise) on the sink after this.
    if (alarm && g_object_class_find_property(G_OBJECT_GET_CLASS(element), "mute")
        && g_object_class_find_property(G_OBJECT_GET_CLASS(element), "volume"))
        g_object_set(element, "mute", FALSE, "volume", 1.0, nullptr);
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
