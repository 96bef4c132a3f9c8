"""The session a test runs the clock in: a private X server (or a desktop's
Wayland session, see WaylandDesktopSession and the desktops' modules), a
window manager, a session bus, the accessibility bus and a sound server."""

import collections
import contextlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from .accessibility import Accessibility
from .core import E2EError, die_with_parent, raise_on_termination, wait_until
from .pictures import load_picture, picture_of
from .sound import SINK, SOUND_SERVERS, SoundRecorder
from .xwindows import Window, XServer

DEFAULT_LOCALE = "ru_RU.UTF-8"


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
        self._xserver = None

    # -- life cycle -----------------------------------------------------

    def __enter__(self):
        raise_on_termination()
        try:
            self._start_x()
            if self._want_wm:
                self._start_window_manager()
            if self._want_notifications:
                from .desktop_bus import NotificationServer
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
        if self._xserver is not None:
            self._xserver.close()
            self._xserver = None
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
                                    preexec_fn=die_with_parent, process_group=0)
        finally:
            logfile.close()
        self._children.append((name, proc, log))
        return proc

    def run(self, argv, env=None, timeout=60, check=True):
        """Runs a command inside the session and returns its stdout (bytes)."""
        done = subprocess.run(argv, env=self.env(env), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout, preexec_fn=die_with_parent)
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
            check = self.xserver.property(None, "_NET_SUPPORTING_WM_CHECK")
            return check and wm.name in (self.window_title(check[0]) or "")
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

    @property
    def xserver(self):
        """The session's X server, asked through python3-xlib (XServer)."""
        if self._xserver is None:
            self._xserver = XServer(self)
        return self._xserver

    def windows(self, pid=None):
        """Ids of the visible windows; of one process, if given, only its
        top-level ones: windows inside its own windows are left out."""
        found = self.xserver.search(pid=pid)
        if not pid:
            return found
        # Asked after the search, which saw some windows before others: a
        # child may have been seen mapped, its parent not yet.
        parents = self.xserver.parents()
        return [w for w in found if w not in parents or self.xserver.pid(parents[w]) != pid]

    def window_title(self, wid):
        return self.xserver.window_name(wid)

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
        return self.xserver.focus()

    def has_focus(self, window):
        """Whether the keyboard focus is in `window` or a window inside it."""
        focus, parents = self.focused_window(), self.xserver.parents()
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
        return picture_of(blob)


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
