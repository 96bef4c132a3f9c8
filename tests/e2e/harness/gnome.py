"""GNOME Shell 43's Wayland session, started headless for the end-to-end
tests in place of Xvfb and an X11 window manager.

    with GnomeShellSession(program, native=True) as session:
        app = session.start_program()          # natively on Wayland
        session.a11y.find(app.pid, "push button", "...").press()
        session.key("space")                   # through mutter's remote desktop
        picture = session.picture()            # through the shell's screenshot

gnome-shell runs as an ordinary user (it warns as root, in banners that
never time out), on a private system bus (it aborts without one) and a
session bus every user of the session may use. Its Xwayland serves the
programs that go through X11; `native` adds QT_QPA_PLATFORM=wayland to the
clock's start. Controls are found and pressed through the accessibility bus,
keys and the pointer go through org.gnome.Mutter.RemoteDesktop, which
reaches native and Xwayland windows alike, and the screen is read through
org.gnome.Shell.Screenshot, which answers only the holder of a screenshot
tool's name.
"""

import glob
import os
import re
import shutil
import signal
import time

import dbus

from .core import E2EError, wait_until
from .pictures import load_picture
from .session import WaylandDesktopSession
from .system_bus import SystemBus

# As root the shell runs as nobody; anyone else runs it as themselves.
SHELL_UID = 65534 if os.geteuid() == 0 else os.geteuid()
SCREEN = "1280x800"
# A hung start (seen in 2 of 9: a child forked to start Xwayland stays stuck
# before it runs it) is given up after this and tried once more; a start
# takes 2 s here.
START_PATIENCE = 30

_SESSION_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <standard_session_servicedirs/>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

# X keysyms of the keys the tests press, beside printable ASCII.
_KEYSYMS = {"space": 0x20, "Return": 0xff0d, "Tab": 0xff09, "Escape": 0xff1b, "BackSpace": 0xff08,
            "ctrl": 0xffe3, "alt": 0xffe9, "shift": 0xffe1, "super": 0xffeb}
_BUTTONS = {1: 0x110, 2: 0x112, 3: 0x111}  # BTN_LEFT, BTN_MIDDLE, BTN_RIGHT


class _SharedSessionBus:
    """A session bus that the shell's user and the tests' root both use."""

    def __init__(self, session):
        socket = os.path.join(session.dir, "session_bus_socket")
        config = os.path.join(session.dir, "session-bus.conf")
        with open(config, "w") as f:
            f.write(_SESSION_BUS_CONFIG.format(socket=socket))
        session.spawn(["dbus-daemon", "--nofork", f"--config-file={config}"], name="session-bus")
        self.address = f"unix:path={socket}"
        wait_until(lambda: os.path.exists(socket), 10, "the session bus")

    def env(self):
        return {"DBUS_SESSION_BUS_ADDRESS": self.address}


class GnomeShellSession(WaylandDesktopSession):
    def __init__(self, program, native=False, **options):
        super().__init__(program, native=native, **options)
        self.wayland_socket = None
        self.xauthority = None
        self._shell_home = os.path.join(self.dir, "shell-home")
        self._shell_runtime = os.path.join(self.dir, "shell-runtime")
        self._connection = None
        self._remote = None
        self._shell = None

    # The shell's session stands where the X server would.
    def _start_x(self):
        os.chmod(self.dir, 0o711)
        self.system_bus = SystemBus(self)
        self.bus = _SharedSessionBus(self)
        os.makedirs(os.path.join(self._shell_home, ".local", "share", "gnome-shell"))
        # Without a screen locker the shell says so once, in a banner that
        # stays until someone clicks it.
        open(os.path.join(self._shell_home, ".local", "share", "gnome-shell", "lock-warning-shown"), "w").close()
        started = time.monotonic()
        for attempt in (1, 2):
            if os.path.exists(self._shell_runtime):
                shutil.rmtree(self._shell_runtime)
            os.makedirs(self._shell_runtime, mode=0o700)
            for root, dirs, files in os.walk(self._shell_home):
                for name in dirs + files:
                    os.chown(os.path.join(root, name), SHELL_UID, SHELL_UID)
            os.chown(self._shell_home, SHELL_UID, SHELL_UID)
            os.chown(self._shell_runtime, SHELL_UID, SHELL_UID)
            shell = self._spawn_shell()
            try:
                log = wait_until(lambda: self._shell_log(shell, "GNOME Shell started"), START_PATIENCE,
                                 "GNOME Shell to start")
                break
            except E2EError:
                self._stop_shell(shell)
                if attempt == 2:
                    raise
                print("GNOME Shell hung at its start; trying again")
        display = re.search(r"Using public X11 display (:\d+)", log)
        if not display:
            raise E2EError("GNOME Shell started no Xwayland")
        self.display = display.group(1)
        self.xauthority = wait_until(lambda: glob.glob(os.path.join(self._shell_runtime, ".mutter-Xwaylandauth.*")),
                                     10, "Xwayland's cookie")[0]
        self.wayland_socket = os.path.join(self._shell_runtime, "wayland-0")
        self._connection = dbus.bus.BusConnection(self.bus.address)
        self._connection.request_name("org.gnome.Screenshot")
        # The shell starts in the overview, as after a login.
        shell_object = self._connection.get_object("org.gnome.Shell", "/org/gnome/Shell")
        shell_object.Set("org.gnome.Shell", "OverviewActive", False, dbus_interface="org.freedesktop.DBus.Properties")
        wait_until(lambda: not shell_object.Get("org.gnome.Shell", "OverviewActive",
                                                dbus_interface="org.freedesktop.DBus.Properties"),
                   10, "the overview to close")
        # A new virtual keyboard's first keys go while Xwayland takes its
        # keymap: it is made, and used once, before any test's key.
        self._input()
        if self.verbose:
            print(f"GNOME Shell runs after {time.monotonic() - started:.1f} s, Xwayland on {self.display}")

    def _spawn_shell(self):
        shell_env = {"HOME": self._shell_home, "XDG_RUNTIME_DIR": self._shell_runtime,
                     "XDG_CONFIG_HOME": os.path.join(self._shell_home, ".config"),
                     "XDG_CACHE_HOME": os.path.join(self._shell_home, ".cache"),
                     "XDG_DATA_HOME": os.path.join(self._shell_home, ".local", "share"),
                     "XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "GNOME",
                     **self.system_bus.env()}
        # Its process group (each spawned process has its own) is stopped
        # whole: its forked children, which keep its bus names, go with it;
        # and no parent-death signal survives the change of user.
        as_user = (["setpriv", f"--reuid={SHELL_UID}", f"--regid={SHELL_UID}", "--clear-groups"]
                   if os.geteuid() != SHELL_UID else [])
        self._shell = self.spawn(["env", "-u", "DISPLAY", "-u", "XAUTHORITY", *as_user, "gnome-shell",
                                  "--wayland", "--headless", "--virtual-monitor", SCREEN],
                                 name="gnome-shell", env=shell_env)
        return self._shell

    @staticmethod
    def _stop_shell(shell):
        try:
            os.killpg(shell.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        shell.wait()

    def close(self, failed=False):
        if failed and self.verbose:
            self.dump_logs()
        if self._shell is not None:
            self._stop_shell(self._shell)
        super().close(failed=False)

    def _shell_log(self, shell, line):
        if shell.poll() is not None:
            raise E2EError(f"GNOME Shell ended with status {shell.returncode}:\n{self.log(shell)[-2000:]}")
        log = self.log(shell)
        return log if line in log else None

    def env(self, extra=None):
        env = super().env()
        if self.wayland_socket:
            env.update(WAYLAND_DISPLAY=self.wayland_socket, XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="GNOME")
        if self.xauthority:
            env["XAUTHORITY"] = self.xauthority
        env.update(extra or {})
        return env

    # -- the screen ---------------------------------------------------------

    def picture(self, name="screen.png"):
        shot = os.path.join(self._shell_runtime, "screenshot.png")
        screenshot = self._connection.get_object("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot")
        done, _ = screenshot.Screenshot(False, False, shot, dbus_interface="org.gnome.Shell.Screenshot")
        if not done:
            raise E2EError("GNOME Shell took no screenshot")
        path = os.path.join(self.dir, name)
        shutil.move(shot, path)
        return load_picture(path)

    # -- input ----------------------------------------------------------------

    def _input(self):
        if self._remote is None:
            desktop = self._connection.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop")
            path = desktop.CreateSession(dbus_interface="org.gnome.Mutter.RemoteDesktop")
            self._remote = dbus.Interface(self._connection.get_object("org.gnome.Mutter.RemoteDesktop", path),
                                          "org.gnome.Mutter.RemoteDesktop.Session")
            self._remote.Start()
            self._remote.NotifyKeyboardKeysym(dbus.UInt32(_KEYSYMS["shift"]), True)
            self._remote.NotifyKeyboardKeysym(dbus.UInt32(_KEYSYMS["shift"]), False)
            time.sleep(0.2)
        return self._remote

    def key(self, *keys):
        """Presses keys by X keysym name, e.g. key("Return"), key("ctrl+a")."""
        remote = self._input()
        for combination in keys:
            syms = [_KEYSYMS[k] if k in _KEYSYMS else ord(k) for k in combination.split("+")]
            for sym in syms:
                remote.NotifyKeyboardKeysym(dbus.UInt32(sym), True)
            for sym in reversed(syms):
                remote.NotifyKeyboardKeysym(dbus.UInt32(sym), False)
            time.sleep(0.03)

    def type_text(self, text):
        self.key(*text)

    def click_at(self, x, y, button=1):
        remote = self._input()
        # Far past the bottom right corner, where the pointer stops, then
        # back; the top left one would open the overview.
        width, height = (int(n) for n in SCREEN.split("x"))
        remote.NotifyPointerMotionRelative(10.0 * width, 10.0 * height)
        remote.NotifyPointerMotionRelative(float(x - width + 1), float(y - height + 1))
        time.sleep(0.05)
        remote.NotifyPointerButton(_BUTTONS[button], True)
        remote.NotifyPointerButton(_BUTTONS[button], False)
