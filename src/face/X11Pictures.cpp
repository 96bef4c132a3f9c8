/*
 * Keeps images as pixmaps on the X server and copies them into one window by key. forWindow()
 * accepts only windows whose pixels match a 32-bit QImage, which lets keep() upload rows
 * unconverted; draw() then needs just the key. Requests wait in the connection's buffer until
 * something flushes it. The connection belongs to Qt and must outlive the object, whose destructor
 * still uses it.
 */
#include "X11Pictures.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// A clock needs a few dozen; more means the look keeps changing.
constexpr int maxPictures = 256;

// Depth alone does not settle the pixel size: a server may pack depth 24 into three bytes, so its
// format list is consulted.
bool thirtyTwoBitPixels(xcb_connection_t *connection, quint8 depth)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == depth)
            return it.data->bits_per_pixel == 32 && setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    }
    return false;
}

}

std::unique_ptr<X11Pictures> X11Pictures::forWindow(WId window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !window)
        return nullptr;
    xcb_connection_t *connection = x11->connection();
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window),
                                                                nullptr);
    if (!geometry)
        return nullptr;
    // Copied out before the reply is freed; xcb hands replies over as malloc'ed memory.
    const quint8 depth = geometry->depth;
    std::free(geometry);
    if ((depth != 24 && depth != 32) || !thirtyTwoBitPixels(connection, depth))
        return nullptr;
    return std::unique_ptr<X11Pictures>(new X11Pictures(connection, quint32(window), depth));
}

X11Pictures::X11Pictures(xcb_connection_t *connection, quint32 window, quint8 depth)
    : m_connection(connection)
    , m_window(window)
    , m_depth(depth)
    , m_gc(xcb_generate_id(connection))
{
    // Copies between a window's own pictures need no exposure events: without
    // this, each copy would wake the program again for a NoExpose.
    const quint32 noExposures = 0;
    xcb_create_gc(connection, m_gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
}

X11Pictures::~X11Pictures()
{
    clear();
    xcb_free_gc(m_connection, m_gc);
    // Without this the requests to free the pixmaps and the context could sit in the buffer.
    xcb_flush(m_connection);
}

bool X11Pictures::draw(quint64 key, const QPoint &target)
{
    const auto found = m_pixmaps.constFind(key);
    if (found == m_pixmaps.constEnd())
        return false;
    xcb_copy_area(m_connection, found->pixmap, m_window, m_gc, 0, 0, target.x(), target.y(), found->width,
                  found->height);
    return true;
}

void X11Pictures::keep(quint64 key, const QImage &image)
{
    // At the limit all pictures go, not just the oldest, and draw() returns false for them until
    // they are kept again.
    if (m_pixmaps.size() >= maxPictures)
        clear();
    const QImage picture = image.convertToFormat(m_depth == 32 ? QImage::Format_ARGB32_Premultiplied
                                                               : QImage::Format_RGB32);
    const quint32 pixmap = xcb_generate_id(m_connection);
    // Has the window's depth, as copying between the two and sharing one graphics context require.
    xcb_create_pixmap(m_connection, m_depth, pixmap, m_window, picture.width(), picture.height());
    // One request each for at most this many rows, under the server's request limit.
    const int rowBytes = int(picture.bytesPerLine());
    // The limit counts four-byte units, and 64 bytes are held back for the request's header. With
    // a limit of 65535 and a picture 100 pixels wide, (262140 - 64) / 400 gives 655 rows. At least
    // one row is sent each time, so the loop always advances.
    const int rowsPerRequest = qMax(1, int((xcb_get_maximum_request_length(m_connection) * 4 - 64) / rowBytes));
    for (int row = 0; row < picture.height(); row += rowsPerRequest) {
        const int rows = qMin(rowsPerRequest, picture.height() - row);
        xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, m_gc, picture.width(), rows, 0, row, 0,
                      m_depth, rows * rowBytes, picture.constScanLine(row));
    }
    // The insert below overwrites the old id, after which that pixmap could no longer be freed.
    if (const auto old = m_pixmaps.constFind(key); old != m_pixmaps.constEnd())
        xcb_free_pixmap(m_connection, old->pixmap);
    m_pixmaps.insert(key, Picture{pixmap, quint16(picture.width()), quint16(picture.height())});
}

void X11Pictures::clear()
{
    // The ids are known only from this table, so the pixmaps are freed before it is emptied.
    for (const Picture &picture : std::as_const(m_pixmaps))
        xcb_free_pixmap(m_connection, picture.pixmap);
    m_pixmaps.clear();
}

void X11Pictures::flush()
{
    xcb_flush(m_connection);
}
