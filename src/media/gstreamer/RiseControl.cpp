/*
 * Turns the points of VolumeRise into a linear GStreamer control curve bound to an element's
 * property, or drops the binding and sets a fixed value when no points are left.
 */
#include "RiseControl.h"

#include "GstHandles.h"
#include "VolumeRise.h"

#include <gst/controller/gstdirectcontrolbinding.h>
#include <gst/controller/gstinterpolationcontrolsource.h>

void RiseControl::apply(GstElement *element, const char *property, double fullValue, qint64 fromMs)
{
    const std::vector<VolumeRise::Point> points = VolumeRise::pointsFrom(fromMs);
    if (points.empty()) {
        remove(element, property, fullValue);
        return;
    }
    const GstControlSourcePtr curve(gst_interpolation_control_source_new());
    g_object_set(curve.get(), "mode", GST_INTERPOLATION_MODE_LINEAR, nullptr);
    for (const VolumeRise::Point &point : points) {
        // Times become nanoseconds and gains scale fullValue: a point at 1500 ms with gain 0.5 and
        // fullValue 0.8 is stored as 0.4 at 1,500,000,000 ns.
        gst_timed_value_control_source_set(GST_TIMED_VALUE_CONTROL_SOURCE(curve.get()),
                                           GstClockTime(point.atMs) * GST_MSECOND, fullValue * point.gain);
    }
    // Where no buffer has been read yet, the property already holds the start.
    g_object_set(element, property, fullValue * points.front().gain, nullptr);
    // An absolute binding uses the curve's values as they are, not as fractions of the property's
    // range; it replaces an earlier binding of the same property.
    gst_object_add_control_binding(GST_OBJECT(element),
                                   gst_direct_control_binding_new_absolute(GST_OBJECT(element), property,
                                                                           curve.get()));
}

void RiseControl::remove(GstElement *element, const char *property, double value)
{
    // The binding goes first, or the curve would overwrite the steady value at the next buffer.
    if (const GstControlBindingPtr binding{gst_object_get_control_binding(GST_OBJECT(element), property)})
        gst_object_remove_control_binding(GST_OBJECT(element), binding.get());
    g_object_set(element, property, value, nullptr);
}
