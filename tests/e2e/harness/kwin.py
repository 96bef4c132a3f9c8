"""KDE Plasma's compositor, KWin 5.27, as a Wayland session on its virtual
backend, started in place of Xvfb and an X11 window manager.

    with KWinSession(program, input_tool, native=True) as session:
        app = session.start_program()          # natively on Wayland
        session.a11y.find(app.pid, "push button", "...").press()
        session.key("space")                   # through KWin's fake input
        picture = session.picture()            # through KWin's screenshot interface

KWin runs as root on the session's own bus, with its Xwayland, which serves
the programs that go through X11 (the clock's own choice there); `native`
adds QT_QPA_PLATFORM=wayland to the clock's start. Controls are found and
pressed through the accessibility bus; keys and the pointer go in through
KWin's fake-input protocol (input_tool, tests/e2e/wayland/virtual_input.cpp),
which reaches native and Xwayland windows alike, as a real keyboard would;
the screen is read through org.kde.KWin.ScreenShot2. Both are privileged:
KWin offers them to any client here because the session tells it to skip
its permission checks.
"""

import os
import shutil
import threading
import time

import dbus
from PIL import Image

from .core import E2EError, wait_until
from .input import VirtualInput
from .session import SessionBus, WaylandDesktopSession

WIDTH, HEIGHT = 1280, 800

# Linux input event codes (linux/input-event-codes.h) of the keys the tests
# press, on the US layout KWin starts with.
_KEYS = {"space": 57, "Return": 28, "Tab": 15, "Escape": 1, "BackSpace": 14,
         "ctrl": 29, "alt": 56, "shift": 42, "super": 125}
for _row, _first in (("1234567890", 2), ("qwertyuiop", 16), ("asdfghjkl", 30), ("zxcvbnm", 44)):
    _KEYS.update({key: _first + i for i, key in enumerate(_row)})
_BUTTONS = {1: "left", 3: "right"}


class KWinSession(WaylandDesktopSession):
    def __init__(self, program, input_tool, native=False, **options):
        super().__init__(program, native=native, **options)
        self.window_manager = "kwin_wayland"
        self.wayland_display = None
        self._input_tool = input_tool
        self._input = None
        self._connection = None

    # KWin's session stands where the X server would.
    def _start_x(self):
        self.bus = SessionBus(self)
        # The package gives kwin_wayland a file capability (CAP_SYS_NICE, for
        # its real-time thread), which a container may refuse to exec; a
        # copy carries none.
        kwin = os.path.join(self.dir, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), kwin)
        told = os.path.join(self.dir, "kwin-display")
        tell = os.path.join(self.dir, "tell-display")
        with open(tell, "w") as f:
            f.write(f'#!/bin/sh\necho "$DISPLAY" > {told}.new && mv {told}.new {told}\n')
        os.chmod(tell, 0o755)
        started = time.monotonic()
        # Started once KWin and its Xwayland are up, `tell` hands over the
        # display KWin gives its programs.
        self.spawn(["env", "-u", "DISPLAY", kwin, "--virtual", "--xwayland", "--socket", "wayland-kwin",
                    "--width", str(WIDTH), "--height", str(HEIGHT), "--no-lockscreen", "--no-global-shortcuts",
                    "--no-kactivities", tell],
                   name="kwin_wayland",
                   env={"KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1", "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1",
                        "XDG_SESSION_TYPE": "wayland"})

        def display():
            if not os.path.exists(told):
                return None
            with open(told) as f:
                return f.read().strip() or None
        self.display = wait_until(display, 30, "KWin's Xwayland")
        self.wayland_display = "wayland-kwin"
        self._connection = dbus.bus.BusConnection(self.bus.address)
        if self.verbose:
            print(f"KWin runs after {time.monotonic() - started:.1f} s, Xwayland on {self.display}")

    def close(self, failed=False):
        if self._input is not None:
            self._input.close()
            self._input = None
        super().close(failed=failed)

    def env(self, extra=None):
        env = super().env()
        env.update(XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="KDE", KDE_SESSION_VERSION="5")
        if self.wayland_display:
            env["WAYLAND_DISPLAY"] = self.wayland_display
        env.update(extra or {})
        return env

    # -- the screen ---------------------------------------------------------

    def picture(self, name="screen.png"):
        screenshot = self._connection.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2")
        read_end, write_end = os.pipe()
        pixels = []

        def drain():
            with os.fdopen(read_end, "rb") as f:
                pixels.append(f.read())
        reader = threading.Thread(target=drain, daemon=True)
        reader.start()
        try:
            # KWin answers first, then writes the pixels and closes its end.
            facts = screenshot.CaptureWorkspace({}, dbus.types.UnixFd(write_end),
                                                dbus_interface="org.kde.KWin.ScreenShot2", timeout=20)
        finally:
            os.close(write_end)
        reader.join(20)
        if reader.is_alive() or not pixels:
            raise E2EError("KWin wrote no screenshot")
        width, height, stride = int(facts["width"]), int(facts["height"]), int(facts["stride"])
        # QImage's ARGB32 formats: one 32-bit word a pixel, B G R A in memory.
        image = Image.frombuffer("RGBA", (width, height), pixels[0], "raw", "BGRA", stride, 1).convert("RGB")
        image.save(os.path.join(self.dir, name))
        return image

    # -- input ----------------------------------------------------------------

    def _device(self):
        if self._input is None:
            self._input = VirtualInput(self, self._input_tool, WIDTH, HEIGHT)
        return self._input

    def key(self, *keys):
        """Presses keys by X keysym name, e.g. key("Return"), key("ctrl+a")."""
        for combination in keys:
            codes = [_KEYS[k] for k in combination.split("+")]
            for code in codes:
                self._device().send(f"key {code} 1")
            for code in reversed(codes):
                self._device().send(f"key {code} 0")
            time.sleep(0.03)

    def type_text(self, text):
        self.key(*text)

    def click_at(self, x, y, button=1):
        self._device().click(x, y, _BUTTONS[button])
