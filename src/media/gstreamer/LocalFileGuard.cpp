/*
 * Holds a playbin to the one local file it was given and tells a playlist from other failures.
 * install() ties a GuardState to the playbin and has elementAdded() judge the elements added at
 * any depth from then on, so it must run before the pipeline starts. What fails there is locked
 * and reported as an error on the bus. inspect() and looksLikePlaylist() cover playlists for which
 * no decoder was found, the first from the bus message, the second from the file's opening bytes.
 */
#include "LocalFileGuard.h"

#include "GstHandles.h"
#include "LocalFile.h"

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <atomic>

namespace {

const char stateKey[] = "quillbell-local-file-guard";

struct GuardState
{
    // Held as long as the playbin lives, so the descriptor path it reads from stays valid at each
    // new preroll.
    std::unique_ptr<LocalFile> file;
    // Atomic because it is set on whichever thread adds an element and read on the event loop's.
    std::atomic<bool> refused = false;
};

// Content types that only point at other media.
bool isPlaylist(const gchar *mediaType)
{
    static const char *const playlists[] = {
        "application/x-hls",           "application/dash+xml", "application/vnd.ms-sstr+xml",
        "text/uri-list",               "audio/x-mpegurl",      "audio/x-scpls",
        "application/xspf+xml",        "application/sdp",      "application/smil",
        "video/x-ms-asx",              "application/x-rtsp",   "application/vnd.apple.mpegurl",
    };
    for (const char *playlist : playlists) {
        if (g_str_equal(mediaType, playlist))
            return true;
    }
    return false;
}

// The class is a list of words split by slashes, so a part is enough: "Codec/Demuxer/Adaptive"
// matches.
bool streamsFromElsewhere(const gchar *klass)
{
    return strstr(klass, "Adaptive") || strstr(klass, "Network");
}

// Null for a playbin that install() has not been called on.
GuardState *stateOf(GstElement *playbin)
{
    return static_cast<GuardState *>(g_object_get_data(G_OBJECT(playbin), stateKey));
}

// The location must equal the descriptor's path exactly: "/proc/self/fd/7" passes, while the same
// file under its ordinary name, or a filesrc with no location yet, does not.
bool isOurFile(GstElement *source, GstElementFactory *factory, const GuardState &state)
{
    if (!g_str_equal(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "filesrc"))
        return false;
    gchar *rawLocation = nullptr;
    g_object_get(source, "location", &rawLocation, nullptr);
    const GCharPtr location(rawLocation);
    return location && state.file->path() == location.get();
}

// Runs on the thread that adds the element, before the element has changed
// state: locked in NULL it opens nothing, and the error ends the pipeline.
void refuse(GstElement *playbin, GstElement *element, GuardState &state)
{
    gst_element_set_locked_state(element, TRUE);
    // Set before the error is posted, so that refused() already answers true when the event loop
    // handles that error.
    state.refused = true;
    const QByteArray text = LocalFileGuard::refusalText().toUtf8();
    GError *error = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_WRONG_TYPE, text.constData());
    // The message takes its own copy of the error, so the original is freed below.
    gst_element_post_message(playbin, gst_message_new_error(GST_OBJECT(element), error, nullptr));
    g_error_free(error);
}

void elementAdded(GstBin *playbin, GstBin *, GstElement *element, gpointer data)
{
    auto &state = *static_cast<GuardState *>(data);
    GstElementFactory *factory = gst_element_get_factory(element);
    if (!factory)
        return;
    const gchar *klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    if (!klass)
        return;
    // A source is judged by its location, whatever else its class says; other elements are judged
    // by class alone.
    if (strstr(klass, "Source")) {
        // Each preroll from READY makes a new source for the file.
        if (isOurFile(element, factory, state))
            return;
        refuse(GST_ELEMENT(playbin), element, state);
    } else if (streamsFromElsewhere(klass)) {
        refuse(GST_ELEMENT(playbin), element, state);
    }
}

void deleteState(gpointer data)
{
    delete static_cast<GuardState *>(data);
}

} // namespace

void LocalFileGuard::excludeStreamingDecoders()
{
    // The lowest rank as the minimum lists every factory, whatever its rank.
    GList *factories = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_ANY,
                                                             GST_RANK_NONE);
    for (GList *item = factories; item; item = item->next) {
        auto *factory = GST_ELEMENT_FACTORY(item->data);
        const gchar *klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
        // Without a rank these demuxers are passed over when playbin picks a decoder. The content
        // then ends in a missing-plugin message, which inspect() reads. The change holds for the
        // whole process.
        if (klass && strstr(klass, "Demuxer") && streamsFromElsewhere(klass))
            gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(factory), GST_RANK_NONE);
    }
    gst_plugin_feature_list_free(factories);
}

void LocalFileGuard::install(GstElement *playbin, std::unique_ptr<LocalFile> file)
{
    auto *state = new GuardState;
    state->file = std::move(file);
    g_object_set_data_full(G_OBJECT(playbin), stateKey, state, deleteState);
    // The handler gets the bare pointer, which stays valid because the playbin itself owns the
    // state.
    g_signal_connect(playbin, "deep-element-added", G_CALLBACK(elementAdded), state);
}

bool LocalFileGuard::refused(GstElement *playbin)
{
    const GuardState *state = stateOf(playbin);
    return state && state->refused;
}

void LocalFileGuard::inspect(GstElement *playbin, GstMessage *message)
{
    GuardState *state = stateOf(playbin);
    if (!state || !gst_is_missing_plugin_message(message))
        return;
    // A decoder is looked for by content type; for a playlist none exists,
    // or none is let in.
    const GstStructure *structure = gst_message_get_structure(message);
    GstCaps *rawCaps = nullptr;
    // The detail is caps only where a decoder or the like is missing; a missing element is named
    // by a string, and the call fails. The caps come with a reference of their own, dropped at the
    // end.
    if (!gst_structure_get(structure, "detail", GST_TYPE_CAPS, &rawCaps, nullptr) || !rawCaps)
        return;
    // Empty caps and ANY have no first structure to take a name from, so they are ruled out first.
    if (!gst_caps_is_empty(rawCaps) && !gst_caps_is_any(rawCaps)
        && isPlaylist(gst_structure_get_name(gst_caps_get_structure(rawCaps, 0))))
        state->refused = true;
    gst_caps_unref(rawCaps);
}

bool LocalFileGuard::looksLikePlaylist(GstElement *playbin)
{
    const GuardState *state = stateOf(playbin);
    if (!state)
        return false;
    // Trimming and lower case let a file that begins with a blank line and "#EXTM3U" match
    // "#extm3u".
    const QByteArray head = state->file->head(1024).trimmed().toLower();
    static const char *const openings[] = { "#extm3u", "[playlist]", "<asx", "[reference]" };
    for (const char *opening : openings) {
        if (head.startsWith(opening))
            return true;
    }
    // An XML declaration or comment may stand before the root element, so this is searched for
    // anywhere in the bytes read, and both marks are required.
    return head.contains("<playlist") && head.contains("xspf.org");
}

QString LocalFileGuard::refusalText()
{
    return QStringLiteral("Файл — список воспроизведения или описание потока, а не звук или видео");
}
