/*
 * Ties each C object to the call that gives it back, so a std::unique_ptr drops the reference or
 * frees the memory on every way out of a scope, exceptions included. A handle takes over a
 * reference and adds none, so a floating element from a factory has to be sunk with
 * gst_object_ref_sink before the handle truly owns it. Null needs no check in the deleters, as
 * unique_ptr skips them then.
 */
#pragma once

#include <gst/gst.h>

#include <memory>

// Owning handles for the GLib and GStreamer objects the player works with.
namespace GstHandles {

// Takes an untyped pointer, so that one deleter serves every type derived from GstObject.
struct ObjectDeleter
{
    void operator()(gpointer object) const { gst_object_unref(object); }
};

struct MessageDeleter
{
    void operator()(GstMessage *message) const { gst_message_unref(message); }
};

struct CapsDeleter
{
    void operator()(GstCaps *caps) const { gst_caps_unref(caps); }
};

struct ErrorDeleter
{
    void operator()(GError *error) const { g_error_free(error); }
};

struct FreeDeleter
{
    void operator()(gpointer memory) const { g_free(memory); }
};

}

using GstElementPtr = std::unique_ptr<GstElement, GstHandles::ObjectDeleter>;
using GstPadPtr = std::unique_ptr<GstPad, GstHandles::ObjectDeleter>;
using GstBusPtr = std::unique_ptr<GstBus, GstHandles::ObjectDeleter>;
using GstControlSourcePtr = std::unique_ptr<GstControlSource, GstHandles::ObjectDeleter>;
using GstControlBindingPtr = std::unique_ptr<GstControlBinding, GstHandles::ObjectDeleter>;
using GstPluginFeaturePtr = std::unique_ptr<GstPluginFeature, GstHandles::ObjectDeleter>;
using GstMessagePtr = std::unique_ptr<GstMessage, GstHandles::MessageDeleter>;
using GstCapsPtr = std::unique_ptr<GstCaps, GstHandles::CapsDeleter>;
using GErrorPtr = std::unique_ptr<GError, GstHandles::ErrorDeleter>;
using GCharPtr = std::unique_ptr<gchar, GstHandles::FreeDeleter>;
