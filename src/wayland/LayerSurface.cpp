/*
 * Shows pictures on a wlr layer-shell surface over a Wayland connection of its own, and turns
 * pointer and key input on that surface into Qt signals. open() connects and binds the globals; a
 * socket notifier then feeds the compositor's events to the static listeners from Qt's event loop.
 * showPicture() creates the surface when there is none, and a picture of a new size waits in
 * pending until configure() attaches it. hide() drops the surface but keeps the connection, while
 * lost() drops both. The listeners and the public methods share one Wayland object, whose null
 * handles tell what is not there.
 */
#include "LayerSurface.h"

#include "wlr-layer-shell-unstable-v1-client-protocol.h"

#include <QSocketNotifier>

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace {

// The C destroy function is a template argument, so the deleter holds no data and a reset() runs
// the function that belongs to the handle's type.
template<typename T, void (*Destroy)(T *)>
struct WaylandDeleter
{
    void operator()(T *handle) const
    {
        if (handle)
            Destroy(handle);
    }
};
template<typename T, void (*Destroy)(T *)>
using WaylandHandle = std::unique_ptr<T, WaylandDeleter<T, Destroy>>;

void destroyLayerShell(zwlr_layer_shell_v1 *shell)
{
    // Its destroy request came with version 3.
    if (zwlr_layer_shell_v1_get_version(shell) >= 3)
        zwlr_layer_shell_v1_destroy(shell);
    else
        wl_proxy_destroy(reinterpret_cast<wl_proxy *>(shell));
}

// A release request lets the compositor free its side too. A pointer from an older seat does not
// know the request, so only the local proxy is destroyed.
void releasePointer(wl_pointer *pointer)
{
    if (wl_pointer_get_version(pointer) >= WL_POINTER_RELEASE_SINCE_VERSION)
        wl_pointer_release(pointer);
    else
        wl_pointer_destroy(pointer);
}

void releaseKeyboard(wl_keyboard *keyboard)
{
    if (wl_keyboard_get_version(keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
        wl_keyboard_release(keyboard);
    else
        wl_keyboard_destroy(keyboard);
}

// Beyond any screen: a compositor's configure is not trusted further.
constexpr quint32 largestSide = 16384;
// Keymaps are tens of kilobytes; a larger one is refused rather than mapped.
constexpr quint32 largestKeymap = 1 << 20;

// Zero means a key that is not passed on; key() relies on it to stay quiet.
int qtKey(xkb_keysym_t symbol)
{
    switch (symbol) {
    case XKB_KEY_space:
        return Qt::Key_Space;
    case XKB_KEY_Return:
        return Qt::Key_Return;
    case XKB_KEY_KP_Enter:
        return Qt::Key_Enter;
    case XKB_KEY_Tab:
        return Qt::Key_Tab;
    // Shift with Tab commonly yields this symbol instead of Tab, so it needs a case of its own.
    case XKB_KEY_ISO_Left_Tab:
        return Qt::Key_Backtab;
    case XKB_KEY_Escape:
        return Qt::Key_Escape;
    default:
        return 0;
    }
}

// NoButton makes button() drop the event, so side buttons are not reported.
Qt::MouseButton qtButton(quint32 button)
{
    switch (button) {
    case BTN_LEFT:
        return Qt::LeftButton;
    case BTN_RIGHT:
        return Qt::RightButton;
    case BTN_MIDDLE:
        return Qt::MiddleButton;
    default:
        return Qt::NoButton;
    }
}

} // namespace

// The static functions are C listeners that get this object back as their data pointer, so it must
// stay at one address and outlive the proxies they are added to.
struct LayerSurface::Wayland
{
    explicit Wayland(LayerSurface *owner) : q(owner) {}

    LayerSurface *q;
    // Declared before the other handles, so that it is destroyed after them: a proxy must not
    // outlive its connection.
    WaylandHandle<wl_display, wl_display_disconnect> display;
    WaylandHandle<wl_registry, wl_registry_destroy> registry;
    WaylandHandle<wl_compositor, wl_compositor_destroy> compositor;
    WaylandHandle<wl_shm, wl_shm_destroy> shm;
    WaylandHandle<wl_seat, wl_seat_destroy> seat;
    WaylandHandle<wl_pointer, releasePointer> pointer;
    WaylandHandle<wl_keyboard, releaseKeyboard> keyboard;
    // Made once with the object and not reset by disconnect(), so it serves later connections too.
    // If it is null, keymapGiven() refuses every keymap and no keys are reported.
    WaylandHandle<xkb_context, xkb_context_unref> keys{xkb_context_new(XKB_CONTEXT_NO_FLAGS)};
    WaylandHandle<xkb_keymap, xkb_keymap_unref> keymap;
    WaylandHandle<xkb_state, xkb_state_unref> keyState;
    WaylandHandle<zwlr_layer_shell_v1, destroyLayerShell> shell;
    WaylandHandle<wl_surface, wl_surface_destroy> surface;
    WaylandHandle<zwlr_layer_surface_v1, zwlr_layer_surface_v1_destroy> layerSurface;
    // Buffers handed to the compositor and not yet given back. One leaves the set in released()
    // or, with the surface, in closeSurface(), so it is destroyed once.
    std::set<wl_buffer *> buffers;
    QSocketNotifier *notifier = nullptr;

    // The placement is only stored here; showPicture() reads it when it creates a surface.
    Layer layer = Layer::Top;
    Qt::Edges edges;
    QMargins margins;
    bool holdsKeyboard = false;
    bool keyboardInside = false;
    // The size last asked of the compositor, which may not have been confirmed yet; configured
    // tells whether it has.
    QSize requested;
    bool configured = false;
    // The picture waiting for configure(). A newer one replaces it, so only the latest is drawn.
    QImage pending;
    bool pointerInside = false;
    // In whole surface coordinates. Kept because button events carry no position of their own.
    QPoint pointerAt;

    // Also clears the input flags, since no leave event will be handled for a surface that is
    // gone. The connection and the placement stay, so showPicture() can start again.
    void closeSurface()
    {
        // The role object has to go before its wl_surface; the protocol treats the other order as
        // an error.
        layerSurface.reset();
        surface.reset();
        for (wl_buffer *buffer : buffers)
            wl_buffer_destroy(buffer);
        buffers.clear();
        configured = false;
        pointerInside = false;
        keyboardInside = false;
        pending = QImage();
    }

    // Runs from the users of the connection down to the connection itself: the notifier goes
    // before the descriptor it watches is closed, and the proxies before the display. Handles that
    // are already null are skipped, so it also cleans up a half-finished open().
    void disconnect()
    {
        closeSurface();
        delete notifier;
        notifier = nullptr;
        pointer.reset();
        keyboard.reset();
        keyState.reset();
        keymap.reset();
        seat.reset();
        shell.reset();
        shm.reset();
        compositor.reset();
        registry.reset();
        display.reset();
    }

    // EAGAIN means the socket is full; the rest stays in libwayland's buffer for a later flush.
    // Another error ends in lost(), so the handles may be null when this returns.
    void flush()
    {
        if (display && wl_display_flush(display.get()) < 0 && errno != EAGAIN)
            lost();
    }

    // Unlike a surface closed by the compositor, this leaves isOpen() false by the time closed()
    // is emitted, and open() must be called before another picture can be shown.
    void lost()
    {
        disconnect();
        emit q->closed();
    }

    // Copies the picture into fresh shared memory and commits it as the surface's content. On
    // false nothing was attached and the surface keeps what it showed. Callers make sure that the
    // surface exists and is configured.
    bool attach(const QImage &picture)
    {
        // The shared memory format expects colours premultiplied by alpha, four bytes a pixel: a
        // 300x100 picture has a stride of 1200 and takes 120000 bytes.
        const QImage argb = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const int stride = argb.width() * 4;
        const size_t size = size_t(stride) * argb.height();
        const int fd = memfd_create("quillbell-layer", MFD_CLOEXEC);
        if (fd < 0)
            return false;
        void *data = ftruncate(fd, off_t(size)) == 0
                         ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                         : MAP_FAILED;
        if (data == MAP_FAILED) {
            close(fd);
            return false;
        }
        // Row by row, because a QImage may pad its lines to a length other than stride.
        for (int y = 0; y < argb.height(); ++y)
            std::memcpy(static_cast<char *>(data) + size_t(y) * stride, argb.constScanLine(y), size_t(stride));
        munmap(data, size);
        wl_shm_pool *pool = wl_shm_create_pool(shm.get(), fd, int(size));
        wl_buffer *buffer = wl_shm_pool_create_buffer(pool, 0, argb.width(), argb.height(), stride,
                                                      WL_SHM_FORMAT_ARGB8888);
        // The buffer keeps the pool's memory alive, and libwayland has duplicated the descriptor
        // for sending, so both can be let go here.
        wl_shm_pool_destroy(pool);
        close(fd);
        buffers.insert(buffer);
        wl_buffer_add_listener(buffer, &bufferListener, this);
        wl_surface_attach(surface.get(), buffer, 0, 0);
        wl_surface_damage(surface.get(), 0, 0, argb.width(), argb.height());
        wl_surface_commit(surface.get());
        return true;
    }

    static void global(void *data, wl_registry *registry, quint32 name, const char *interface, quint32 version)
    {
        // Binds the first global of each wanted kind. The version is the lower of what the
        // compositor offers and what is given here: an offer of 6 with a highest of 4 binds 4.
        // Raising a highest version can bring new events, whose listener entries must then be
        // filled in, as libwayland aborts on a null one.
        auto *self = static_cast<Wayland *>(data);
        const auto bind = [&](const wl_interface *wanted, quint32 highest) {
            return wl_registry_bind(registry, name, wanted, std::min(version, highest));
        };
        if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !self->compositor)
            self->compositor.reset(static_cast<wl_compositor *>(bind(&wl_compositor_interface, 4)));
        else if (std::strcmp(interface, wl_shm_interface.name) == 0 && !self->shm)
            self->shm.reset(static_cast<wl_shm *>(bind(&wl_shm_interface, 1)));
        else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 && !self->shell)
            self->shell.reset(static_cast<zwlr_layer_shell_v1 *>(bind(&zwlr_layer_shell_v1_interface, 4)));
        else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat) {
            self->seat.reset(static_cast<wl_seat *>(bind(&wl_seat_interface, 5)));
            // The capabilities are sent only after this bind has reached the compositor, which is
            // why open() needs its second roundtrip.
            wl_seat_add_listener(self->seat.get(), &seatListener, self);
        }
    }
    static void globalRemove(void *, wl_registry *, quint32) {}
    static constexpr wl_registry_listener registryListener = {global, globalRemove};

    // Comes again when devices are added or removed, so it handles both directions and leaves a
    // pointer or keyboard that is already held alone.
    static void capabilities(void *data, wl_seat *, quint32 capabilities)
    {
        auto *self = static_cast<Wayland *>(data);
        const bool hasPointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
        if (hasPointer && !self->pointer) {
            self->pointer.reset(wl_seat_get_pointer(self->seat.get()));
            wl_pointer_add_listener(self->pointer.get(), &pointerListener, self);
        } else if (!hasPointer && self->pointer) {
            self->pointer.reset();
            self->pointerInside = false;
        }
        const bool hasKeyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
        if (hasKeyboard && !self->keyboard) {
            self->keyboard.reset(wl_seat_get_keyboard(self->seat.get()));
            wl_keyboard_add_listener(self->keyboard.get(), &keyboardListener, self);
        } else if (!hasKeyboard && self->keyboard) {
            self->keyboard.reset();
            self->keyboardInside = false;
        }
    }
    static void seatName(void *, wl_seat *, const char *) {}
    static constexpr wl_seat_listener seatListener = {capabilities, seatName};

    static QPoint at(wl_fixed_t x, wl_fixed_t y) { return {wl_fixed_to_int(x), wl_fixed_to_int(y)}; }
    static void enter(void *data, wl_pointer *, quint32, wl_surface *surface, wl_fixed_t x, wl_fixed_t y)
    {
        auto *self = static_cast<Wayland *>(data);
        // The surface arrives as null if it was destroyed while the event was under way; without
        // the first test it would match an empty handle.
        self->pointerInside = surface && surface == self->surface.get();
        if (self->pointerInside) {
            self->pointerAt = at(x, y);
            emit self->q->pointerMoved(self->pointerAt);
        }
    }
    static void leave(void *data, wl_pointer *, quint32, wl_surface *surface)
    {
        auto *self = static_cast<Wayland *>(data);
        if (self->pointerInside && surface == self->surface.get()) {
            self->pointerInside = false;
            emit self->q->pointerLeft();
        }
    }
    static void motion(void *data, wl_pointer *, quint32, wl_fixed_t x, wl_fixed_t y)
    {
        auto *self = static_cast<Wayland *>(data);
        if (self->pointerInside) {
            self->pointerAt = at(x, y);
            emit self->q->pointerMoved(self->pointerAt);
        }
    }
    static void button(void *data, wl_pointer *, quint32, quint32, quint32 button, quint32 state)
    {
        auto *self = static_cast<Wayland *>(data);
        const Qt::MouseButton pressed = qtButton(button);
        if (!self->pointerInside || pressed == Qt::NoButton)
            return;
        if (state == WL_POINTER_BUTTON_STATE_PRESSED)
            emit self->q->pointerPressed(self->pointerAt, pressed);
        else
            emit self->q->pointerReleased(self->pointerAt, pressed);
    }
    // Scrolling is not used, but the listener still needs a function for these events.
    static void axis(void *, wl_pointer *, quint32, quint32, wl_fixed_t) {}
    static void frame(void *, wl_pointer *) {}
    static void axisSource(void *, wl_pointer *, quint32) {}
    static void axisStop(void *, wl_pointer *, quint32, quint32) {}
    static void axisDiscrete(void *, wl_pointer *, quint32, qint32) {}
    static void axisValue120(void *, wl_pointer *, quint32, qint32) {}
    static constexpr wl_pointer_listener pointerListener = {enter, leave, motion, button, axis, frame,
                                                            axisSource, axisStop, axisDiscrete, axisValue120};

    // The descriptor is ours to close on every path. A refused or unmappable keymap leaves the
    // earlier one in use; one that maps but does not compile clears both keymap and keyState, and
    // key() then reports nothing.
    static void keymapGiven(void *data, wl_keyboard *, quint32 format, int fd, quint32 size)
    {
        auto *self = static_cast<Wayland *>(data);
        void *text = MAP_FAILED;
        struct stat file = {};
        // Reading past the end of a shorter file would kill the program.
        if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0 && size <= largestKeymap && self->keys
            && fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_size >= off_t(size))
            text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        close(fd);
        if (text == MAP_FAILED)
            return;
        // strnlen() ends the text at its terminating zero, or at size if there is none, so the
        // read stays inside the mapping.
        const char *chars = static_cast<const char *>(text);
        self->keymap.reset(xkb_keymap_new_from_buffer(self->keys.get(), chars, strnlen(chars, size),
                                                      XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
        munmap(text, size);
        self->keyState.reset(self->keymap ? xkb_state_new(self->keymap.get()) : nullptr);
    }
    // Keys already held down come in the array, which is ignored: such a key gives no press,
    // though its release may follow.
    static void keyboardEnter(void *data, wl_keyboard *, quint32, wl_surface *surface, wl_array *)
    {
        auto *self = static_cast<Wayland *>(data);
        self->keyboardInside = surface && surface == self->surface.get();
    }
    static void keyboardLeave(void *data, wl_keyboard *, quint32, wl_surface *)
    {
        static_cast<Wayland *>(data)->keyboardInside = false;
    }
    // The symbol depends on the modifiers and layout last set by modifiers(). The space bar, for
    // example, is 57 here and 65 for xkb.
    static void key(void *data, wl_keyboard *, quint32, quint32, quint32 key, quint32 state)
    {
        auto *self = static_cast<Wayland *>(data);
        if (!self->keyboardInside || !self->keyState)
            return;
        // Wayland's key codes are the kernel's; xkb's are 8 more.
        if (const int named = qtKey(xkb_state_key_get_one_sym(self->keyState.get(), key + 8)))
            emit self->q->keyChanged(named, state == WL_KEYBOARD_KEY_STATE_PRESSED);
    }
    // Wayland sends one effective layout; it is passed as the locked one, with the depressed and
    // latched layouts left at 0.
    static void modifiers(void *data, wl_keyboard *, quint32, quint32 depressed, quint32 latched, quint32 locked,
                          quint32 group)
    {
        auto *self = static_cast<Wayland *>(data);
        if (self->keyState)
            xkb_state_update_mask(self->keyState.get(), depressed, latched, locked, 0, 0, group);
    }
    // Repeating is left to the client in Wayland, and none is done here: a held key gives one
    // press and one release.
    static void repeatInfo(void *, wl_keyboard *, qint32, qint32) {}
    static constexpr wl_keyboard_listener keyboardListener = {keymapGiven, keyboardEnter, keyboardLeave,
                                                              key, modifiers, repeatInfo};

    // The compositor no longer reads the memory. Buffers are not reused, as attach() makes a new
    // one for each picture.
    static void released(void *data, wl_buffer *buffer)
    {
        auto *self = static_cast<Wayland *>(data);
        self->buffers.erase(buffer);
        wl_buffer_destroy(buffer);
    }
    static constexpr wl_buffer_listener bufferListener = {released};

    static void configure(void *data, zwlr_layer_surface_v1 *layerSurface, quint32 serial, quint32 width,
                          quint32 height)
    {
        auto *self = static_cast<Wayland *>(data);
        // The acknowledgement has to precede the commit that attach() makes for this configure.
        zwlr_layer_surface_v1_ack_configure(layerSurface, serial);
        if (width > largestSide || height > largestSide) {
            self->closeSurface();
            emit self->q->closed();
            return;
        }
        // From here on showPicture() attaches pictures of the same size at once. A width or height
        // of 0 leaves the choice to the client; other sizes are only checked against the limit,
        // and the picture keeps its own.
        self->configured = true;
        if (!self->pending.isNull()) {
            self->attach(self->pending);
            self->pending = QImage();
        }
        self->flush();
    }
    // Only the surface is gone: the connection stays open, and the next showPicture() creates a
    // new surface.
    static void closedByCompositor(void *data, zwlr_layer_surface_v1 *)
    {
        auto *self = static_cast<Wayland *>(data);
        self->closeSurface();
        self->flush();
        emit self->q->closed();
    }
    static constexpr zwlr_layer_surface_v1_listener layerSurfaceListener = {configure, closedByCompositor};
};

LayerSurface::LayerSurface(QObject *parent) : QObject(parent), d(std::make_unique<Wayland>(this)) {}

LayerSurface::~LayerSurface()
{
    // Goes through disconnect() and not lost(), so destruction emits no closed().
    d->disconnect();
}

bool LayerSurface::open()
{
    // Calling it again while connected changes nothing.
    if (d->display)
        return true;
    d->display.reset(wl_display_connect(nullptr));
    if (!d->display)
        return false;
    d->registry.reset(wl_display_get_registry(d->display.get()));
    wl_registry_add_listener(d->registry.get(), &Wayland::registryListener, d.get());
    // The globals, then the seat's capabilities.
    if (wl_display_roundtrip(d->display.get()) < 0 || wl_display_roundtrip(d->display.get()) < 0
        || !d->compositor || !d->shm || !d->shell) {
        // The compositor, shared memory and layer shell are required. A seat is not: without one,
        // pictures are shown but no input is reported.
        d->disconnect();
        return false;
    }
    d->notifier = new QSocketNotifier(wl_display_get_fd(d->display.get()), QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, [this] {
        // Dispatching reads the events and runs the listeners; the flush then sends the requests
        // they made.
        if (wl_display_dispatch(d->display.get()) < 0)
            d->lost();
        else
            d->flush();
    });
    return true;
}

bool LayerSurface::isOpen() const
{
    return bool(d->display);
}

// Does not touch a surface that already exists. A new placement shows after hide(), or after the
// surface was closed, with the next showPicture().
void LayerSurface::setPlacement(Layer layer, Qt::Edges edges, const QMargins &margins, bool holdsKeyboard)
{
    d->layer = layer;
    d->edges = edges;
    d->margins = margins;
    d->holdsKeyboard = holdsKeyboard;
}

void LayerSurface::showPicture(const QImage &picture)
{
    if (!d->display || picture.isNull())
        return;
    if (!d->surface) {
        d->surface.reset(wl_compositor_create_surface(d->compositor.get()));
        // The null output lets the compositor choose the screen. The layer is passed as a number,
        // so the values of Layer must be those of the protocol.
        d->layerSurface.reset(zwlr_layer_shell_v1_get_layer_surface(d->shell.get(), d->surface.get(), nullptr,
                                                                    quint32(d->layer), "quillbell"));
        zwlr_layer_surface_v1_add_listener(d->layerSurface.get(), &Wayland::layerSurfaceListener, d.get());
        quint32 anchor = 0;
        anchor |= d->edges & Qt::TopEdge ? ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP : 0;
        anchor |= d->edges & Qt::BottomEdge ? ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM : 0;
        anchor |= d->edges & Qt::LeftEdge ? ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT : 0;
        anchor |= d->edges & Qt::RightEdge ? ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT : 0;
        zwlr_layer_surface_v1_set_anchor(d->layerSurface.get(), anchor);
        // The protocol's order is top, right, bottom, left, unlike the QMargins constructor, which
        // begins with left.
        zwlr_layer_surface_v1_set_margin(d->layerSurface.get(), d->margins.top(), d->margins.right(),
                                         d->margins.bottom(), d->margins.left());
        zwlr_layer_surface_v1_set_keyboard_interactivity(
            d->layerSurface.get(), d->holdsKeyboard ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                                                    : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
        // The default QSize is invalid and equals no picture's size, so a new surface always asks
        // for its size below.
        d->requested = QSize();
    }
    if (picture.size() != d->requested) {
        // A new size is asked for and waits for the compositor's configure.
        d->requested = picture.size();
        // After a 300x100 picture, one of 300x120 comes through here and waits; a second of
        // 300x120 skips this and, once configured, is attached directly.
        d->configured = false;
        zwlr_layer_surface_v1_set_size(d->layerSurface.get(), quint32(picture.width()), quint32(picture.height()));
        // Commits without a new buffer: a layer surface must get its first configure before a
        // buffer may be attached.
        wl_surface_commit(d->surface.get());
    }
    if (d->configured)
        d->attach(picture);
    else
        d->pending = picture;
    d->flush();
}

void LayerSurface::hide()
{
    // Also drops a picture still waiting in pending, so a late configure cannot bring it up.
    d->closeSurface();
    d->flush();
}
