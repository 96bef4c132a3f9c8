#include "GStreamerBackend.h"

#include "AlarmTone.h"
#include "GstHandles.h"
#include "GstPlayerEngine.h"
#include "LocalFileGuard.h"

#include <gst/gst.h>

#include <mutex>

void GStreamerBackend::load()
{
    static std::once_flag loaded;
    std::call_once(loaded, [this] {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
        // playbin tries every window sink until one opens. Where no X11 or
        // Wayland sink can (no display), DirectFB's crashes the process and
        // GTK-Wayland's waits for a GLib main loop that never runs here.
        for (const char *name : { "dfbvideosink", "gtkwaylandsink" }) {
            const GstPluginFeaturePtr sink(gst_registry_lookup_feature(gst_registry_get(), name));
            if (sink)
                gst_plugin_feature_set_rank(sink.get(), GST_RANK_NONE);
        }
        LocalFileGuard::excludeStreamingDecoders();
        m_loaded = true;
    });
}

bool GStreamerBackend::isLoaded() const
{
    return m_loaded;
}

std::unique_ptr<PlayerEngine> GStreamerBackend::createPlayer(PlayerEngine::Listener *listener)
{
    load();
    return std::make_unique<GstPlayerEngine>(listener);
}

std::unique_ptr<ToneEngine> GStreamerBackend::createTone()
{
    load();
    return std::make_unique<AlarmTone>();
}

extern "C" __attribute__((visibility("default"))) MediaBackend *quillbell_media_backend()
{
    static GStreamerBackend backend;
    return &backend;
}
