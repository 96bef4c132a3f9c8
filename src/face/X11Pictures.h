#pragma once

#include <QHash>
#include <QImage>
#include <QRect>
#include <QString>
#include <QtGui/qwindowdefs.h>

#include <functional>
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

    // Draws the picture named key at target, making it with render the first
    // time; target's size is part of what the key names. The requests leave
    // with Qt's own, when the event loop is about to wait: a tick then makes
    // one write to the X server, not two.
    void draw(const QString &key, const QRect &target, const std::function<QImage()> &render);
    // Forgets every picture: the look they were made for has changed.
    void clear();

private:
    X11Pictures(xcb_connection_t *connection, quint32 window, quint8 depth);

    xcb_connection_t *m_connection;
    quint32 m_window;
    quint8 m_depth;
    quint32 m_gc;
    QHash<QString, quint32> m_pixmaps;
};
