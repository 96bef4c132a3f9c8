"""Runs the real Quillbell on a private X server, optionally with a window
manager and a sound server whose output is recorded, and drives it the way a
person would: finds windows by title and controls through the accessibility
bus, presses and types, clicks where the pointer matters, looks at the
screen and listens. Everything started here is stopped when the session
ends, whatever happened; the children also die with this process if it is
killed.

    with Session(program, sound=True) as s:
        app = s.start_program()
        s.a11y.choose_menu(app.pid, "Установка", "Будильник")
        options = s.wait_window("Опции будильника", pid=app.pid)
        slot = s.a11y.find(app.pid, "panel", " Будильник 1 ")
        slot.find("check box", "Активизирован").press()
        ...
        s.a11y.find(app.pid, "push button", "Да...").press()
        rang_at = s.sound.wait_for_sound(timeout=90)
        s.sound.wait_for_silence()

Controls are found by role and name and pressed through their actions, the
same way on X11 and on Wayland; screenshots are Pillow images. Session(
program, window_manager="mutter") runs another window manager (see
WINDOW_MANAGERS).
"""

import array
import collections
import contextlib
import ctypes
import io
import math
import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import wave

from PIL import Image as PillowImage  # python3-pil
from PIL import ImageChops, ImageStat

DEFAULT_LOCALE = "ru_RU.UTF-8"
# The null sink a sound session plays into and records.
SINK = "quillbell_e2e"
# What a sound session can run: PulseAudio alone, or PipeWire with
# wireplumber and pipewire-pulse as Debian's GNOME desktop runs them.
SOUND_SERVERS = ("pulseaudio", "pipewire")


class E2EError(AssertionError):
    pass


# Looked up once: the forked child must only call it, not load anything.
_prctl = ctypes.CDLL(None, use_errno=True).prctl
PR_SET_PDEATHSIG = 1


def _die_with_parent():
    # A killed test leaves no X or sound server behind.
    _prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def _raise_on_termination():
    def stop(signum, _frame):
        raise SystemExit(128 + signum)
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, stop)


def wait_until(predicate, timeout, what, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise E2EError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def load_picture(path):
    """A picture file (the PPM e2e_clockface draws, a PNG) as an RGB image."""
    with PillowImage.open(path) as picture:
        return picture.convert("RGB")


def _picture_of(blob):
    return PillowImage.open(io.BytesIO(blob)).convert("RGB")


class Ink:
    """How strongly each pixel is covered by the ink of one colour, 0..255,
    whatever grey lies under it, cropped to where there is any ink."""

    def __init__(self, image, channel=0, threshold=24):
        # Over a grey background, channel minus the strongest other channel
        # is the ink's coverage of a pure colour (255 for solid ink).
        bands = image.split()
        others = [bands[c] for c in range(3) if c != channel]
        cover = ImageChops.subtract(bands[channel], ImageChops.lighter(*others))
        found = cover.point(lambda v: 255 if v >= threshold else 0).getbbox()
        if not found:
            self.box, self.cover = None, None
            return
        x0, y0, x1, y1 = found
        self.box = (x0, y0, x1 - x0, y1 - y0)
        self.cover = cover.crop(found)

    def distance(self, other):
        """0 for the same ink, 1 for nothing in common; size must match."""
        if self.box is None or other.box is None or self.box[2:] != other.box[2:]:
            return 1.0
        diff = ImageStat.Stat(ImageChops.difference(self.cover, other.cover)).sum[0]
        total = ImageStat.Stat(self.cover).sum[0] + ImageStat.Stat(other.cover).sum[0]
        return diff / max(1, total)


def _ink_of_any_colour(image):
    # Each pixel's distance from the most common colour, whatever the ink's.
    background = max(image.getcolors(image.width * image.height))[1]
    apart = ImageChops.difference(image, PillowImage.new("RGB", image.size, background)).split()
    return ImageChops.lighter(ImageChops.lighter(apart[0], apart[1]), apart[2])


def qt_default_font(session):
    """The font Qt gives widgets that name none, as e2e_clockface takes it:
    "Sans Serif" 9 pt on X11 without a desktop, by the family fontconfig
    resolves that to, in black."""
    family = session.run(["fc-match", "-f", "%{family[0]}", "Sans Serif"]).decode().strip()
    return [family, "9", "normal", "#000000"]


def find_drawing(picture, drawing, slack=64, solid=64, margin=(6, 2)):
    """Where the ink of `drawing` (text drawn on a plain background, as
    e2e_clockface draws it) shows in `picture` over the same background:
    (x, y) of the ink's top-left corner, or None. Ink of any colour. Every
    pixel of the ink, and of `margin` (x, y) bare pixels around it, must be
    within `slack` of the drawing's, so a clipped, different or longer text
    is not found."""
    ink = _ink_of_any_colour(drawing)
    box = ink.getbbox()
    if box is None:
        raise E2EError("the drawing has no ink")
    mx, my = margin
    # Cropping past the drawing's edge adds bare (zero) pixels.
    shape = ink.crop((box[0] - mx, box[1] - my, box[2] + mx, box[3] + my))
    width, rows = shape.width, shape.tobytes()
    rows = [rows[r * width:(r + 1) * width] for r in range(shape.height)]
    # Only places where the drawing's first solid pixel meets solid ink.
    ay, ax = next((r, x) for r, row in enumerate(rows) for x, v in enumerate(row) if v >= solid)
    seen, pw, ph = _ink_of_any_colour(picture).tobytes(), picture.width, picture.height
    best = None
    for i, v in enumerate(seen):
        x, y = i % pw - ax, i // pw - ay
        if v < solid or x < 0 or y < 0 or x + width > pw or y + len(rows) > ph:
            continue
        diff = 0
        for r, row in enumerate(rows):
            start = (y + r) * pw + x
            apart = [abs(a - b) for a, b in zip(seen[start:start + width], row)]
            if max(apart) > slack:
                break
            diff += sum(apart)
        else:
            if best is None or diff < best[0]:
                best = (diff, (x + mx, y + my))
    return best and best[1]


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


class SoundRecorder:
    """Records what plays on the null sink and tells how loud it was, in
    chunks stamped with time.monotonic() when they arrived."""

    def __init__(self, session, monitor, rate=16000, chunk_ms=20):
        self.rate, self.chunk = rate, rate * chunk_ms // 1000
        self._samples = array.array("h")
        self._chunks = []  # (arrival time, rms 0..1)
        self._lock = threading.Lock()
        self._proc = session.spawn(
            ["parec", "-d", monitor, "--raw", "--format=s16le", f"--rate={rate}",
             "--channels=1", "--latency-msec=20"], name="parec", stdout=subprocess.PIPE)
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()
        wait_until(lambda: self._chunks, 10, "the recording to start")

    def _read(self):
        size = self.chunk * 2
        stream = self._proc.stdout
        while True:
            block = stream.read(size)
            if len(block) < size:
                return
            samples = array.array("h", block)
            rms = math.sqrt(sum(s * s for s in samples) / len(samples)) / 32768
            with self._lock:
                self._samples.extend(samples)
                self._chunks.append((time.monotonic(), rms))

    def rms(self, start, end):
        """Loudness (RMS, 0..1) of what arrived between two monotonic times."""
        with self._lock:
            levels = [r for t, r in self._chunks if start <= t <= end]
        if not levels:
            raise E2EError("nothing was recorded in that time window")
        return math.sqrt(sum(r * r for r in levels) / len(levels))

    def levels(self, start=0.0, end=math.inf):
        with self._lock:
            return [(t, r) for t, r in self._chunks if start <= t <= end]

    def wait_for_sound(self, threshold=0.01, timeout=10, window=0.2):
        """Waits until the last `window` seconds were louder than threshold;
        returns the monotonic time the sound was first heard."""
        def heard():
            now = time.monotonic()
            levels = self.levels(now - window, now)
            if levels and math.sqrt(sum(r * r for _, r in levels) / len(levels)) > threshold:
                return next(t for t, r in levels if r > threshold)
            return None
        return wait_until(heard, timeout, "sound on the sink")

    def wait_for_silence(self, threshold=0.01, timeout=10, window=0.5):
        """Waits until a whole `window` seconds stayed below threshold."""
        def quiet():
            now = time.monotonic()
            levels = self.levels(now - window, now)
            if levels and levels[0][0] <= now - window + 0.1 and max(r for _, r in levels) <= threshold:
                return now
            return None
        return wait_until(quiet, timeout, "silence on the sink")

    def _origin(self, around, span=5.0):
        # A chunk arrives after its last sample was played, so its arrival
        # less its position in the stream is a bound, from above, on when
        # the stream began; the fastest delivery (a few ms) gives the best.
        # Only nearby chunks count, should the stream ever lose samples.
        with self._lock:
            marks = [t - (i + 1) * self.chunk / self.rate
                     for i, (t, _) in enumerate(self._chunks) if abs(t - around) <= span]
        if not marks:
            raise E2EError("nothing was recorded around that time")
        return min(marks)

    def samples(self, start, end):
        """The samples (-32768..32767) played between two monotonic times,
        placed by their position in the stream rather than by when their
        chunk arrived."""
        origin = self._origin((start + end) / 2)
        first = max(0, math.ceil((start - origin) * self.rate))
        with self._lock:
            return self._samples[first:max(first, math.floor((end - origin) * self.rate))]

    def first_sound(self, threshold=0.01, start=0.0):
        """Monotonic time at which the first sample louder than threshold
        (0..1) after `start` was played, placed by its position in the
        stream (within the sink's block, about 20 ms); None if none yet."""
        origin = self._origin(start)
        limit = threshold * 32768
        with self._lock:
            samples = self._samples
            for n in range(max(0, math.ceil((start - origin) * self.rate)), len(samples)):
                if abs(samples[n]) > limit:
                    break
            else:
                return None
        return self._origin(origin + n / self.rate) + n / self.rate

    def save_wav(self, path):
        with self._lock, wave.open(path, "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(self.rate)
            out.writeframes(self._samples.tobytes())


class SessionBus:
    """A session bus of the session's own, as every desktop session has:
    pass env() to the programs that are to use it."""

    def __init__(self, session, name="dbus-daemon"):
        daemon = session.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               name=name, stdout=subprocess.PIPE)
        self.address = daemon.stdout.readline().decode().strip()
        if not self.address:
            raise E2EError("dbus-daemon gave no address")

    def env(self):
        return {"DBUS_SESSION_BUS_ADDRESS": self.address}


# AT-SPI state numbers (AtspiStateType), as GetState's bit set holds them.
A11Y_STATES = {"active": 1, "checked": 4, "enabled": 8, "focusable": 11, "focused": 12,
               "sensitive": 24, "showing": 25, "visible": 30}


# What a click on a control does, by the names controls give it: buttons
# and menu items are pressed, check boxes toggled.
PRESS_ACTIONS = ("Press", "press", "Toggle", "toggle", "click")


class Accessible:
    """One object in an application's accessibility tree, asked afresh on
    every call: nothing is cached, so a state read is the current one."""

    _IFACE = "org.a11y.atspi.Accessible"
    _ACTION = "org.a11y.atspi.Action"

    def __init__(self, a11y, bus_name, path):
        self.a11y, self.bus_name, self.path = a11y, bus_name, path

    def __repr__(self):
        try:
            return f"Accessible({self.role()!r}, {self.name()!r})"
        except self.a11y._dbus.DBusException:
            return f"Accessible({self.bus_name} {self.path}, gone)"

    def _call(self, interface, method, *args, wait=True):
        obj = self.a11y.connection.get_object(self.bus_name, self.path, introspect=False)
        if not wait:
            return getattr(obj, method)(*args, dbus_interface=interface, ignore_reply=True)
        return getattr(obj, method)(*args, dbus_interface=interface, timeout=10)

    def name(self):
        return str(self._call("org.freedesktop.DBus.Properties", "Get", self._IFACE, "Name"))

    def role(self):
        return str(self._call(self._IFACE, "GetRoleName"))

    def children(self):
        return [Accessible(self.a11y, str(bus), str(path))
                for bus, path in self._call(self._IFACE, "GetChildren")]

    def states(self):
        low, high = (int(word) for word in self._call(self._IFACE, "GetState"))
        bits = low | high << 32
        return {name for name, bit in A11Y_STATES.items() if bits >> bit & 1}

    def descendants(self):
        for child in self.children():
            yield child
            yield from child.descendants()

    def find(self, role, name, timeout=10):
        """The first control under this one with that role name (as AT-SPI
        spells it: "push button", "check box", "text", "menu item",
        "frame") and name (a str, or a compiled regular expression)."""
        match = name.fullmatch if hasattr(name, "fullmatch") else name.__eq__

        def search():
            try:
                return next((a for a in self.descendants() if a.role() == role and match(a.name())), None)
            except self.a11y._dbus.DBusException:  # a window went while it was read
                return None
        return wait_until(search, timeout, f"a {role} {name!r} in {self!r}", interval=0.2)

    def actions(self):
        return [str(name) for name, _, _ in self._call(self._ACTION, "GetActions")]

    def do(self, action):
        """Runs the named action (as the control lists it, e.g. "Press")."""
        names = self.actions()
        if action not in names:
            raise E2EError(f"{self!r} offers no action {action!r}, only {names}")
        if not self._call(self._ACTION, "DoAction", names.index(action)):
            raise E2EError(f"{self!r} refused the action {action!r}")

    def press(self):
        """Does what a click on the control would: the first of its actions
        in PRESS_ACTIONS. A disabled control is refused, as it ignores a
        click."""
        if "enabled" not in self.states():
            raise E2EError(f"{self!r} is disabled: it cannot be pressed")
        names = self.actions()
        action = next((a for a in PRESS_ACTIONS if a in names), None)
        if action is None:
            raise E2EError(f"{self!r} cannot be pressed: its actions are {names}")
        # A press that opens a modal dialog is answered only once the dialog
        # closes; a question asked after it is answered once it was handled,
        # or fails when the press took the control or the program away.
        self._call(self._ACTION, "DoAction", names.index(action), wait=False)
        with contextlib.suppress(self.a11y._dbus.DBusException):
            self.states()

    def text(self):
        return str(self._call("org.a11y.atspi.Text", "GetText", 0, -1))

    def set_text(self, text, timeout=5):
        """Replaces a field's whole text, as selecting it and typing would.
        A field is enabled a moment after the box that enables it is ticked;
        one that stays disabled is refused."""
        wait_until(lambda: "enabled" in self.states(), timeout, f"{self!r} to be enabled")
        self._call("org.a11y.atspi.EditableText", "SetTextContents", text)
        if self.text() != text:
            raise E2EError(f"{self!r} shows {self.text()!r} after {text!r} was put in")

    def extents(self, within_window=False):
        """(x, y, width, height) on the screen, or within its window; on
        Wayland a window does not know its place, only its size."""
        return tuple(int(v) for v in self._call("org.a11y.atspi.Component", "GetExtents",
                                                 self.a11y._dbus.UInt32(1 if within_window else 0)))

    def centre(self):
        """Where on the screen a pointer click hits the control, for a
        program that knows where its window lies (on X11 and Xwayland)."""
        x, y, width, height = self.extents()
        return x + width // 2, y + height // 2


class Accessibility:
    """The session's accessibility bus, as a screen reader sees it: the
    applications that registered there and their controls, found by role
    and name and pressed through their actions, the same way on X11 and
    on Wayland."""

    def __init__(self, session):
        import dbus  # only the sessions that want it need python3-dbus
        self._dbus = dbus
        session.spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                      name="at-spi-bus-launcher")
        session_bus = dbus.bus.BusConnection(session.bus.address)

        def address():
            # Asked before it owns the name, the bus would start another.
            if not session_bus.name_has_owner("org.a11y.Bus"):
                return None
            try:
                bus = session_bus.get_object("org.a11y.Bus", "/org/a11y/bus", introspect=False)
                return str(bus.GetAddress(dbus_interface="org.a11y.Bus", timeout=5))
            except dbus.DBusException:
                return None
        self.address = wait_until(address, 20, "the accessibility bus")
        self.connection = dbus.bus.BusConnection(self.address)
        self.root = Accessible(self, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
        # The registry starts on the first call; it answers once it is up.
        wait_until(lambda: self._answers(self.root), 20, "the accessibility registry")

    def _answers(self, accessible):
        try:
            accessible.children()
            return True
        except self._dbus.DBusException:
            return False

    def application(self, pid, timeout=20):
        """The accessible application of process `pid`, once registered."""
        def find():
            for app in self.root.children():
                try:
                    owner = self.connection.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       introspect=False).GetConnectionUnixProcessID(
                        app.bus_name, dbus_interface="org.freedesktop.DBus")
                except self._dbus.DBusException:
                    continue
                if int(owner) == pid:
                    return app
            return None
        return wait_until(find, timeout, f"process {pid} on the accessibility bus")

    def find(self, pid, role, name, timeout=10):
        """The first control of process `pid` with that role and name, as
        Accessible.find takes them."""
        return self.application(pid, timeout).find(role, name, timeout)

    def choose_menu(self, pid, *texts, timeout=10):
        """Chooses a menu item of process `pid` by the texts of the menus
        that lead to it and its own, mnemonic marks left out, e.g.
        choose_menu(pid, "Установка", "Будильник")."""
        item = self.application(pid, timeout)
        for text in texts:
            item = item.find("menu item", text, timeout)
        item.press()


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


WindowManager = collections.namedtuple("WindowManager", "argv name needs_bus env start_timeout")

# What each needs on a bare Xvfb, found by starting it there: none needs a
# system bus or a GPU. Each manages the screen within a second or so of
# being started (openbox 0.1 s, mutter 0.2 s, kwin_x11 0.3 s, xfwm4 1 s).
WINDOW_MANAGERS = {
    "openbox": WindowManager(["openbox", "--sm-disable"], "Openbox", False, {}, 20),
    # Its compositor is off: it would only add redraws. It never sets
    # _NET_ACTIVE_WINDOW; the X focus tells which window has the keyboard.
    "xfwm4": WindowManager(["xfwm4", "--compositor=off", "--replace", "--sm-client-disable"],
                           "Xfwm4", False, {}, 20),
    # Starts without a session bus too, but on one it starts kglobalaccel
    # and takes its names as on a desktop. KWIN_COMPOSE=N spares the shared
    # cores llvmpipe compositing.
    "kwin_x11": WindowManager(["kwin_x11", "--replace"], "KWin", True,
                              {"KWIN_COMPOSE": "N", "QT_QPA_PLATFORM": "xcb"}, 40),
    # Also starts without a session bus; on GNOME it always has one. It
    # always composites on X11, in software here.
    "mutter": WindowManager(["mutter", "--x11", "--replace", "--sm-disable"], "Mutter", True, {}, 40),
}


class Session:
    """A private X server with a window manager (one of WINDOW_MANAGERS by
    name; "openbox" when True, none when False) and, with sound=True, a
    sound server (sound_server, one of SOUND_SERVERS) playing into a null
    sink, recorded into self.sound unless record=False. The session has a session bus and an accessibility
    bus that every program started here uses, and self.a11y reaches the
    programs' controls, unless accessibility=False. With notifications=True
    that session bus has a stand-in notification server (desktop_bus)."""

    def __init__(self, program, window_manager=True, sound=False, record=True,
                 locale=DEFAULT_LOCALE, tz=None, screen="1024x768x24", verbose=True,
                 accessibility=True, notifications=False, sound_server="pulseaudio"):
        self.program, self.locale, self.tz, self.verbose = program, locale, tz, verbose
        if sound_server not in SOUND_SERVERS:
            raise E2EError(f"no sound server {sound_server!r}; known: {SOUND_SERVERS}")
        self.sound_server = sound_server
        if window_manager is True:
            window_manager = "openbox"
        if window_manager and window_manager not in WINDOW_MANAGERS:
            raise E2EError(f"no window manager {window_manager!r}; known: {sorted(WINDOW_MANAGERS)}")
        self.window_manager = window_manager or None
        self._want_wm, self._want_sound, self._screen = bool(window_manager), sound, screen
        self._want_a11y = accessibility
        self._want_notifications = notifications
        self.bus = None
        self.a11y = None
        self._record = record
        self._children = []  # (name, Popen, log path)
        self.dir = tempfile.mkdtemp(prefix="quillbell-e2e-")
        self.display = None
        self.pulse_server = None
        self.sound = None

    # -- life cycle -----------------------------------------------------

    def __enter__(self):
        _raise_on_termination()
        try:
            self._start_x()
            if self._want_wm:
                self._start_window_manager()
            if self._want_notifications:
                from desktop_bus import NotificationServer
                self.bus = NotificationServer(self)
            if self._want_a11y:
                if self.bus is None:
                    self.bus = SessionBus(self)
                self.a11y = Accessibility(self)
            if self._want_sound:
                self._start_sound()
        except BaseException:
            self.close(failed=True)
            raise
        return self

    def __exit__(self, kind, _value, _tb):
        self.close(failed=kind is not None)
        return False

    def close(self, failed=False):
        if failed and self.verbose:
            self.dump_logs()
        for name, proc, _ in reversed(self._children):
            if proc.poll() is None:
                proc.terminate()
        for name, proc, _ in reversed(self._children):
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        self._children.clear()
        shutil.rmtree(self.dir, ignore_errors=True)

    def dump_logs(self, lines=40):
        for name, proc, log in self._children:
            if log and os.path.exists(log):
                with open(log, errors="replace") as f:
                    tail = f.readlines()[-lines:]
                if tail:
                    print(f"--- {name} (pid {proc.pid}) log ---", file=sys.stderr)
                    sys.stderr.writelines(tail)

    # -- processes --------------------------------------------------------

    def env(self, extra=None):
        env = dict(os.environ)
        for key in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER",
                    "QT_QPA_PLATFORM", "PULSE_SERVER", "LANGUAGE"):
            env.pop(key, None)
        home = os.path.join(self.dir, "home")
        runtime = os.path.join(self.dir, "runtime")
        for d in (home, runtime):
            os.makedirs(d, mode=0o700, exist_ok=True)
        env.update(HOME=home, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_DATA_HOME=os.path.join(home, ".local/share"))
        if self.display:
            env["DISPLAY"] = self.display
        if self.pulse_server:
            env["PULSE_SERVER"] = self.pulse_server
        if self.tz:
            env["TZ"] = self.tz
        if self.bus:
            env.update(self.bus.env())
        if self._want_a11y:
            # Qt asks the session whether a screen reader runs unless told.
            env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        env.update(extra or {})
        return env

    def spawn(self, argv, name=None, env=None, stdout=None, pass_fds=(), stdin=subprocess.DEVNULL):
        """Starts a process that the session will stop; its output (or only
        its stderr when stdout is given) goes to a log file."""
        name = name or os.path.basename(argv[0])
        log = os.path.join(self.dir, f"{name}-{len(self._children)}.log")
        logfile = open(log, "wb")
        try:
            # Each in a process group of its own: the kernel hangs up
            # (SIGHUP) a stopped process whose group is orphaned when another
            # member ends, and a test stops the clock on purpose.
            proc = subprocess.Popen(argv, env=self.env(env), stdin=stdin,
                                    stdout=stdout if stdout is not None else logfile,
                                    stderr=logfile, pass_fds=pass_fds,
                                    preexec_fn=_die_with_parent, process_group=0)
        finally:
            logfile.close()
        self._children.append((name, proc, log))
        return proc

    def run(self, argv, env=None, timeout=60, check=True):
        """Runs a command inside the session and returns its stdout (bytes)."""
        done = subprocess.run(argv, env=self.env(env), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout, preexec_fn=_die_with_parent)
        if check and done.returncode != 0:
            raise E2EError(f"{argv} failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
        return done.stdout

    def x(self, argv, timeout=20):
        return self.run(argv, timeout=timeout).decode()

    def start_program(self, *args, env=None):
        """Starts Quillbell in the session's locale; returns its Popen."""
        extra = {"LC_ALL": self.locale, "LANG": self.locale}
        extra.update(env or {})
        return self.spawn([self.program, *args], name="quillbell", env=extra)

    def log(self, proc):
        for _, p, path in self._children:
            if p is proc:
                with open(path, errors="replace") as f:
                    return f.read()
        return ""

    @staticmethod
    def wait_exit(proc, timeout=10):
        """Waits for a process to end; returns its exit status."""
        try:
            return proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise E2EError(f"process {proc.pid} still running after {timeout} s") from None

    # -- servers ----------------------------------------------------------

    def _start_x(self):
        read_end, write_end = os.pipe()
        try:
            self.spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", self._screen,
                        "-nolisten", "tcp", "-noreset"], name="Xvfb", pass_fds=(write_end,))
            os.close(write_end)
            write_end = None
            number = b""
            while not number.endswith(b"\n"):
                part = os.read(read_end, 16)
                if not part:
                    raise E2EError("Xvfb ended before it chose a display")
                number += part
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        self.display = ":" + number.decode().strip()
        # At the first fake key the server hands the keyboard the fake
        # keyboard's keymap, and a window manager then drops and takes its
        # key bindings again: a key pressed meanwhile goes past them.
        self.x(["xdotool", "key", "shift"])

    def _start_window_manager(self):
        wm = WINDOW_MANAGERS[self.window_manager]
        if wm.needs_bus and self.bus is None:
            self.bus = SessionBus(self)
        started = time.monotonic()
        self.spawn(wm.argv, name=self.window_manager, env=wm.env)

        def managed():
            # The check window names the manager that now owns the screen,
            # not one that is still giving it up.
            out = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False).decode()
            found = re.search(r"window id # (0x[0-9a-f]+)", out)
            return found and wm.name in (self.window_title(int(found.group(1), 16)) or "")
        wait_until(managed, wm.start_timeout, f"{self.window_manager} to manage the screen")
        if self.verbose:
            print(f"{self.window_manager} manages the screen after "
                  f"{time.monotonic() - started:.1f} s")

    def _start_sound(self, sink=SINK):
        if self.sound_server == "pipewire":
            self._start_pipewire(sink)
        else:
            self._start_pulseaudio(sink)
        if self._record:
            self.sound = SoundRecorder(self, sink + ".monitor")

    def _start_pulseaudio(self, sink):
        socket = os.path.join(self.dir, "pulse-native")
        config = os.path.join(self.dir, "pulse.pa")
        with open(config, "w") as f:
            # module-stream-restore remembers streams' volumes as Debian's PulseAudio does.
            f.write(f"load-module module-native-protocol-unix auth-anonymous=1 socket={socket}\n"
                    f"load-module module-stream-restore\n"
                    f"load-module module-null-sink sink_name={sink} rate=44100 channels=2\n"
                    f"set-default-sink {sink}\n")
        # -n: no system-wide default.pa; running as root needs no --system here.
        self.spawn(["pulseaudio", "-n", "-F", config, "--daemonize=no", "--exit-idle-time=-1",
                    "--system=false", "--disallow-exit", "--disable-shm=true",
                    "--log-target=stderr"], name="pulseaudio")
        self.pulse_server = "unix:" + socket
        wait_until(lambda: self.run(["pactl", "info"], check=False, timeout=10), 20,
                   "PulseAudio to answer")

    def _start_pipewire(self, sink):
        """PipeWire as a desktop runs it, headless: pipewire, wireplumber
        and pipewire-pulse on a session bus of their own, their sockets in
        the session's runtime folder, where libpulse finds them as on a
        desktop. No device of the machine's joins: only null sinks play."""
        bus = SessionBus(self, name="dbus-daemon-pipewire")
        config = os.path.join(self.dir, "pipewire-config")
        for folder, text in (("main.lua.d", "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\n"
                                            "libcamera_monitor.enabled = false\n"),
                             ("bluetooth.lua.d", "bluez_monitor.enabled = false\n")):
            os.makedirs(os.path.join(config, "wireplumber", folder))
            # After the shipped 50-*-config.lua, before 90-enable-all.lua acts on them.
            with open(os.path.join(config, "wireplumber", folder, "60-quillbell-e2e.lua"), "w") as f:
                f.write(text)
        env = {**bus.env(), "XDG_CONFIG_HOME": config, "XDG_STATE_HOME": os.path.join(self.dir, "pipewire-state")}
        runtime = self.env()["XDG_RUNTIME_DIR"]
        self.spawn(["pipewire"], name="pipewire", env=env)
        wait_until(lambda: os.path.exists(os.path.join(runtime, "pipewire-0")), 20, "PipeWire's socket")
        self.spawn(["wireplumber"], name="wireplumber", env=env)
        # pipewire-pulse looks for its folder, then makes it, and gives up if
        # a client made it in between: the first pactl below would.
        os.makedirs(os.path.join(runtime, "pulse"), mode=0o700, exist_ok=True)
        self.spawn(["pipewire-pulse"], name="pipewire-pulse", env=env)
        wait_until(lambda: self.run(["pactl", "info"], check=False, timeout=10), 20,
                   "pipewire-pulse to answer")
        self.run(["pactl", "load-module", "module-null-sink", f"sink_name={sink}",
                  f"sink_properties=device.description={sink}"])
        self.run(["pactl", "set-default-sink", sink])
        wait_until(lambda: f"Default Sink: {sink}\n" in self.run(["pactl", "info"]).decode(), 10,
                   f"{sink} to be the default output")

    def streams(self):
        """The properties of each stream playing on the sound server, as
        `pactl list sink-inputs` shows them: a list of dicts."""
        found = []
        for block in self.run(["pactl", "list", "sink-inputs"]).decode(errors="replace").split("Sink Input #")[1:]:
            found.append(dict(re.findall(r'^\s+([\w.]+) = "(.*)"$', block, re.M)))
        return found

    def expect_stream(self, role, what):
        """A stream of Quillbell's plays with media.role `role` (None: none)."""
        ours = [s for s in self.streams() if s.get("application.name") == "Quillbell"]
        if not ours or any(s.get("media.role") != role for s in ours):
            raise E2EError(f"{what}: the streams are {self.streams()}, not Quillbell's with the role {role!r}")
        if any(s.get("application.icon_name") != "quillbell" for s in ours):
            raise E2EError(f"{what}: a stream without the program's icon: {ours}")
        print(f"{what}: Quillbell's stream, role {role!r}")

    # -- windows and input ----------------------------------------------

    def windows(self, pid=None):
        """Ids of the visible windows; of one process, if given, only its
        top-level ones: windows inside its own windows are left out."""
        argv = ["xdotool", "search", "--onlyvisible"]
        argv += ["--pid", str(pid)] if pid else ["--name", ""]
        found = [int(w) for w in self.run(argv, check=False).decode().split()]
        if not pid:
            return found
        parents = self._window_parents()
        return [w for w in found if parents.get(w) not in found]

    def _window_parents(self):
        """Each window's parent, read from the indented tree xwininfo prints."""
        out = self.run(["xwininfo", "-root", "-tree"], check=False).decode(errors="replace")
        parents, path = {}, []
        for line in out.splitlines():
            found = re.match(r"^( +)(0x[0-9a-f]+) ", line)
            if not found:
                continue
            depth, wid = len(found.group(1)), int(found.group(2), 16)
            while path and path[-1][0] >= depth:
                path.pop()
            if path:
                parents[wid] = path[-1][1]
            path.append((depth, wid))
        return parents

    def window_title(self, wid):
        out = self.run(["xprop", "-notype", "-id", str(wid), "_NET_WM_NAME"], check=False,
                       env={"LC_ALL": "C.UTF-8"}).decode("utf-8", errors="replace")
        found = re.search(r'= "(.*)"$', out.strip())
        return re.sub(r'\\(.)', r'\1', found.group(1)) if found else None

    def find_windows(self, title, pid=None):
        """Visible windows whose title is `title` (a str) or matches it (a
        compiled regular expression)."""
        match = title.fullmatch if hasattr(title, "fullmatch") else title.__eq__
        return [Window(self, w) for w in self.windows(pid) if match(self.window_title(w) or "")]

    def wait_window(self, title, timeout=20, pid=None):
        found = wait_until(lambda: self.find_windows(title, pid), timeout, f"window {title!r}")
        return found[0]

    def wait_window_gone(self, window, timeout=10):
        wait_until(lambda: not window.is_visible(), timeout, f"{window!r} to close")

    def click_at(self, x, y, button=1):
        # mousemove --sync waits for the pointer to move (15 s when it is
        # already there), so it starts from a pixel beside the target.
        self.x(["xdotool", "mousemove", str(x + 1), str(y), "mousemove", "--sync", str(x), str(y),
                "click", str(button)])

    def key(self, *keys):
        """Presses keys by X keysym name, e.g. key("Return"), key("ctrl+a")."""
        self.x(["xdotool", "key", "--delay", "30", *keys])

    def type_text(self, text):
        self.x(["xdotool", "type", "--delay", "30", text])

    @contextlib.contextmanager
    def screenshot_on_failure(self, name):
        """Saves the screen as NAME-failure.png in the working folder when
        the block fails, then lets the failure go on."""
        try:
            yield
        except E2EError:
            picture = os.path.abspath(f"{name}-failure.png")
            try:
                self.screenshot(picture)
                print(f"screen at the failure: {picture}", file=sys.stderr)
            except Exception:  # the failure itself may have taken the screen down
                pass
            raise

    def picture(self, name="screen.png"):
        """The whole screen as a Pillow RGB image, also kept as `name` in
        the session's folder (self.dir) while the session lasts."""
        path = os.path.join(self.dir, name)
        self.run(["import", "-silent", "-window", "root", "-strip", path])
        return load_picture(path)

    def focused_window(self):
        """The id of the window the X keyboard focus is in, or None."""
        out = self.run(["xdotool", "getwindowfocus", "-f"], check=False).decode().split()
        return int(out[0]) if out else None

    def has_focus(self, window):
        """Whether the keyboard focus is in `window` or a window inside it."""
        focus, parents = self.focused_window(), self._window_parents()
        while focus is not None:
            if focus == window.id:
                return True
            focus = parents.get(focus)
        return False

    def screenshot(self, path=None, window=None, frame=False):
        """A Pillow RGB image of the whole screen or of one window; also
        saved to path."""
        target = ["-window", str(window.id) if window else "root"]
        if frame:
            target.insert(0, "-frame")
        blob = self.run(["import", "-silent", *target, "-depth", "8", "ppm:-"])
        if path:
            self.run(["import", "-silent", *target, "-strip", path])
        return _picture_of(blob)


class VirtualInput:
    """The tests' pointer and keyboard on a headless Wayland output that has
    none: tests/e2e/wayland/virtual_input.cpp (`tool`), started in `session`
    for an output of `width` x `height`, one command a line."""

    def __init__(self, session, tool, width, height):
        self.proc = session.spawn([tool, str(width), str(height)], name="virtual-input",
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        if self.proc.stdout.readline().strip() != b"ready":
            raise E2EError("the virtual input did not start")

    def send(self, command):
        self.proc.stdin.write((command + "\n").encode())
        self.proc.stdin.flush()
        if self.proc.stdout.readline().strip() != b"ok":
            raise E2EError(f"the virtual input failed at {command!r}")

    def click(self, x, y, button="left"):
        self.send(f"move {x} {y}")
        # The window under the pointer hears that it entered before the press.
        time.sleep(0.05)
        self.send(f"button {button} 1")
        self.send(f"button {button} 0")

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=5)


class WaylandDesktopSession(Session):
    """A desktop's Wayland session with its Xwayland, started in place of
    Xvfb and a window manager. With `native` the clock starts natively on
    Wayland (QT_QPA_PLATFORM=wayland); otherwise it chooses for itself.
    Subclasses read the whole screen (picture()) as the desktop allows."""

    def __init__(self, program, native=False, **options):
        super().__init__(program, window_manager=False, accessibility=True, **options)
        self.native = native

    def start_program(self, *args, env=None):
        chosen = {"QT_QPA_PLATFORM": "wayland"} if self.native else {}
        return super().start_program(*args, env={**chosen, **(env or {})})

    def screenshot(self, path=None, window=None, frame=False):
        picture = self.picture()
        if path:
            picture.save(path)
        return picture


class SwaySession(Session):
    """sway on its headless backend instead of an X server, with Xwayland:
    X11 programs (Quillbell, xterm) run through Xwayland as on a sway
    desktop. `config` lines are added to sway's configuration. The screen
    is read with grim, window facts come from sway's tree (views(),
    view()). Keys and clicks go in through Xwayland's XTEST (xdotool) as on
    an X server: with no input devices (none on the headless backend)
    sway's seat offers clients no pointer or keyboard, and wtype's virtual
    keyboard loses keys on their way into Xwayland. sway refuses to run as
    root: run by root, it runs as nobody and lets root's programs use its
    Xwayland."""

    USER = "nobody"

    def __init__(self, program, config=(), screen="1024x768", **options):
        super().__init__(program, window_manager=False, screen=screen, **options)
        self.window_manager = "sway"
        self._config = list(config)
        self.wayland_display = self.swaysock = None

    def env(self, extra=None):
        env = super().env()
        env.update(XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="sway")
        if self.wayland_display:
            env.update(WAYLAND_DISPLAY=self.wayland_display, SWAYSOCK=self.swaysock)
        env.update(extra or {})
        return env

    def _start_x(self):
        runtime = os.path.join(self.dir, "sway-runtime")
        os.mkdir(runtime, 0o700)
        as_user = []
        if os.geteuid() == 0:
            user = pwd.getpwnam(self.USER)
            os.chmod(self.dir, 0o711)
            os.chown(runtime, user.pw_uid, user.pw_gid)
            as_user = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups",
                       "--pdeathsig", "KILL"]
        ready = os.path.join(runtime, "display")
        width, height = self._screen.split("x")[:2]
        config = os.path.join(self.dir, "sway.conf")
        with open(config, "w") as f:
            f.write("\n".join([
                "xwayland force",
                f"output HEADLESS-1 resolution {width}x{height} position 0 0",
                # The tests' own programs may use the Xwayland of the user sway runs as.
                f"exec sh -c 'xhost +si:localuser:{pwd.getpwuid(os.geteuid()).pw_name} && echo \"$DISPLAY\" > {ready}'",
                *self._config]) + "\n")
        os.chmod(config, 0o644)
        self.spawn(as_user + ["sway", "-c", config], name="sway",
                   env={"HOME": runtime, "XDG_RUNTIME_DIR": runtime, "WLR_BACKENDS": "headless",
                        "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1", "DISPLAY": ""})
        started = time.monotonic()

        def display():
            with contextlib.suppress(FileNotFoundError), open(ready) as f:
                return f.read().strip() or None
        self.display = wait_until(display, 30, "sway's Xwayland")
        self.wayland_display = os.path.join(runtime, "wayland-1")
        self.swaysock = next(os.path.join(runtime, name) for name in os.listdir(runtime)
                             if name.startswith("sway-ipc."))
        if self.verbose:
            print(f"sway runs with Xwayland on {self.display} after {time.monotonic() - started:.1f} s")

    def swaymsg(self, *command, kind=None):
        import json
        argv = ["swaymsg", "-r"] + (["-t", kind] if kind else []) + list(command)
        return json.loads(self.run(argv))

    def tree(self):
        return self.swaymsg(kind="get_tree")

    def views(self):
        """Every window sway manages, tiled or floating, as its tree holds it."""
        def walk(node):
            if node.get("type") in ("con", "floating_con") and node.get("pid"):
                yield node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                yield from walk(child)
        return list(walk(self.tree()))

    def view(self, window):
        """The node of an X11 window (a Window or an id), or None."""
        wid = getattr(window, "id", window)
        return next((v for v in self.views() if v.get("window") == wid), None)

    def focused_window(self):
        return next((v.get("window") for v in self.views() if v.get("focused")), None)

    def has_focus(self, window):
        return self.focused_window() == getattr(window, "id", window)

    def picture(self, name="screen.png"):
        path = os.path.join(self.dir, name)
        self.run(["grim", path])
        return load_picture(path)

    def screenshot(self, path=None, window=None, frame=False):
        argv = ["grim", "-t", "ppm"]
        if window:
            x, y, w, h = window.geometry()
            argv += ["-g", f"{x},{y} {w}x{h}"]
        image = _picture_of(self.run(argv + ["-"]))
        if path:
            self.run(argv[:1] + argv[3:] + [path])
        return image
