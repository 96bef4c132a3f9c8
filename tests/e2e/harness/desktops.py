"""The cases every desktop runs, each written once, and the desktops they run
on, each an adapter that says how it starts, makes a fullscreen window,
sends a key, clicks and tells the focus:

    alarm          an alarm over a focused fullscreen window, dismissed by
                   Space after its first second; the person goes back to
                   the window, and a second alarm is dismissed by a click
    strip          the strip clock stands in for the main window at the top
                   edge and stays above a window the person uses
    second-start   a second start, after the person typed in another
                   window, brings the running clock forward (or, where the
                   desktop says so, marks it)

X11Desktop is Xvfb under one of the X11 window managers, WaylandDesktop a
desktop's Wayland session (GNOME Shell, KWin) with the clock through
Xwayland or natively, SwayDesktop sway with the clock through Xwayland and
LayerShellSway sway with the clock natively on its layer shell. cases()
makes the table a test script runs (run_cases) from desktops and
scenarios.
"""

import argparse
import math
import os
import re
import subprocess
import time

from PIL import ImageChops

from .constants import (AGAIN, ALARM_ITEM, BACK_ITEM, MAIN_TITLE, OPTIONS_TITLE, REMINDER_TITLE,
                        SETUP_MENU, STRIP_AT, STRIP_HEIGHT, STRIP_ITEM, WOKE, YES, ZONE)
from .core import E2EError, wait_until
from .flows import Slot, clock_text, preset_alarms, press, set_slots, wait_live
from .input import VirtualInput
from .pictures import green_digits, overlap, yellow_box, yellow_share
from .session import Session
from .sound import write_tone
from .sway import SwaySession
from .xwindows import Window, frame_rect, stacking, user_time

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


def start_busy(session, *options):
    """A native GTK window with an entry, which takes the keyboard as it
    comes up; returns its process, whose output tells tokens."""
    proc = session.spawn(["gjs", BUSY_WINDOW, *options], name="busy", stdout=subprocess.PIPE)
    session.a11y.find(proc.pid, "frame", "Busy", timeout=20)
    return proc


def holds_within(predicate, seconds):
    """Whether predicate() comes true within `seconds`, asked as often as a
    wait_until; unlike it, running out is an answer, not a failure."""
    deadline = time.monotonic() + seconds
    while not predicate():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


# -- the cases ----------------------------------------------------------------

def alarm(desktop):
    """Two alarms AGAIN s apart (one where the desktop's row says so) go off
    over a window that fills the screen and has the keyboard. The reminder
    is seen over it (and holds the keyboard where the desktop tells);
    Space after the first second dismisses it. The person goes back to
    the window; at the second alarm a click on the button after the first
    second dismisses it."""
    with desktop.open("alarm") as session:
        with session.screenshot_on_failure(f"{desktop.test}_alarm-{desktop.name}"):
            app, seconds = desktop.arm()
            window = desktop.make_fullscreen(app)
            if seconds[0] - time.time() < 1:
                raise E2EError(f"{desktop.fullscreen} took too long to start; the alarm came first")
            reminder = desktop.wait_reminder(app, window, seconds[0])
            desktop.press_space()
            desktop.wait_gone(reminder, "Space")
            if len(seconds) == 1:
                return
            desktop.go_back(window)
            if seconds[1] - time.time() < 1:
                raise E2EError(f"going back to {desktop.fullscreen} took too long; the second alarm came first")
            reminder = desktop.wait_reminder(app, window, seconds[1])
            desktop.click_woke(app, reminder)
            desktop.wait_gone(reminder, f"a click on {WOKE}")


def strip(desktop):
    """The strip clock, chosen in the main window's menu, stands in for it at
    the top edge; it stays drawn above a window the person then uses
    (where the desktop lets a window stay above), and where the desktop's
    row says so its menu brings the main window back."""
    with desktop.open("strip") as session:
        with session.screenshot_on_failure(f"{desktop.test}_strip-{desktop.name}"):
            app = desktop.start_clock()
            band = desktop.open_strip(app)
            if band is None:
                return
            window = desktop.use_window_under(band)
            desktop.check_strip_above(band, window)
            desktop.back_from_strip(app, band, window)


def second_start(desktop):
    """The clock runs and the person has just typed in another window: a
    second start, handed what a launcher hands it on that desktop, ends
    with status 0 and the running clock's window comes forward with the
    keyboard (or is marked, where the desktop does that instead); the
    running clock goes on."""
    with desktop.open("second-start") as session:
        with session.screenshot_on_failure(f"{desktop.test}_second-start-{desktop.name}"):
            first = session.start_program()
            main = desktop.main_window(first)
            other, env = desktop.type_elsewhere(first, main)
            started = time.monotonic()
            second = session.start_program(env=env)
            status = session.wait_exit(second, timeout=15)
            if status != 0:
                raise E2EError(f"the second start ended with status {status}")
            desktop.check_brought_forward(main, other, env, started)
            if first.poll() is not None:
                raise E2EError("the running clock ended")


SCENARIOS = {"alarm": alarm, "strip": strip, "second-start": second_start}


def cases(desktops, scenarios=SCENARIOS):
    """The table of cases, "SCENARIO-NAME", for `desktops` ({NAME: a
    function of the command line's arguments that makes the desktop})."""
    return {f"{scenario}-{name}": (lambda args, run=run, make=make: run(make(args)))
            for name, make in desktops.items() for scenario, run in scenarios.items()}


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


class Desktop:
    """What the cases ask a desktop. `test` begins the CTest names (and the
    failure's screenshot), `name` ends them, `where` begins what the cases
    print and `fullscreen` names the window that fills the screen."""

    test = "e2e_desktops"
    fullscreen = "the terminal"

    def __init__(self, args, name, where):
        self.args, self.name, self.where = args, name, where
        self.session = None

    def open(self, scenario):
        self.session = self.new_session(scenario)
        return self.session

    def press_space(self):
        self.session.key("space")

    def back_from_strip(self, app, band, window):
        """Where the row tests the strip's menu: it brings the main window
        back. Elsewhere nothing."""


# -- X11 ----------------------------------------------------------------------

def arm_twice(session, app, wave):
    """Slot 1 a few seconds ahead and slot 2 AGAIN seconds after it; returns
    both seconds."""
    session.wait_window(MAIN_TITLE, pid=app.pid)
    session.a11y.choose_menu(app.pid, SETUP_MENU, ALARM_ITEM)
    options = session.wait_window(OPTIONS_TITLE, pid=app.pid)
    first = set_slots(session, app, {1: wave, 2: wave})
    Slot(session, app, 2).time.set_text(clock_text(first + AGAIN))
    press(session, app, "push button", YES)
    session.wait_window_gone(options)
    return first, first + AGAIN


def reminder_in_front(session, app, terminal, wm, second):
    """Waits for the alarm of `second`; its reminder must have the keyboard
    and show yellow over the terminal. Returns it and when it was seen."""
    reminder = session.wait_window(REMINDER_TITLE, pid=app.pid, timeout=second - time.time() + 30)
    seen = time.monotonic()
    button = session.a11y.find(app.pid, "push button", WOKE)
    try:
        wait_until(lambda: session.has_focus(reminder) and "focused" in button.states(), 3,
                   "the reminder's button to have the keyboard")
    except E2EError:
        raise E2EError(f"under {wm} the keyboard stays in 0x{session.focused_window() or 0:x} "
                       f"(terminal 0x{terminal.id:x}, reminder 0x{reminder.id:x}); "
                       f"the button's states: {sorted(button.states())}") from None

    rect = reminder.geometry()
    if overlap(terminal.geometry(), rect) < rect[2] * rect[3]:
        raise E2EError(f"the terminal {terminal.geometry()} does not lie under the reminder {rect}")
    order = stacking(session)
    if order[-1] != reminder.id:
        raise E2EError(f"the reminder is not on top: stacking {[hex(w) for w in order]}")
    share = yellow_share(session.picture(f"alarm-{wm}.png"), rect)
    # Only the button, a twentieth of the window, is not yellow.
    if share < 0.9:
        raise E2EError(f"under {wm} only {share:.0%} of the reminder's place is yellow on the screen")
    print(f"under {wm} the reminder has the keyboard and is on top over the fullscreen terminal, "
          f"{share:.0%} yellow")
    wait_live(session, app, seen)
    return reminder


class X11Desktop(Desktop):
    """Xvfb under one of session.WINDOW_MANAGERS. The alarms are set in the
    options window with a tone that plays unrecorded; xterm fills the
    screen; keys and clicks go in through XTEST; the focus and the
    stacking are the X server's and the window manager's."""

    def __init__(self, args, wm):
        super().__init__(args, wm, f"under {wm}")
        self.wm = wm

    def new_session(self, scenario):
        options = {"alarm": {"sound": True, "record": False, "tz": ZONE, "accessibility": True},
                   "strip": {"tz": ZONE}, "second-start": {}}[scenario]
        return Session(self.args.program, window_manager=self.wm, **options)

    # alarm

    def arm(self):
        wave = os.path.join(self.session.dir, "tone.wav")
        write_tone(wave)
        app = self.session.start_program()
        return app, arm_twice(self.session, app, wave)

    def make_fullscreen(self, app):
        session = self.session
        terminal = start_terminal(session, "-fullscreen")
        wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" in terminal.wm_state(),
                   10, "the terminal to fill the screen")
        return terminal

    def wait_reminder(self, app, terminal, second):
        return reminder_in_front(self.session, app, terminal, self.wm, second)

    def wait_gone(self, reminder, how):
        self.session.wait_window_gone(reminder, timeout=5)
        print(f"{self.where} {how} after the first second dismissed the reminder")

    def go_back(self, terminal):
        # The person goes back to the terminal until slot 2 goes off.
        session = self.session
        session.click_at(terminal.geometry()[2] - 20, terminal.geometry()[3] - 20)
        wait_until(lambda: session.has_focus(terminal), 5, "the terminal to have the keyboard again")

    def click_woke(self, app, reminder):
        self.session.click_at(*self.session.a11y.find(app.pid, "push button", WOKE).centre())

    # strip

    def start_clock(self):
        return self.session.start_program()

    def open_strip(self, app):
        return open_strip(self.session, app, self.where)

    def use_window_under(self, band):
        # The person clicks into a terminal over the top edge and types.
        # mutter leaves the keyboard with the strip when the terminal
        # comes up; the person's click gives it to the terminal.
        session = self.session
        terminal = start_terminal(session, "-geometry", "160x20+0+0", focused=False)

        # A click before mutter has framed the window goes unheeded.
        def clicked_into():
            session.click_at(200, 200)
            return holds_within(lambda: session.has_focus(terminal), 0.5)
        wait_until(clicked_into, 10, "the terminal to have the keyboard after a click")
        session.type_text("busy")
        return terminal

    def check_strip_above(self, band, terminal):
        session, wm = self.session, self.wm
        band, rect = band
        covered = overlap(frame_rect(session, terminal), rect)
        if covered < rect[2] * rect[3] // 2:
            raise E2EError(f"the terminal {frame_rect(session, terminal)} hardly lies under the strip {rect}")
        order = stacking(session)
        if band.id not in order or order.index(band.id) < order.index(terminal.id):
            raise E2EError(f"under {wm} the strip is below the terminal: stacking {[hex(w) for w in order]}")
        picture = session.picture(f"strip-{wm}.png")
        digits = green_digits(picture, rect)
        if digits < rect[2] * rect[3] // 20:
            raise E2EError(f"under {wm} the strip shows hardly any green digits on the screen: {digits} pixels")
        print(f"under {wm} the strip stays at {rect[:2]} above the focused terminal, "
              f"{digits} green pixels")

    # second start

    def main_window(self, first):
        session = self.session
        return (session.wait_window(MAIN_TITLE, pid=first.pid),
                session.a11y.find(first.pid, "frame", MAIN_TITLE))

    def type_elsewhere(self, first, main):
        session = self.session
        _, frame = main
        # A GTK entry, as most terminals and editors are: it tells the
        # window manager when it was typed into (_NET_WM_USER_TIME),
        # which xterm does not.
        entry = session.spawn(["zenity", "--entry", "--title", "Busy", "--text", "Typing here",
                               "--width", "700", "--height", "500"],
                              name="zenity")
        other = session.wait_window("Busy", pid=entry.pid)
        wait_until(lambda: session.has_focus(other), 10, "the entry to have the keyboard")
        session.type_text("busy")
        wait_until(lambda: stacking(session)[-1] == other.id, 5, "the entry on top")
        # The clock hears that it lost the focus a moment after the window manager moved it.
        try:
            wait_until(lambda: "active" not in frame.states(), 5, "the clock's window to be inactive")
        except E2EError:
            raise E2EError("the clock's window is still active under the entry") from None
        # What a launcher clicked after the typing hands the program it starts.
        startup_id = f"e2e-launcher-{os.getpid()}_TIME{user_time(session, other) + 1}"
        return other, {"DESKTOP_STARTUP_ID": startup_id}

    def check_brought_forward(self, main, other, env, started):
        session, wm = self.session, self.wm
        main, frame = main
        try:
            wait_until(lambda: stacking(session)[-1] == main.id and session.has_focus(main)
                       and "active" in frame.states(), 5, "the clock's window in front with the keyboard")
        except E2EError:
            raise E2EError(f"under {wm} the clock's window stayed back: stacking "
                           f"{[hex(w) for w in stacking(session)]}, clock 0x{main.id:x}, "
                           f"keyboard in 0x{session.focused_window() or 0:x}") from None
        print(f"under {wm} a second start brought the clock forward in "
              f"{time.monotonic() - started:.2f} s")
        given = main.startup_id()
        if given != env["DESKTOP_STARTUP_ID"]:
            raise E2EError(f"the clock's window does not carry the launcher's startup id: {given!r}")


# -- a desktop's Wayland session: GNOME Shell, KWin --------------------------

WAYLAND_LEAD = 10  # seconds from the start to the first alarm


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
    wait_live(session, app, seen)
    return alert, button, box


class WaylandDesktop(Desktop):
    """A desktop's Wayland session with its Xwayland: `start` makes the
    session (from the command line's arguments, whether the clock runs
    natively, and the Session's options), `label` names the desktop, and
    `layer_shell` says whether it offers the layer shell, on which the
    clock natively places its strip and its reminder. The clock runs
    through Xwayland (mode "xwayland", its own choice there) or natively
    ("wayland"); the windows the person uses are native GTK ones
    (busy_window.js), the alarms are remembered settings, and the cases
    tell the focus from the accessibility bus."""

    fullscreen = "the fullscreen window"

    def __init__(self, args, start, short, label, layer_shell, mode):
        super().__init__(args, f"{short}-{mode}", f"on {label} ({mode})")
        self.start, self.mode, self.layer_shell = start, mode, layer_shell
        self.native = mode == "wayland"
        self.layered = layer_shell and self.native

    def new_session(self, scenario):
        options = {} if scenario == "second-start" else {"tz": ZONE}
        return self.start(self.args, self.native, **options)

    # alarm

    def arm(self):
        first = int(time.time()) + WAYLAND_LEAD
        preset_alarms(self.session, [first, first + AGAIN])
        app = self.session.start_program()
        self.session.a11y.find(app.pid, "frame", MAIN_TITLE, timeout=20)
        return app, [first, first + AGAIN]

    def make_fullscreen(self, app):
        main = self.session.a11y.find(app.pid, "frame", MAIN_TITLE)
        busy = start_busy(self.session, "--fullscreen")
        wait_until(lambda: "active" not in main.states(), 10, "the fullscreen window to take the keyboard")
        return busy

    def wait_reminder(self, app, busy, second):
        return wayland_reminder(self.session, app, self.where, second, self.layered)

    def wait_gone(self, reminder, how):
        alert, _, _ = reminder
        session = self.session
        wait_until(lambda: "visible" not in alert.states(), 5, f"the reminder to go after {how}")
        wait_until(lambda: not yellow_box(session.picture())[1], 3, f"the yellow to leave the screen after {how}")
        print(f"{self.where} {how} after the first second dismissed the reminder")

    def go_back(self, busy):
        # The person clicks back into the fullscreen window and types there.
        session = self.session
        session.click_at(640, 600)
        session.type_text("busy")
        entry = session.a11y.find(busy.pid, "text", re.compile(".*"))
        wait_until(lambda: "busy" in entry.text(), 5, "the fullscreen window to take the typing")

    def click_woke(self, app, reminder):
        alert, button, box = reminder
        # Through X11 the button knows its place on the screen. Natively
        # the reminder does not know where the compositor put it, only
        # where the button lies in it; its yellow inside shows where it is.
        x, y, w, h = button.extents()
        if self.native:
            left, top = alert.extents()[:2]
            x, y = box[0] + x - left, box[1] + y - top
        self.session.click_at(x + w // 2, y + h // 2)

    # strip

    def start_clock(self):
        app = self.session.start_program()
        self.session.a11y.find(app.pid, "frame", MAIN_TITLE, timeout=20)
        return app

    def open_strip(self, app):
        session, where = self.session, self.where
        main = session.a11y.find(app.pid, "frame", MAIN_TITLE)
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
        if self.native and not self.layer_shell:
            # Without a layer shell a native window can neither place
            # itself nor stay above others: nothing more holds there.
            return None

        # Through Xwayland the strip stands at the top edge (below a top
        # bar); natively the layer shell puts it where the main window
        # placed it. It stays above a window that fills the rest of the
        # screen and has the keyboard.
        if not self.native:
            rect = Window(session, [w for w in session.windows(pid=app.pid)][0]).geometry()
            if rect[1] > 40 or rect[3] != STRIP_HEIGHT:
                raise E2EError(f"{where} the strip is at {rect}, not at the top edge")
        else:
            rect = (*STRIP_AT, width, height)
            if green_digits(session.picture(), rect) < width * height // 20:
                raise E2EError(f"{where} the strip's digits are not at {rect}")
        return main, band, rect

    def use_window_under(self, strip):
        session = self.session
        main, band, _ = strip
        start_busy(session, "--maximized")

        # A click before the compositor has placed the window goes unheeded.
        def clicked_into():
            session.click_at(640, 500)
            return holds_within(lambda: "active" not in band.states() and "active" not in main.states(), 0.3)
        wait_until(clicked_into, 10, "the maximized window to have the keyboard after a click")
        session.type_text("busy")

    def check_strip_above(self, strip, window):
        _, _, rect = strip
        picture = self.session.picture(f"strip-{self.name}.png")
        digits = green_digits(picture, rect)
        if digits < rect[2] * rect[3] // 20:
            raise E2EError(f"{self.where} the strip is covered by the window the person typed in: "
                           f"{digits} green pixels at {rect}")
        print(f"{self.where} the strip stays at {rect[:2]} above the focused window, {digits} green pixels")

    # second start

    def main_window(self, first):
        session, where = self.session, self.where
        main = session.a11y.find(first.pid, "frame", MAIN_TITLE, timeout=20)
        # Left to itself on a Wayland session with Xwayland, the clock
        # goes through X11, without a word about it.
        through_x11 = bool(session.windows(pid=first.pid))
        if through_x11 != (not self.native) or "platform plugin" in session.log(first):
            raise E2EError(f"{where} the clock went through X11: {through_x11}; "
                           f"its log:\n{session.log(first)}")
        return main

    def type_elsewhere(self, first, main):
        session = self.session
        busy = start_busy(session)
        wait_until(lambda: "active" not in main.states(), 10, "the entry to take the keyboard")
        session.type_text("busy")
        # Enter in the entry launches, as a launcher would: it hands the
        # program the compositor's token for the person's last key.
        session.key("Return")
        token = busy.stdout.readline().decode().split()[1]
        return busy, {"XDG_ACTIVATION_TOKEN": token}

    def check_brought_forward(self, main, busy, env, started):
        try:
            wait_until(lambda: "active" in main.states(), 5, "the clock's window to have the keyboard")
        except E2EError:
            raise E2EError(f"{self.where} the clock's window stayed back with the token "
                           f"{env['XDG_ACTIVATION_TOKEN']}: {sorted(main.states())}") from None
        print(f"{self.where} a second start with the launcher's token brought the clock forward")


def wayland_desktops(start, short, label, layer_shell):
    """The rows of one Wayland desktop: the clock through Xwayland and
    natively."""
    return {f"{short}-{mode}": (lambda args, mode=mode: WaylandDesktop(args, start, short, label, layer_shell, mode))
            for mode in ("xwayland", "wayland")}


# -- sway -----------------------------------------------------------------------

SWAY_LEAD = 8  # seconds from the start to the first alarm


def reminder_over_fullscreen(session, app, covering, second, focused=True):
    """On sway: waits for the alarm of `second`; its reminder must show
    yellow over the window whose sway node covering() gives, still
    fullscreen, and (if `focused`) its button have the keyboard. Returns
    it once the first second has passed."""
    reminder = session.wait_window(REMINDER_TITLE, pid=app.pid, timeout=second - time.time() + 30)
    seen = time.monotonic()
    button = session.a11y.find(app.pid, "push button", WOKE)
    rect = reminder.geometry()

    def drawn():
        share = yellow_share(session.picture("alarm-sway.png"), rect)
        # Only the button, a twentieth of the window, is not yellow.
        return share if share >= 0.9 else None
    try:
        share = wait_until(drawn, 3, "the reminder to be drawn")
    except E2EError:
        share = yellow_share(session.picture("alarm-sway.png"), rect)
        raise E2EError(f"on sway only {share:.0%} of the reminder's place {rect} is yellow on the screen") from None
    if focused:
        wait_until(lambda: "focused" in button.states(), 3, f"{WOKE} to have the keyboard")
    if (covering() or {}).get("fullscreen_mode") != 1:
        raise E2EError(f"the window under the reminder no longer fills the screen: {covering()}")
    print(f"on sway the reminder is drawn over the fullscreen window ({share:.0%} yellow)"
          + (" and its button has the keyboard" if focused else ""))
    wait_live(session, app, seen)
    return reminder


def native_window(session, what):
    """A native Wayland window (a GTK entry) with the keyboard; returns a
    function that gives its node in sway's tree."""
    session.spawn(["zenity", "--entry", "--title", "Busy", "--text", "Typing here"], name="zenity",
                  env={"GDK_BACKEND": "wayland"})

    def native():
        return next((v for v in session.views() if v.get("app_id") == "zenity"), None)
    wait_until(lambda: (native() or {}).get("focused"), 10, what)
    return native


def native_fullscreen(session, what):
    """native_window, made to fill the screen."""
    native = native_window(session, what)
    session.swaymsg(f"[con_id={native()['id']}] fullscreen enable")
    wait_until(lambda: native()["fullscreen_mode"] == 1, 5, "the native window to fill the screen")
    return native


class SwayDesktop(Desktop):
    """sway on its headless backend with the clock through Xwayland, its
    default there. Keys and clicks go in through Xwayland's XTEST; the
    focus and the fullscreen state come from sway's tree. With
    `over_native` the alarm comes once, over a native Wayland window, and
    Qt is not told the reminder has the focus; `activation` is sway's
    focus_on_window_activation (None: its default, "urgent")."""

    def __init__(self, args, name, over_native=False, activation=None):
        super().__init__(args, name, "on sway")
        self.over_native, self.activation = over_native, activation
        if over_native:
            self.fullscreen = "the native window"

    def new_session(self, scenario):
        if scenario == "strip":
            # Without a title bar the terminal starts at the top edge, under the strip.
            return SwaySession(self.args.program, config=["default_border none"], tz=ZONE)
        if scenario == "second-start":
            config = [f"focus_on_window_activation {self.activation}"] if self.activation else []
            return SwaySession(self.args.program, config=config)
        return SwaySession(self.args.program, tz=ZONE)

    # alarm

    def arm(self):
        first = math.ceil(time.time()) + SWAY_LEAD
        seconds = [first] if self.over_native else [first, first + AGAIN]
        preset_alarms(self.session, seconds)
        app = self.session.start_program()
        self.session.wait_window(MAIN_TITLE, pid=app.pid)
        return app, seconds

    def make_fullscreen(self, app):
        session = self.session
        if self.over_native:
            return None, native_fullscreen(session, "a native Wayland window with the keyboard")
        typed = os.path.join(session.dir, "typed.txt")
        terminal = start_terminal(session, "-fullscreen", "-e", "sh", "-c", f"cat > {typed}")
        wait_until(lambda: (session.view(terminal) or {}).get("fullscreen_mode") == 1, 10,
                   "the terminal to fill the screen")
        return terminal, lambda: session.view(terminal)

    def wait_reminder(self, app, window, second):
        # Over a native window Qt is not told that the reminder has the focus
        # when no X11 window had it before; its keyboard grab still brings it the keys.
        return reminder_over_fullscreen(self.session, app, window[1], second, focused=not self.over_native)

    def wait_gone(self, reminder, how):
        self.session.wait_window_gone(reminder, timeout=5)
        print(f"on sway {how} after the first second dismissed the reminder"
              + (" over the native window" if self.over_native else ""))

    def go_back(self, window):
        # The reminder let the keyboard go: the person types on in the terminal.
        session = self.session
        terminal = window[0]
        typed = os.path.join(session.dir, "typed.txt")
        wait_until(lambda: session.has_focus(terminal), 5, "the terminal to have the keyboard again")
        session.type_text("awake\n")
        wait_until(lambda: os.path.exists(typed) and open(typed).read() == "awake\n", 5,
                   "the terminal to get what was typed after the dismissal")
        print("on sway the terminal has the keyboard again after the dismissal")

    def click_woke(self, app, reminder):
        self.session.click_at(*self.session.a11y.find(app.pid, "push button", WOKE).centre())

    # strip

    def start_clock(self):
        return self.session.start_program()

    def open_strip(self, app):
        session = self.session
        band, rect = open_strip(session, app, self.where)
        if session.view(band):
            raise E2EError(f"sway manages the strip: {session.view(band)}")
        return band, rect

    def use_window_under(self, band):
        # sway gives a new terminal the whole screen and the keyboard.
        terminal = start_terminal(self.session)
        self.session.type_text("busy")
        return terminal

    def check_strip_above(self, band, terminal):
        _, rect = band
        if overlap(terminal.geometry(), rect) < rect[2] * rect[3]:
            raise E2EError(f"the terminal {terminal.geometry()} does not lie under the strip {rect}")
        digits = green_digits(self.session.picture("strip-sway.png"), rect)
        if digits < rect[2] * rect[3] // 20:
            raise E2EError(f"on sway the strip shows hardly any green digits on the screen: {digits} pixels")
        print(f"on sway the strip stands at {rect[:2]} over the focused terminal, {digits} green pixels")

    def back_from_strip(self, app, band, terminal):
        # Its menu brings the main window back. The terminal goes first:
        # xdotool's click reaches the X window stacked highest, which sway
        # does not keep in the order it draws, as its own pointer does.
        session = self.session
        band, rect = band
        session.swaymsg(f"[id={terminal.id}] kill")
        session.wait_window_gone(terminal)
        before = set(session.windows(pid=app.pid))
        session.click_at(rect[0] + rect[2] // 2, rect[1] + rect[3] // 2, button=3)
        wait_until(lambda: set(session.windows(pid=app.pid)) - before, 5, "the strip's menu after a right click")
        session.a11y.find(app.pid, "menu item", BACK_ITEM).press()
        session.wait_window(MAIN_TITLE, pid=app.pid)
        session.wait_window_gone(band)
        print("on sway the strip's menu brought the main window back")

    # second start

    def main_window(self, first):
        return self.session.wait_window(MAIN_TITLE, pid=first.pid)

    def type_elsewhere(self, first, main):
        session = self.session
        terminal = start_terminal(session)
        session.type_text("busy")
        if (session.view(main) or {}).get("urgent"):
            raise E2EError("the clock's window is urgent before the second start")
        return terminal, None

    def check_brought_forward(self, main, terminal, env, started):
        session = self.session
        if self.activation == "focus":
            wait_until(lambda: session.has_focus(main), 5, "the clock's window to have the keyboard")
            print("on sway with focus_on_window_activation focus a second start brought the clock forward")
        else:
            wait_until(lambda: (session.view(main) or {}).get("urgent"), 5, "the clock's window to be urgent")
            if not session.has_focus(terminal):
                raise E2EError(f"the keyboard left the terminal for 0x{session.focused_window() or 0:x}")
            print("on sway by default a second start marks the clock's window urgent; "
                  "the terminal keeps the keyboard")


# -- sway's layer shell, the clock natively on Wayland ------------------------

SCREEN = (1024, 768)
# Wider than the strip: its last digit, the one that changes every second, lies inside.
STRIP = (*STRIP_AT, 200, STRIP_HEIGHT)
REMINDER_SIZE = (304, 219)
# The middle of "Я проснулся!" in the reminder. The accessibility bus cannot
# tell where it is on the screen: Qt does not know where the compositor put
# the layer surface.
WOKE_AT = (100 + 52, 97 + 12)


def region(picture, rect):
    return picture.crop((rect[0], rect[1], rect[0] + rect[2], rect[1] + rect[3]))


class LayerShellSway(Desktop):
    """Quillbell natively on Wayland (QT_QPA_PLATFORM=wayland) on sway's
    headless backend, where the reminder and the strip are layer-shell
    surfaces that sway does not manage: they are found on sway's screen.
    Keys go in through wtype's virtual keyboard, clicks through the
    virtual pointer (the command line's --input tool)."""

    test = "e2e_layer_shell"
    fullscreen = "the native window"
    # Green pixels that show the strip's digits in STRIP.
    ENOUGH = STRIP[2] * STRIP[3] // 40

    def __init__(self, args):
        super().__init__(args, "sway", "natively on sway")

    def new_session(self, scenario):
        config = ["default_border none"] if scenario == "strip" else []
        return SwaySession(self.args.program, config=config, tz=ZONE, accessibility=True)

    def start_clock(self):
        """The clock natively on Wayland, once its main window is on sway."""
        session = self.session
        app = session.start_program(env={"QT_QPA_PLATFORM": "wayland"})
        wait_until(lambda: [v for v in session.views() if v.get("pid") == app.pid], 20,
                   "the main window on sway, natively on Wayland")
        return app

    def virtual_pointer(self):
        """The tests' pointer on sway's headless output, which has none."""
        pointer = VirtualInput(self.session, self.args.input, *SCREEN)
        # The clock's connection hears that the seat has a pointer now.
        time.sleep(0.5)
        return pointer

    # alarm

    def arm(self):
        first = math.ceil(time.time()) + SWAY_LEAD
        preset_alarms(self.session, [first, first + AGAIN])
        return self.start_clock(), [first, first + AGAIN]

    def make_fullscreen(self, app):
        return native_fullscreen(self.session, "a native window with the keyboard")

    def wait_reminder(self, app, native, second):
        """Waits for the alarm of `second`: the reminder must be drawn yellow
        in the middle of the screen over the native window, still
        fullscreen. Returns its place once the first second has passed."""
        session = self.session

        def drawn():
            box, count = yellow_box(session.picture("alarm.png"))
            return (box, time.monotonic()) if count >= REMINDER_SIZE[0] * REMINDER_SIZE[1] * 0.8 else None
        box, seen = wait_until(drawn, second - time.time() + 10, "the reminder drawn on sway's screen")
        middle = ((SCREEN[0] - REMINDER_SIZE[0]) // 2, (SCREEN[1] - REMINDER_SIZE[1]) // 2)
        if abs(box[0] - middle[0]) > 2 or abs(box[1] - middle[1]) > 2:
            raise E2EError(f"the reminder is drawn at {box}, not in the middle of the screen at {middle}")
        if native().get("fullscreen_mode") != 1:
            raise E2EError(f"the window under the reminder no longer fills the screen: {native()}")
        print(f"natively on sway the reminder is drawn at {box} over the fullscreen window")
        wait_live(session, app, seen)
        return box

    def press_space(self):
        # The virtual keyboard comes first: the clock hears the seat has a keyboard, then the key.
        self.session.run(["wtype", "-s", "1000", "-k", "space"])

    def wait_gone(self, box, how):
        session = self.session
        wait_until(lambda: yellow_box(session.picture("gone.png"))[1] == 0, 5, f"the reminder to go after {how}")
        print(f"{how} after the first second dismissed the reminder")

    def go_back(self, native):
        wait_until(lambda: native()["focused"], 5, "the native window to have the keyboard again")

    def click_woke(self, app, box):
        pointer = self.virtual_pointer()
        try:
            pointer.click(box[0] + WOKE_AT[0], box[1] + WOKE_AT[1])
        finally:
            pointer.close()

    # strip

    def clock_views(self, app):
        return [v for v in self.session.views() if v.get("pid") == app.pid]

    def digits(self, name):
        return green_digits(self.session.picture(name), STRIP)

    def open_strip(self, app):
        session = self.session
        session.a11y.find(app.pid, "menu item", STRIP_ITEM).press()
        wait_until(lambda: not self.clock_views(app), 10, "the main window to give way to the strip")
        wait_until(lambda: self.digits("strip.png") >= self.ENOUGH, 10, "the strip's digits at the top edge")
        print(f"natively on sway the strip stands at {STRIP_AT}, {self.digits('strip.png')} green pixels, "
              "and sway manages no window of the clock")
        return STRIP

    def use_window_under(self, band):
        return native_window(self.session, "a native window with the keyboard")

    def check_strip_above(self, band, native):
        session = self.session
        rect = native()["rect"]
        if overlap((rect["x"], rect["y"], rect["width"], rect["height"]), STRIP) < STRIP[2] * STRIP[3]:
            raise E2EError(f"the native window {rect} does not lie under the strip {STRIP}")
        before = region(session.picture("over.png"), STRIP)
        if green_digits(before) < self.ENOUGH:
            raise E2EError("the strip is not drawn over the native window")

        def ticked():
            return ImageChops.difference(before, region(session.picture("tick.png"), STRIP)).getbbox()
        wait_until(ticked, 3, "the strip's seconds to change")
        print("natively on sway the strip stays drawn over a native window, and ticks")

    def back_from_strip(self, app, band, native):
        session = self.session
        pointer = self.virtual_pointer()
        try:
            below = (STRIP_AT[0], STRIP_AT[1] + STRIP_HEIGHT, 80, 20)
            closed = region(session.picture("closed.png"), below)
            pointer.click(STRIP_AT[0] + 20, STRIP_AT[1] + STRIP_HEIGHT // 2, button="right")
            wait_until(lambda: ImageChops.difference(closed, region(session.picture("menu.png"), below))
                       .getbbox(), 5, "the strip's menu below it after a right click")
            print("a right click on the strip opened its menu below it")
            pointer.click(STRIP_AT[0] + 30, STRIP_AT[1] + STRIP_HEIGHT + 12)
            wait_until(lambda: self.clock_views(app), 10, "the main window back after the menu's item")
        finally:
            pointer.close()
        wait_until(lambda: self.digits("gone.png") < self.ENOUGH // 4, 5, "the strip to go")
        print("the menu's item brought the main window back, and the strip went")
