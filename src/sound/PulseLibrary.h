#pragma once

#include <QString>

#include <memory>

#include <pulse/context.h>
#include <pulse/ext-stream-restore.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/volume.h>

#define QUILLBELL_PULSE_FUNCTIONS(F)                                                                         \
    F(context_connect) F(context_disconnect) F(context_get_server_info) F(context_get_sink_info_list)       \
    F(context_get_sink_input_info) F(context_get_sink_input_info_list) F(context_get_state)                \
    F(context_new_with_proplist)                                                                          \
    F(context_set_sink_input_mute) F(context_set_sink_input_volume) F(context_set_sink_mute_by_name)      \
    F(context_set_sink_volume_by_name) F(context_set_state_callback) F(context_set_subscribe_callback)    \
    F(context_subscribe) F(context_unref) F(cvolume_max) F(cvolume_scale) F(cvolume_set)                  \
    F(ext_stream_restore_write) F(operation_unref) F(proplist_free) F(proplist_gets) F(proplist_new)       \
    F(proplist_sets) F(sw_volume_from_linear) F(threaded_mainloop_free) F(threaded_mainloop_get_api) F(threaded_mainloop_lock)     \
    F(threaded_mainloop_new) F(threaded_mainloop_set_name) F(threaded_mainloop_start)                     \
    F(threaded_mainloop_stop) F(threaded_mainloop_unlock)

// libpulse's functions that the mixer calls, looked up when the mixer is
// first wanted. Linked into the program, libpulse brought libsndfile and its
// codecs into every clock's memory, also a clock that never rings.
struct PulseLibrary
{
    // The library the program uses, opened on the first call; null when it
    // cannot be, with a warning that says why. Safe from any thread.
    static const PulseLibrary *instance();

    // Opens a library by file name and looks up every function; null and
    // error set when the library or one of them is missing.
    static std::unique_ptr<const PulseLibrary> open(const char *file, QString *error);

#define QUILLBELL_PULSE_MEMBER(name) decltype(&::pa_##name) name = nullptr;
    QUILLBELL_PULSE_FUNCTIONS(QUILLBELL_PULSE_MEMBER)
#undef QUILLBELL_PULSE_MEMBER
};
