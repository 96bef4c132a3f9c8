"""sway's headless Wayland session with its Xwayland."""

import contextlib
import json
import os
import pwd
import time

from .core import wait_until
from .pictures import load_picture, picture_of
from .session import Session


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
        image = picture_of(self.run(argv + ["-"]))
        if path:
            self.run(argv[:1] + argv[3:] + [path])
        return image
