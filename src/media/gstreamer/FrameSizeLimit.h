#pragma once

#include <QString>

typedef struct _GstElement GstElement;

// Refuses a video whose frames are too large: a few kilobytes of file can
// claim frames of hundreds of megabytes. Every decoder's input and output
// formats are checked as they are set, a JPEG picture's own size before it is
// decoded, and nothing more passes a refused one.
class FrameSizeLimit
{
public:
    // Width × height × 4 bytes.
    static constexpr qint64 maxFrameBytes = 64 * 1024 * 1024;

    static void install(GstElement *playbin);
    static QString refusalText(int width, int height);
};
