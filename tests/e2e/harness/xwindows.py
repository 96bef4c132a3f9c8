"""X11 windows as the tests see them: their place, title and properties, the
window manager's stacking, and the maps the X server reports."""

import re
import subprocess
import threading
import time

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
    """Watches top-level windows being mapped, through xev on the root
    window; each report is stamped with time.monotonic() on arrival (a few
    ms after the X server sent it). A window manager maps the frame it made
    for a client, so a client's map is its frame's."""

    _READY = "_QUILLBELL_E2E_WATCHING"

    def __init__(self, session):
        self._events = []  # (arrival, kind, window, parent or None)
        self._lock = threading.Lock()
        self._proc = session.spawn(
            ["stdbuf", "-oL", "xev", "-root", "-event", "substructure", "-event", "property"],
            name="xev", stdout=subprocess.PIPE)
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()
        # xev selects its events only once it runs: wait until it sees ours.
        def seen():
            session.run(["xprop", "-root", "-f", self._READY, "8s", "-set", self._READY, "1"])
            time.sleep(0.1)
            return any(k == "ready" for _, k, _, _ in self.events())
        wait_until(seen, 10, "xev to watch the screen")

    def _read(self):
        block, arrival = [], None
        for raw in self._proc.stdout:
            line = raw.decode(errors="replace").rstrip()
            if line and not line[0].isspace():
                block, arrival = [line], time.monotonic()
            elif line:
                block.append(line)
            elif block:
                self._parse(arrival, " ".join(block))
                block = []

    def _parse(self, arrival, text):
        kind = text.split(" ", 1)[0]
        if kind == "PropertyNotify" and self._READY in text:
            event = (arrival, "ready", None, None)
        elif kind in ("MapNotify", "UnmapNotify", "ReparentNotify") and "synthetic NO" in text:
            window = re.search(r"event 0x[0-9a-f]+, window (0x[0-9a-f]+)", text)
            parent = re.search(r"parent (0x[0-9a-f]+)", text)
            event = (arrival, kind, int(window.group(1), 16),
                     int(parent.group(1), 16) if parent else None)
        else:
            return
        with self._lock:
            self._events.append(event)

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
