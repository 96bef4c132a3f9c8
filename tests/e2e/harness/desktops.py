"""The desktops the clock runs on, and the cases each runs: a terminal or a
GTK window to type in, the strip opened from the menu, and the alarm, the
second start and the strip on a Wayland desktop (WaylandDesktop) with the
clock through Xwayland and natively. run_cases runs the case a test's
command line names."""

import argparse
import collections
import os
import re
import subprocess
import time

from .constants import AGAIN, GUARD, MAIN_TITLE, STRIP_AT, STRIP_HEIGHT, STRIP_ITEM, WOKE, ZONE
from .core import E2EError, wait_until
from .flows import preset_alarms
from .pictures import green_digits, yellow_box
from .xwindows import Window

# The native GTK window the person types in on a Wayland desktop.
BUSY_WINDOW = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "busy_window.js")


def start_terminal(session, *options, focused=True):
    """An xterm, once shown and, if `focused`, given the keyboard by the
    window manager."""
    proc = session.spawn(["xterm", "-fa", "DejaVu Sans Mono", "-fs", "12", *options], name="xterm")
    terminal = Window(session, wait_until(lambda: session.windows(pid=proc.pid), 20, "the terminal")[0])
    if focused:
        wait_until(lambda: session.has_focus(terminal), 10, "the terminal to have the keyboard")
    return terminal


def open_strip(session, app, where):
    """Chooses the strip clock in the main window's menu; it must stand in
    for the main window at the top edge. Returns it and its place."""
    main = session.wait_window(MAIN_TITLE, pid=app.pid)
    session.a11y.find(app.pid, "menu item", STRIP_ITEM).press()
    shown = wait_until(lambda: [w for w in session.windows(pid=app.pid) if w != main.id], 10,
                       f"the strip after {STRIP_ITEM}")
    band = Window(session, shown[0])
    session.wait_window_gone(main)
    rect = band.geometry()
    if rect[:2] != STRIP_AT or rect[3] != STRIP_HEIGHT:
        raise E2EError(f"{where} the strip is at {rect}, not at {STRIP_AT}, {STRIP_HEIGHT} high")
    return band, rect


WAYLAND_LEAD = 10  # seconds from the start to the first alarm

# A Wayland desktop the cases below run on: its short name in the cases'
# names, its name in what they print, how its session starts (from the
# command line's arguments, natively or not, and the Session's options),
# and whether it offers the layer shell, on which the clock natively
# places its strip and its reminder.
WaylandDesktop = collections.namedtuple("WaylandDesktop", "name label start layer_shell")


def start_busy(session, *options):
    """A native GTK window with an entry, which takes the keyboard as it
    comes up; returns its process, whose output tells tokens."""
    proc = session.spawn(["gjs", BUSY_WINDOW, *options], name="busy", stdout=subprocess.PIPE)
    session.a11y.find(proc.pid, "frame", "Busy", timeout=20)
    return proc


def wayland_reminder(session, app, where, second, layered):
    """Waits for the alarm of `second`; the reminder must show yellow on the
    screen and, unless `layered` (a layer-shell surface, whose keyboard Qt's
    window is never told of: Space shows it instead), take the keyboard.
    Returns it, its button and its place."""
    application = session.a11y.application(app.pid)

    def shown():
        return next((w for w in application.children()
                     if w.name().startswith("Будильник") and "visible" in w.states()), None)
    alert = wait_until(shown, second - time.time() + 30, "the reminder", interval=0.2)
    button = session.a11y.find(app.pid, "push button", WOKE)
    seen = time.monotonic()
    if not layered:
        try:
            wait_until(lambda: "active" in alert.states() and "focused" in button.states(), 3,
                       "the reminder's button to have the keyboard")
        except E2EError:
            raise E2EError(f"{where} the reminder is {sorted(alert.states())}, "
                           f"its button {sorted(button.states())}") from None
    width, height = alert.extents()[2:]
    picture = session.picture("alarm.png")
    box, count = yellow_box(picture)
    # Only the button, a twentieth of the window, is not yellow.
    if count < 0.9 * width * height:
        raise E2EError(f"{where} only {count} pixels of the {width}x{height} reminder are yellow")
    if layered:
        middle = ((picture.width - width) // 2, (picture.height - height) // 2)
        if abs(box[0] - middle[0]) > 2 or abs(box[1] - middle[1]) > 2:
            raise E2EError(f"{where} the reminder is drawn at {box}, not in the middle of the screen at {middle}")
    print(f"{where} the reminder is over the fullscreen window at {box[:2]}, {count / (width * height):.0%} yellow"
          + ("" if layered else ", and has the keyboard"))
    time.sleep(max(0.0, seen + GUARD + 0.2 - time.monotonic()))
    return alert, button, box


def reminder_gone(session, alert, how, where):
    wait_until(lambda: "visible" not in alert.states(), 5, f"the reminder to go after {how}")
    wait_until(lambda: not yellow_box(session.picture())[1], 3, f"the yellow to leave the screen after {how}")
    print(f"{where} {how} after the first second dismissed the reminder")


def wayland_alarm(args, desktop, mode):
    where = f"on {desktop.label} ({mode})"
    layered = desktop.layer_shell and mode == "wayland"
    with desktop.start(args, mode == "wayland", tz=ZONE) as session:
        with session.screenshot_on_failure(f"e2e_desktops_alarm-{desktop.name}-{mode}"):
            first = int(time.time()) + WAYLAND_LEAD
            preset_alarms(session, [first, first + AGAIN])
            app = session.start_program()
            main = session.a11y.find(app.pid, "frame", MAIN_TITLE, timeout=20)
            busy = start_busy(session, "--fullscreen")
            wait_until(lambda: "active" not in main.states(), 10, "the fullscreen window to take the keyboard")
            if first - time.time() < 1:
                raise E2EError("the fullscreen window took too long to start; the alarm came first")

            alert, _, _ = wayland_reminder(session, app, where, first, layered)
            session.key("space")
            reminder_gone(session, alert, "Space", where)

            # The person clicks back into the fullscreen window and types there.
            session.click_at(640, 600)
            session.type_text("busy")
            entry = session.a11y.find(busy.pid, "text", re.compile(".*"))
            wait_until(lambda: "busy" in entry.text(), 5, "the fullscreen window to take the typing")
            if first + AGAIN - time.time() < 1:
                raise E2EError("going back to the fullscreen window took too long; the second alarm came first")
            alert, button, box = wayland_reminder(session, app, where, first + AGAIN, layered)
            # Through X11 the button knows its place on the screen. Natively
            # the reminder does not know where the compositor put it, only
            # where the button lies in it; its yellow inside shows where it is.
            x, y, w, h = button.extents()
            if mode == "wayland":
                left, top = alert.extents()[:2]
                x, y = box[0] + x - left, box[1] + y - top
            session.click_at(x + w // 2, y + h // 2)
            reminder_gone(session, alert, f"a click on {WOKE}", where)


def wayland_second_start(args, desktop, mode):
    where = f"on {desktop.label} ({mode})"
    with desktop.start(args, mode == "wayland") as session:
        with session.screenshot_on_failure(f"e2e_desktops_second-start-{desktop.name}-{mode}"):
            first = session.start_program()
            main = session.a11y.find(first.pid, "frame", MAIN_TITLE, timeout=20)
            # Left to itself on a Wayland session with Xwayland, the clock
            # goes through X11, without a word about it.
            through_x11 = bool(session.windows(pid=first.pid))
            if through_x11 != (mode == "xwayland") or "platform plugin" in session.log(first):
                raise E2EError(f"{where} the clock went through X11: {through_x11}; "
                               f"its log:\n{session.log(first)}")
            busy = start_busy(session)
            wait_until(lambda: "active" not in main.states(), 10, "the entry to take the keyboard")
            session.type_text("busy")
            # Enter in the entry launches, as a launcher would: it hands the
            # program the compositor's token for the person's last key.
            session.key("Return")
            token = busy.stdout.readline().decode().split()[1]
            second = session.start_program(env={"XDG_ACTIVATION_TOKEN": token})
            status = session.wait_exit(second, timeout=15)
            if status != 0:
                raise E2EError(f"the second start ended with status {status}")
            try:
                wait_until(lambda: "active" in main.states(), 5, "the clock's window to have the keyboard")
            except E2EError:
                raise E2EError(f"{where} the clock's window stayed back with the token {token}: "
                               f"{sorted(main.states())}") from None
            print(f"{where} a second start with the launcher's token brought the clock forward")
            if first.poll() is not None:
                raise E2EError("the running clock ended")


def wayland_strip(args, desktop, mode):
    where = f"on {desktop.label} ({mode})"
    with desktop.start(args, mode == "wayland", tz=ZONE) as session:
        with session.screenshot_on_failure(f"e2e_desktops_strip-{desktop.name}-{mode}"):
            app = session.start_program()
            main = session.a11y.find(app.pid, "frame", MAIN_TITLE, timeout=20)
            session.a11y.find(app.pid, "menu item", STRIP_ITEM).press()
            application = session.a11y.application(app.pid)

            def strip_shown():
                if "visible" in main.states():
                    return None
                return next((w for w in application.children()
                             if w.name() != MAIN_TITLE and "visible" in w.states()), None)
            band = wait_until(strip_shown, 10, "the strip in place of the main window")
            width, height = band.extents()[2:]
            if height != STRIP_HEIGHT:
                raise E2EError(f"{where} the strip is {width}x{height}, not {STRIP_HEIGHT} high")
            digits = wait_until(lambda: green_digits(session.picture()), 5, "the strip's digits on the screen")
            if digits < width * height // 20:
                raise E2EError(f"{where} the strip shows hardly any green digits: {digits} pixels")
            print(f"{where} the strip shows its digits, {digits} green pixels")
            if mode == "wayland" and not desktop.layer_shell:
                # Without a layer shell a native window can neither place
                # itself nor stay above others: nothing more holds there.
                return

            # Through Xwayland the strip stands at the top edge (below a top
            # bar); natively the layer shell puts it where the main window
            # placed it. It stays above a window that fills the rest of the
            # screen and has the keyboard.
            if mode == "xwayland":
                rect = Window(session, [w for w in session.windows(pid=app.pid)][0]).geometry()
                if rect[1] > 40 or rect[3] != STRIP_HEIGHT:
                    raise E2EError(f"{where} the strip is at {rect}, not at the top edge")
            else:
                rect = (*STRIP_AT, width, height)
                if green_digits(session.picture(), rect) < width * height // 20:
                    raise E2EError(f"{where} the strip's digits are not at {rect}")
            start_busy(session, "--maximized")

            # A click before the compositor has placed the window goes unheeded.
            def clicked_into():
                session.click_at(640, 500)
                time.sleep(0.3)
                return "active" not in band.states() and "active" not in main.states()
            wait_until(clicked_into, 10, "the maximized window to have the keyboard after a click")
            session.type_text("busy")
            picture = session.picture(f"strip-{desktop.name}-{mode}.png")
            digits = green_digits(picture, rect)
            if digits < rect[2] * rect[3] // 20:
                raise E2EError(f"{where} the strip is covered by the window the person typed in: "
                               f"{digits} green pixels at {rect}")
            print(f"{where} the strip stays at {rect[:2]} above the focused window, {digits} green pixels")


def wayland_cases(desktop):
    """The alarm, second start and strip cases on a Wayland desktop, with
    the clock through Xwayland and natively."""
    cases = {}
    for mode in ("xwayland", "wayland"):
        cases[f"alarm-{desktop.name}-{mode}"] = lambda args, mode=mode: wayland_alarm(args, desktop, mode)
        cases[f"second-start-{desktop.name}-{mode}"] = lambda args, mode=mode: wayland_second_start(
            args, desktop, mode)
        cases[f"strip-{desktop.name}-{mode}"] = lambda args, mode=mode: wayland_strip(args, desktop, mode)
    return cases


def run_cases(cases, doc, options=()):
    """Runs the case the command line names; `options` are further required
    options (such as a tool's path) the cases read from their arguments."""
    parser = argparse.ArgumentParser(description=doc.split("\n\n")[0])
    parser.add_argument("case", choices=sorted(cases))
    parser.add_argument("--program", required=True)
    for option in options:
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    started = time.monotonic()
    cases[args.case](args)
    print(f"e2e desktops ({args.case}): passed in {time.monotonic() - started:.1f} s")
