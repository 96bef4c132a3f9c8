"""X11 windows as the tests see them: their place, title and properties, the
window manager's stacking, and the maps the X server reports, all asked of
the X server through python3-xlib."""

import contextlib
import os
import re
import threading
import time

import Xlib.display  # python3-xlib
import Xlib.error
import Xlib.X
import Xlib.Xatom

from .core import E2EError, wait_until


def open_display(session):
    """A connection to the session's X server, authorised as the session's
    programs are: python3-xlib takes the cookie from XAUTHORITY (or
    HOME/.Xauthority) in this process's environment when it connects."""
    env = session.env()
    saved = {key: os.environ.get(key) for key in ("XAUTHORITY", "HOME")}
    try:
        for key in saved:
            if key in env:
                os.environ[key] = env[key]
            else:
                os.environ.pop(key, None)
        return Xlib.display.Display(session.display)
    finally:
        for key, value in saved.items():
            if value is None:
                os.environ.pop(key, None)
            else:
                os.environ[key] = value


class XServer:
    """The session's X server as the tests ask it: the window tree, the
    properties windows and the window manager set, the focus. A window that
    goes away while it is asked about reads as one without the property."""

    def __init__(self, session):
        self._display = open_display(session)
        self._root = self._display.screen().root

    def close(self):
        with contextlib.suppress(Exception):
            self._display.close()

    def _window(self, wid):
        return self._display.create_resource_object("window", wid)

    def _atom(self, name):
        return self._display.intern_atom(name)

    def property(self, wid, name):
        """The values of a window's property (the root's when wid is None):
        a list of ints for numbers, windows and atoms, bytes for text; None
        when the window has no such property."""
        window = self._root if wid is None else self._window(wid)
        try:
            found = window.get_full_property(self._atom(name), Xlib.X.AnyPropertyType)
        except Xlib.error.XError:
            return None
        if found is None:
            return None
        return bytes(found.value) if found.format == 8 else list(found.value)

    def text(self, wid, name):
        value = self.property(wid, name)
        return None if value is None else value.decode("utf-8", errors="replace").rstrip("\0")

    def atom_names(self, wid, name):
        return [self._display.get_atom_name(atom) for atom in self.property(wid, name) or []]

    def pid(self, wid):
        """The process a window says it is of (_NET_WM_PID), or 0."""
        return (self.property(wid, "_NET_WM_PID") or [0])[0]

    def window_name(self, wid):
        """The title a window manager shows: _NET_WM_NAME."""
        return self.text(wid, "_NET_WM_NAME")

    def children(self, wid):
        try:
            return [child.id for child in self._window(wid).query_tree().children]
        except Xlib.error.XError:
            return []

    def parents(self):
        """Each window's parent, over the whole tree."""
        parents, todo = {}, [self._root.id]
        while todo:
            wid = todo.pop()
            for child in self.children(wid):
                parents[child] = wid
                todo.append(child)
        return parents

    def _viewable(self, wid):
        try:
            return self._window(wid).get_attributes().map_state == Xlib.X.IsViewable
        except Xlib.error.XError:
            return False

    def search(self, pid=None, name=None):
        """Viewable windows, the root among them, in the order xdotool's
        search lists them: each window's children, then theirs in turn; of
        one process (_NET_WM_PID), or whose WM_NAME (a window without one
        counts as "") matches the regular expression `name`, ignoring case."""
        pattern = re.compile(name or "", re.IGNORECASE)

        def matches(wid):
            if not self._viewable(wid):
                return False
            if pid is not None:
                return self.pid(wid) == pid
            return bool(pattern.search((self.text(wid, "WM_NAME") or "")))

        found = [self._root.id] if matches(self._root.id) else []

        def walk(wid):
            children = self.children(wid)
            found.extend(child for child in children if matches(child))
            for child in children:
                walk(child)
        walk(self._root.id)
        return found

    def geometry(self, wid):
        """(x, y, width, height) of the inside of a window's border, in
        screen pixels."""
        window = self._window(wid)
        try:
            size = window.get_geometry()
            place = self._root.translate_coords(window, -size.border_width, -size.border_width)
        except Xlib.error.XError as error:
            raise E2EError(f"no window 0x{wid:x}: {error}") from None
        return (place.x, place.y, size.width, size.height)

    def focus(self):
        """The id of the window the keyboard focus is in, or None."""
        try:
            focus = self._display.get_input_focus().focus
        except Xlib.error.XError:
            return None
        return getattr(focus, "id", focus)

    def screen_size(self):
        screen = self._display.screen()
        return (screen.width_in_pixels, screen.height_in_pixels)


class Window:
    def __init__(self, session, wid):
        self.session, self.id = session, wid

    def __repr__(self):
        return f"Window(0x{self.id:x}, {self.title()!r})"

    def title(self):
        return self.session.window_title(self.id)

    def geometry(self):
        """(x, y, width, height) of the client area, in screen pixels."""
        return self.session.xserver.geometry(self.id)

    def wm_state(self):
        """The names of the states the window manager gives the window
        (_NET_WM_STATE): _NET_WM_STATE_ABOVE, ..."""
        return self.session.xserver.atom_names(self.id, "_NET_WM_STATE")

    def frame_extents(self):
        """(left, right, top, bottom) of the window manager's frame, or None
        when it tells none."""
        extents = self.session.xserver.property(self.id, "_NET_FRAME_EXTENTS")
        return tuple(extents) if extents is not None else None

    def startup_id(self):
        return self.session.xserver.text(self.id, "_NET_STARTUP_ID")

    def is_visible(self):
        return self.id in self.session.windows()

    def screenshot(self, path=None, frame=False):
        """A Pillow RGB image of the window (client area, or with the
        manager's frame when frame=True); also written to path (any format
        `import` knows)."""
        return self.session.screenshot(path, window=self, frame=frame)

    def click(self, x, y, button=1):
        """Clicks at (x, y) relative to the client area."""
        gx, gy, _, _ = self.geometry()
        self.session.click_at(gx + x, gy + y, button)

    def activate(self):
        self.session.x(["xdotool", "windowactivate", "--sync", str(self.id)])


class WindowMaps:
    """Watches top-level windows being mapped, through the X server's events
    on the root window (python3-xlib); each is stamped with time.monotonic()
    on arrival. A window manager maps the frame it made for a client, so a
    client's map is its frame's."""

    def __init__(self, session):
        self._events = []  # (arrival, kind, window, parent or None)
        self._lock = threading.Lock()
        self._display = open_display(session)
        self._display.screen().root.change_attributes(event_mask=Xlib.X.SubstructureNotifyMask)
        # Once the server has answered, the selection holds: no map is missed after this.
        self._display.sync()
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    _KINDS = {Xlib.X.MapNotify: "MapNotify", Xlib.X.UnmapNotify: "UnmapNotify",
              Xlib.X.ReparentNotify: "ReparentNotify"}

    def _read(self):
        while True:
            try:
                event = self._display.next_event()
            except Xlib.error.ConnectionClosedError:  # the session's X server ended
                return
            arrival = time.monotonic()
            kind = self._KINDS.get(event.type)
            if kind is None or event.send_event:
                continue
            parent = event.parent.id if kind == "ReparentNotify" else None
            with self._lock:
                self._events.append((arrival, kind, event.window.id, parent))

    def events(self):
        with self._lock:
            return list(self._events)

    def mapped(self, window, after=0.0):
        """Monotonic times at which `window` (a Window or an id) was mapped
        after `after`, by itself or in the frame it was last put in."""
        wid = getattr(window, "id", window)
        holder, times = wid, []
        for arrival, kind, subject, parent in self.events():
            if kind == "ReparentNotify" and subject == wid:
                holder = parent
            elif kind == "MapNotify" and subject == holder and arrival >= after:
                times.append(arrival)
        return times


def stacking(session):
    """Managed windows, bottom to top, as the window manager stacks them."""
    return session.xserver.property(None, "_NET_CLIENT_LIST_STACKING") or []


def active_window(session):
    """The window the window manager calls active (_NET_ACTIVE_WINDOW), or None."""
    return (session.xserver.property(None, "_NET_ACTIVE_WINDOW") or [None])[0]


def frame_rect(session, window):
    """(x, y, width, height) of a window with its window manager's frame."""
    x, y, w, h = window.geometry()
    left, right, top, bottom = window.frame_extents() or (0, 0, 0, 0)
    return (x - left, y - top, w + left + right, h + top + bottom)


def user_time(session, window):
    """The X server time of the last key or click in a GTK window, which it
    tells once it has handled them."""
    def told():
        holders = [window.id] + (session.xserver.property(window.id, "_NET_WM_USER_TIME_WINDOW") or [])
        times = [t for holder in holders for t in session.xserver.property(holder, "_NET_WM_USER_TIME") or []]
        return max(times, default=None)
    return wait_until(told, 5, f"the window 0x{window.id:x} to tell its user time")
