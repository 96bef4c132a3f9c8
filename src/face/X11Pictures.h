#pragma once

#include <QHash>
#include <QImage>
#include <QRect>
#include <QtGui/qwindowdefs.h>

#include <memory>

struct xcb_connection_t;

// Pictures kept on the X server for one window: each picture is sent once,
// and drawing it again is a copy request of a few bytes. A clock that shows
// the same few glyphs all day then sends no pixels on its ticks.
class X11Pictures
{
public:
    // Null off X11, or where the window's pixels are not 32-bit words.
    static std::unique_ptr<X11Pictures> forWindow(WId window);
    ~X11Pictures();

    X11Pictures(const X11Pictures &) = delete;
    X11Pictures &operator=(const X11Pictures &) = delete;

    // Draws the picture kept under key with its top left corner at target;
    // false where none is kept.
    bool draw(quint64 key, const QPoint &target);
    // Sends picture to the X server, to be kept under key.
    void keep(quint64 key, const QImage &picture);
    // Forgets every picture: the look they were made for has changed.
    void clear();
    // Sends the requests made so far. Requests made in a paint leave with
    // Qt's own when the event loop is about to wait; others need this.
    void flush();

private:
    X11Pictures(xcb_connection_t *connection, quint32 window, quint8 depth);

    xcb_connection_t *m_connection;
    quint32 m_window;
    quint8 m_depth;
    quint32 m_gc;
    struct Picture
    {
        quint32 pixmap;
        quint16 width;
        quint16 height;
    };
    QHash<quint64, Picture> m_pixmaps;
};
