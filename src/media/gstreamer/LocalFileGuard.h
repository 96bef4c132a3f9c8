#pragma once

#include <QString>

#include <memory>

class LocalFile;

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

// Keeps a playbin to the one local file it was opened on. A file's content
// can make GStreamer fetch more: a streaming playlist or manifest brings an
// adaptive demuxer that downloads its segments, a playlist names other files.
// The guard refuses every such element as it is added, before it can start.
class LocalFileGuard
{
public:
    // Once per process: decoders that stream from elsewhere are never picked.
    static void excludeStreamingDecoders();

    // Watches what playbin adds from now on; file is what it plays, and is
    // closed when playbin is gone: no streaming thread can read it after.
    static void install(GstElement *playbin, std::unique_ptr<LocalFile> file);

    // Whether the guard refused part of playbin's work, or a message from it
    // shows that its file is a playlist that nothing may follow.
    static bool refused(GstElement *playbin);
    static void inspect(GstElement *playbin, GstMessage *message);

    // For the wording of a failure only: whether a file that GStreamer could
    // not play begins as a playlist that GStreamer does not recognise.
    static bool looksLikePlaylist(GstElement *playbin);

    static QString refusalText();
};
