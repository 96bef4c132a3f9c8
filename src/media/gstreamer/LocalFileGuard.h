#pragma once

#include <QByteArray>
#include <QString>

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

    // Watches what playbin adds from now on; path is the file it plays.
    static void install(GstElement *playbin, const QByteArray &path);

    // Whether the guard refused part of playbin's work, or a message from it
    // shows that its file is a playlist that nothing may follow.
    static bool refused(GstElement *playbin);
    static void inspect(GstElement *playbin, GstMessage *message);

    // For the wording of a failure only: whether a file that GStreamer could
    // not play begins as a playlist that GStreamer does not recognise.
    static bool looksLikePlaylist(const QString &fileName);

    static QString refusalText();
};
