/*
 * Talks to the X11 window manager over Qt's own xcb connection. request() and activate() both
 * resolve their atoms and the window's root through x11Target(), then send client messages to that
 * root and flush; a target without a connection ends them with false. managerName() goes the other
 * way and reads the manager's name from properties, which mustBypass() compares with the one
 * manager it knows.
 */
#include "X11Front.h"

#include "ActivationToken.h"

#include <QGuiApplication>
#include <QString>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// xcb hands out replies from malloc, so they are released with free; a null reply means the
// request failed.
template<typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

// The source field tells the manager who asks: 1 is an application, 2 a pager or another tool
// acting for the user.
constexpr uint32_t sourceApplication = 1;
constexpr uint32_t sourcePager = 2;
constexpr uint32_t addState = 1;

// The event goes to the root with the substructure masks, which is where a window manager listens;
// the window it is about travels inside. Format 32 makes the data five 32-bit values.
void sendToRoot(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                const std::array<uint32_t, 5> &data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::copy(data.begin(), data.end(), event.data.data32);
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}

// A startup notification message: its text with the closing NUL, in pieces
// of twenty bytes, the first typed `begin`, the rest `more`.
void sendStartupMessage(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window, xcb_atom_t begin,
                        xcb_atom_t more, const QByteArray &text)
{
    constexpr qsizetype piece = 20;
    // The appended NUL is counted and marks the end for the reader. For an id of 10 bytes,
    // activate()'s text has 23 bytes, 24 with the NUL: one piece of 20, then one of 4, whose
    // unused bytes stay zero from event{}.
    const QByteArray whole = text + '\0';
    for (qsizetype at = 0; at < whole.size(); at += piece) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = window;
        event.type = at == 0 ? begin : more;
        const QByteArray part = whole.mid(at, piece);
        std::copy(part.begin(), part.end(), event.data.data8);
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char *>(&event));
    }
}

}

namespace {

struct Target {
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_window_t window = XCB_WINDOW_NONE;
};

// The connection and root of a window shown through X11; the atoms named
// are interned into `atoms`. An empty Target off X11 or on any failure.
template<size_t N>
Target x11Target(QWindow *window, const char *const (&names)[N], xcb_atom_t (&atoms)[N])
{
    // Other platforms (offscreen among them) may offer the X11 interface
    // without a connection behind it.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window || QGuiApplication::platformName() != u"xcb")
        return {};
    xcb_connection_t *connection = x11->connection();
    if (!connection)
        return {};
    const auto id = static_cast<xcb_window_t>(window->winId());

    // The requests all go out before the first reply is awaited, which saves a round trip to the
    // server per atom.
    xcb_intern_atom_cookie_t cookies[N];
    for (size_t i = 0; i < N; ++i)
        cookies[i] = xcb_intern_atom(connection, 0, uint16_t(std::strlen(names[i])), names[i]);
    const xcb_query_tree_cookie_t treeCookie = xcb_query_tree(connection, id);
    bool complete = true;
    // The loop goes on after a failed atom so that each reply is fetched; one left unfetched would
    // stay stored in the connection.
    for (size_t i = 0; i < N; ++i) {
        const ReplyPointer<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[i], nullptr),
                                                          &std::free);
        atoms[i] = reply ? reply->atom : XCB_ATOM_NONE;
        complete = complete && atoms[i] != XCB_ATOM_NONE;
    }
    // The tree is wanted only for its root, that of the screen the window is on.
    const ReplyPointer<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, treeCookie, nullptr), &std::free);
    if (!tree || !complete)
        return {};
    return {connection, tree->root, id};
}

}

bool X11Front::request(QWindow *window)
{
    const char *const names[] = {"_NET_ACTIVE_WINDOW", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE",
                                 "_NET_WM_STATE_DEMANDS_ATTENTION"};
    xcb_atom_t atoms[std::size(names)];
    const Target target = x11Target(window, names, atoms);
    if (!target.connection)
        return false;

    // The bindings follow the order of names, so the two must change together.
    const auto [activeWindow, state, above, demandsAttention] = atoms;
    // Urgent and above first, so that if the focus is refused the window
    // still asks for attention.
    sendToRoot(target.connection, target.root, target.window, state,
               {addState, above, demandsAttention, sourceApplication, 0});
    sendToRoot(target.connection, target.root, target.window, activeWindow, {sourcePager, XCB_CURRENT_TIME, 0, 0, 0});
    // xcb buffers requests, so without the flush they might sit unsent. True means sent, not that
    // the manager obeyed.
    xcb_flush(target.connection);
    return true;
}

bool X11Front::activate(QWindow *window, const QByteArray &startupId)
{
    const char *const names[] = {"_NET_ACTIVE_WINDOW", "_NET_STARTUP_ID", "UTF8_STRING", "_NET_STARTUP_INFO_BEGIN",
                                 "_NET_STARTUP_INFO"};
    xcb_atom_t atoms[std::size(names)];
    const Target target = x11Target(window, names, atoms);
    if (!target.connection)
        return false;
    const auto [activeWindow, startupIdProperty, utf8, infoBegin, info] = atoms;

    const QByteArray id = ActivationToken::accepted(startupId);
    // Without an acceptable id both the property and the message are left out; the activation
    // below is still sent.
    if (!id.isEmpty()) {
        xcb_change_property(target.connection, XCB_PROP_MODE_REPLACE, target.window, startupIdProperty, utf8, 8,
                            uint32_t(id.size()), id.constData());
        sendStartupMessage(target.connection, target.root, target.window, infoBegin, info,
                           "remove: ID=\"" + id + '"');
    }
    // Without a launch time, the server's present time: every window manager
    // takes that as now.
    const uint32_t time = ActivationToken::startupTime(id);
    sendToRoot(target.connection, target.root, target.window, activeWindow, {sourcePager, time, 0, 0, 0});
    xcb_flush(target.connection);
    return true;
}

// Follows two properties: the root names the manager's check window, and that window carries the
// name.
QString X11Front::managerName()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || QGuiApplication::platformName() != u"xcb" || !x11->connection())
        return {};
    xcb_connection_t *connection = x11->connection();
    const char *const names[] = {"_NET_SUPPORTING_WM_CHECK", "_NET_WM_NAME", "UTF8_STRING"};
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    for (size_t i = 0; i < std::size(names); ++i)
        cookies[i] = xcb_intern_atom(connection, 0, uint16_t(std::strlen(names[i])), names[i]);
    xcb_atom_t atoms[std::size(names)];
    for (size_t i = 0; i < std::size(names); ++i) {
        const ReplyPointer<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[i], nullptr),
                                                          &std::free);
        atoms[i] = reply ? reply->atom : XCB_ATOM_NONE;
    }
    const auto [supportingCheck, name, utf8] = atoms;

    // The length is in units of four bytes: 256 of them cut a longer name at 1024 bytes.
    const auto windowProperty = [connection](xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
        return ReplyPointer<xcb_get_property_reply_t>(
                xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 256),
                                       nullptr),
                &std::free);
    };
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto check = windowProperty(root, supportingCheck, XCB_ATOM_WINDOW);
    // A property that is absent or of another type comes without data, so the length is checked
    // before four bytes are read as a window id.
    if (!check || check->format != 32 || xcb_get_property_value_length(check.get()) < 4)
        return {};
    const xcb_window_t manager = *static_cast<const xcb_window_t *>(xcb_get_property_value(check.get()));
    // If the check window is gone, this request fails and the name comes back empty.
    const auto text = windowProperty(manager, name, utf8);
    if (!text || text->format != 8)
        return {};
    // The value has no closing NUL, so its length is passed along.
    return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(text.get())),
                             xcb_get_property_value_length(text.get()));
}

// Matches the whole name, case included; an empty one, as managerName() gives off X11, means no
// bypass.
bool X11Front::mustBypass(const QString &managerName)
{
    return managerName == u"wlroots wm";
}
