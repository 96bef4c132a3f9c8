#pragma once

#include <QtGlobal>

typedef struct _GstElement GstElement;

// The volume rise run by the pipeline itself: the element reads its volume
// property from a curve at each buffer's stream time, so the rise goes on
// with no timer of the program's and starts again wherever the stream
// does, as after the seek back to the beginning that repeats a file.
class RiseControl
{
public:
    // From stream time 0 the property goes from fromMs into the rise to its
    // end, as fullValue times the rise's gain; set steady to fullValue if
    // the rise is over by then.
    static void apply(GstElement *element, const char *property, double fullValue, qint64 fromMs);
    // The property steady at value, without a curve.
    static void remove(GstElement *element, const char *property, double value);
};
