"""X11 windows as the tests see them: their place, title and properties, the
window manager's stacking, and the maps the X server reports."""

import re
import threading
import time

import Xlib.display  # python3-xlib
import Xlib.error
import Xlib.X

from .core import wait_until


class Window:
    def __init__(self, session, wid):
        self.session, self.id = session, wid

    def __repr__(self):
        return f"Window(0x{self.id:x}, {self.title()!r})"

    def title(self):
        return self.session.window_title(self.id)

    def geometry(self):
        """(x, y, width, height) of the client area, in screen pixels."""
        info = self.session.x(["xwininfo", "-id", str(self.id)])
        value = {k: int(re.search(rf"{k}:\s+(-?\d+)", info).group(1))
                 for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")}
        return (value["Absolute upper-left X"], value["Absolute upper-left Y"],
                value["Width"], value["Height"])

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
        self._display = Xlib.display.Display(session.display)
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
    out = session.x(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"])
    return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", out)]


def frame_rect(session, window):
    """(x, y, width, height) of a window with its window manager's frame."""
    x, y, w, h = window.geometry()
    out = session.x(["xprop", "-id", str(window.id), "_NET_FRAME_EXTENTS"])
    found = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", out)
    left, right, top, bottom = map(int, found.groups()) if found else (0, 0, 0, 0)
    return (x - left, y - top, w + left + right, h + top + bottom)


def user_time(session, window):
    """The X server time of the last key or click in a GTK window, which it
    tells once it has handled them."""
    def told():
        holders = [window.id]
        found = re.search(r"window id # (0x[0-9a-f]+)",
                          session.x(["xprop", "-id", str(window.id), "_NET_WM_USER_TIME_WINDOW"]))
        if found:
            holders.append(int(found.group(1), 16))
        times = [int(t) for holder in holders
                 for t in re.findall(r"= (\d+)", session.x(["xprop", "-id", str(holder), "_NET_WM_USER_TIME"]))]
        return max(times, default=None)
    return wait_until(told, 5, f"the window 0x{window.id:x} to tell its user time")
