#!/usr/bin/env python3
"""The clock on the desktops people use.

    test_desktops.py xwayland-default --program P
        A Wayland session that runs Xwayland (WAYLAND_DISPLAY and
        XDG_SESSION_TYPE=wayland beside DISPLAY, no QT_QPA_PLATFORM): the
        clock comes up through X11 at once, with no warning about a missing
        Wayland plugin. With QT_QPA_PLATFORM set by the person, their choice
        is left alone.

    test_desktops.py alarm-WM --program P
        Under the window manager WM (openbox, xfwm4, kwin_x11, mutter), a
        terminal fills the screen and has the keyboard when the alarm goes
        off: the reminder shows yellow over it, its button has the keyboard,
        and Space after the first second dismisses it. The person clicks
        back into the terminal; at a second alarm the same holds, and a
        click on the button after the first second dismisses it.

    test_desktops.py second-start-WM --program P
        Under WM the clock's window is up and another window has just been
        typed into: a second start, launched with a startup id dated after
        the typing, brings the clock's window to the front with the
        keyboard, and the clock's window carries that startup id.

    test_desktops.py notification-token-mutter --program P
        Under mutter an alarm rings; the person types in another window,
        then picks the alarm's action on the notification, whose server
        hands over an activation token first (notification protocol 1.2):
        the alarm ends and the clock's window comes forward with the
        keyboard, carrying that token.

    test_desktops.py strip-WM --program P
        Under WM the strip clock, chosen through the accessibility bus,
        stands at the top edge and stays there above a terminal the person
        clicked into and types in, its green digits seen on the screen.

    test_desktops.py alarm-gnome-MODE --program P
    test_desktops.py second-start-gnome-MODE --program P
    test_desktops.py strip-gnome-MODE --program P
        The same three on GNOME Shell 43's headless Wayland session
        (gnome_session.py), with the clock through Xwayland (MODE xwayland,
        its own choice there) or native (MODE wayland). The window the person
        types in is a native GTK one. The alarms are set through the
        remembered settings. The second start gets the activation token that
        window, acting as the launcher, got from mutter for the person's last
        key; after the first alarm the person clicks back into the
        fullscreen window and types there. Natively the strip is only
        checked to show its digits: GNOME lets no native window place itself
        or stay above. test_plasma.py runs the same on KDE Plasma's KWin.
"""

import argparse
import collections
import json
import os
import re
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gnome_session import GnomeShellSession  # noqa: E402
from PIL import ImageChops  # noqa: E402
from quillbell_e2e import WINDOW_MANAGERS, E2EError, Session, Window, wait_until  # noqa: E402
from test_alarm import (ALARM_ITEM, MAIN_TITLE, OPTIONS_TITLE, REMINDER_TITLE,  # noqa: E402
                        SETUP_MENU, WOKE, YELLOW, YES, ZONE, Slot, clock_text, overlap, press,
                        stacking, write_tone)
from test_reminder import GUARD, frame_rect, set_alarm  # noqa: E402
from test_side_windows import STRIP_AT, STRIP_HEIGHT  # noqa: E402

AGAIN = 8  # seconds from slot 1's alarm to slot 2's
STRIP_ITEM = "Только часы..."

# A Wayland display nobody serves: the clock must not need it.
WAYLAND_SESSION = {"WAYLAND_DISPLAY": "wayland-quillbell-e2e", "XDG_SESSION_TYPE": "wayland"}


def xwayland_default(args):
    with Session(args.program) as session:
        app = session.start_program(env=WAYLAND_SESSION)
        session.wait_window(MAIN_TITLE, pid=app.pid)
        log = session.log(app)
        if "platform plugin" in log:
            raise E2EError(f"the clock warned about its platform:\n{log}")
        print("on a Wayland session with Xwayland: through X11, no warning")
        app.terminate()
        session.wait_exit(app)

        chosen = session.start_program(env={**WAYLAND_SESSION, "QT_QPA_PLATFORM": "wayland"})
        status = session.wait_exit(chosen, timeout=15)
        log = session.log(chosen)
        if status == 0 or "wayland" not in log:
            raise E2EError(f"QT_QPA_PLATFORM=wayland was not followed (status {status}):\n{log}")
        print(f"QT_QPA_PLATFORM=wayland followed: Qt tried Wayland and ended with status {status}")


def start_terminal(session, *options, focused=True):
    """An xterm, once shown and, if `focused`, given the keyboard by the
    window manager."""
    proc = session.spawn(["xterm", "-fa", "DejaVu Sans Mono", "-fs", "12", *options], name="xterm")
    terminal = Window(session, wait_until(lambda: session.windows(pid=proc.pid), 20, "the terminal")[0])
    if focused:
        wait_until(lambda: session.has_focus(terminal), 10, "the terminal to have the keyboard")
    return terminal


def yellow_share(picture, rect):
    x, y, w, h = rect
    area = picture.crop((x, y, x + w, y + h))
    return sum(count for count, colour in area.getcolors(w * h) if colour == YELLOW) / (w * h)


def arm_twice(session, app, wave):
    """Slot 1 a few seconds ahead and slot 2 AGAIN seconds after it; returns
    both seconds."""
    session.wait_window(MAIN_TITLE, pid=app.pid)
    session.a11y.choose_menu(app.pid, SETUP_MENU, ALARM_ITEM)
    options = session.wait_window(OPTIONS_TITLE, pid=app.pid)
    first = set_alarm(session, app, {1: wave, 2: wave})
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
    time.sleep(max(0.0, seen + GUARD + 0.2 - time.monotonic()))
    return reminder


def alarm(args, wm):
    with Session(args.program, window_manager=wm, sound=True, record=False, tz=ZONE,
                 accessibility=True) as session:
        with session.screenshot_on_failure(f"e2e_desktops_alarm-{wm}"):
            wave = os.path.join(session.dir, "tone.wav")
            write_tone(wave)
            app = session.start_program()
            first, again = arm_twice(session, app, wave)
            terminal = start_terminal(session, "-fullscreen")
            wait_until(lambda: "FULLSCREEN" in session.x(["xprop", "-id", str(terminal.id), "_NET_WM_STATE"]),
                       10, "the terminal to fill the screen")
            if first - time.time() < 1:
                raise E2EError("the terminal took too long to start; the alarm came first")

            reminder = reminder_in_front(session, app, terminal, wm, first)
            session.key("space")
            session.wait_window_gone(reminder, timeout=5)
            print(f"under {wm} Space after the first second dismissed the reminder")

            # The person goes back to the terminal until slot 2 goes off.
            session.click_at(terminal.geometry()[2] - 20, terminal.geometry()[3] - 20)
            wait_until(lambda: session.has_focus(terminal), 5, "the terminal to have the keyboard again")
            if again - time.time() < 1:
                raise E2EError("going back to the terminal took too long; the second alarm came first")
            reminder = reminder_in_front(session, app, terminal, wm, again)
            session.click_at(*session.a11y.find(app.pid, "push button", WOKE).centre())
            session.wait_window_gone(reminder, timeout=5)
            print(f"under {wm} a click on {WOKE} after the first second dismissed the reminder")


def second_start(args, wm):
    with Session(args.program, window_manager=wm) as session:
        with session.screenshot_on_failure(f"e2e_desktops_second-start-{wm}"):
            first = session.start_program()
            main = session.wait_window(MAIN_TITLE, pid=first.pid)
            frame = session.a11y.find(first.pid, "frame", MAIN_TITLE)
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
            started = time.monotonic()
            second = session.start_program(env={"DESKTOP_STARTUP_ID": startup_id})
            status = session.wait_exit(second, timeout=15)
            if status != 0:
                raise E2EError(f"the second start ended with status {status}")
            try:
                wait_until(lambda: stacking(session)[-1] == main.id and session.has_focus(main)
                           and "active" in frame.states(), 5, "the clock's window in front with the keyboard")
            except E2EError:
                raise E2EError(f"under {wm} the clock's window stayed back: stacking "
                               f"{[hex(w) for w in stacking(session)]}, clock 0x{main.id:x}, "
                               f"keyboard in 0x{session.focused_window() or 0:x}") from None
            print(f"under {wm} a second start brought the clock forward in "
                  f"{time.monotonic() - started:.2f} s")
            given = session.x(["xprop", "-id", str(main.id), "_NET_STARTUP_ID"])
            if f'"{startup_id}"' not in given:
                raise E2EError(f"the clock's window does not carry the launcher's startup id: {given.strip()}")
            if first.poll() is not None:
                raise E2EError("the running clock ended")


def notification_token(args, wm):
    with Session(args.program, window_manager=wm, tz=ZONE, notifications=True) as session:
        with session.screenshot_on_failure(f"e2e_desktops_notification-token-{wm}"):
            second = int(time.time()) + 6
            preset_alarms(session, [second])
            app = session.start_program()
            main = session.wait_window(MAIN_TITLE, pid=app.pid)
            frame = session.a11y.find(app.pid, "frame", MAIN_TITLE)
            entry = session.spawn(["zenity", "--entry", "--title", "Busy", "--text", "Typing here",
                                   "--width", "700", "--height", "500"], name="zenity")
            other = session.wait_window("Busy", pid=entry.pid)
            alarm_id, _ = session.bus.wait_notice(f"Будильник 1: {clock_text(second)}",
                                                   timeout=second - time.time() + 10)
            reminder = session.wait_window(REMINDER_TITLE, pid=app.pid)
            # The person goes on typing elsewhere, then picks the alarm's
            # action on the notification.
            def clicked_into():
                session.click_at(*[c + 40 for c in other.geometry()[:2]])
                return session.has_focus(other)
            wait_until(clicked_into, 10, "the entry to have the keyboard after a click")
            session.type_text("busy")
            token = f"e2e-notification-{os.getpid()}_TIME{user_time(session, other) + 1}"
            session.bus.give_activation_token(alarm_id, token)
            session.bus.invoke_action(alarm_id, "wake")
            session.wait_window_gone(reminder, timeout=5)
            try:
                wait_until(lambda: session.has_focus(main) and "active" in frame.states(), 5,
                           "the clock's window to have the keyboard")
            except E2EError:
                raise E2EError(f"under {wm} the notification's token left the clock back: keyboard in "
                               f"0x{session.focused_window() or 0:x}, clock 0x{main.id:x}") from None
            given = session.x(["xprop", "-id", str(main.id), "_NET_STARTUP_ID"])
            if f'"{token}"' not in given:
                raise E2EError(f"the clock's window was not brought forward with the token: {given.strip()}")
            print(f"under {wm} the notification's action, with its token, dismissed the alarm "
                  "and brought the clock forward")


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


def strip(args, wm):
    with Session(args.program, window_manager=wm, tz=ZONE) as session:
        with session.screenshot_on_failure(f"e2e_desktops_strip-{wm}"):
            app = session.start_program()
            band, rect = open_strip(session, app, f"under {wm}")

            # The person clicks into a terminal over the top edge and types.
            # mutter leaves the keyboard with the strip when the terminal
            # comes up; the person's click gives it to the terminal.
            terminal = start_terminal(session, "-geometry", "160x20+0+0", focused=False)
            # A click before mutter has framed the window goes unheeded.
            def clicked_into():
                session.click_at(200, 200)
                deadline = time.monotonic() + 0.5
                while time.monotonic() < deadline:
                    if session.has_focus(terminal):
                        return True
                    time.sleep(0.05)
                return False
            wait_until(clicked_into, 10, "the terminal to have the keyboard after a click")
            session.type_text("busy")
            covered = overlap(frame_rect(session, terminal), rect)
            if covered < rect[2] * rect[3] // 2:
                raise E2EError(f"the terminal {frame_rect(session, terminal)} hardly lies under the strip {rect}")
            order = stacking(session)
            if band.id not in order or order.index(band.id) < order.index(terminal.id):
                raise E2EError(f"under {wm} the strip is below the terminal: stacking {[hex(w) for w in order]}")
            picture = session.picture(f"strip-{wm}.png")
            x, y, w, h = rect
            digits = sum(count for count, colour in picture.crop((x, y, x + w, y + h)).getcolors(w * h)
                         if colour[1] > 160 and colour[0] < 96 and colour[2] < 96)
            if digits < w * h // 20:
                raise E2EError(f"under {wm} the strip shows hardly any green digits on the screen: {digits} pixels")
            print(f"under {wm} the strip stays at {rect[:2]} above the focused terminal, "
                  f"{digits} green pixels")


# -- GNOME Shell's Wayland session ------------------------------------------

BUSY_WINDOW = os.path.join(os.path.dirname(os.path.abspath(__file__)), "busy_window.js")
WAYLAND_LEAD = 10  # seconds from the start to the first alarm

# A Wayland desktop the cases below run on: its short name in the cases'
# names, its name in what they print, how its session starts (from the
# command line's arguments, natively or not, and the Session's options),
# and whether it offers the layer shell, on which the clock natively
# places its strip and its reminder.
WaylandDesktop = collections.namedtuple("WaylandDesktop", "name label start layer_shell")
GNOME = WaylandDesktop("gnome", "GNOME", lambda args, native, **options: GnomeShellSession(
    args.program, native=native, **options), False)


def preset_alarms(session, seconds):
    """Remembered settings with slot 1 and 2 on, text only, at `seconds`."""
    folder = os.path.join(session.env()["XDG_CONFIG_HOME"], "quillbell")
    os.makedirs(folder, exist_ok=True)
    slots = [{"active": True, "time": clock_text(second), "textOnly": True, "file": ""} for second in seconds]
    with open(os.path.join(folder, "quillbell.json"), "w") as f:
        json.dump({"slots": slots}, f)


def start_busy(session, *options):
    """A native GTK window with an entry, which takes the keyboard as it
    comes up; returns its process, whose output tells tokens."""
    proc = session.spawn(["gjs", BUSY_WINDOW, *options], name="busy", stdout=subprocess.PIPE)
    session.a11y.find(proc.pid, "frame", "Busy", timeout=20)
    return proc


def yellow_box(picture):
    """The bounding box (x, y, width, height) of the yellow pixels on the
    screen, and how many there are."""
    red, green, blue = (band.point(lambda v, full=full: 255 if v == full else 0)
                        for band, full in zip(picture.split(), (255, 255, 0)))
    yellow = ImageChops.multiply(ImageChops.multiply(red, green), blue)
    box = yellow.getbbox()
    count = yellow.histogram()[255]
    if not box:
        return None, 0
    return (box[0], box[1], box[2] - box[0], box[3] - box[1]), count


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


def green_digits(picture, rect=None):
    area = picture.crop((rect[0], rect[1], rect[0] + rect[2], rect[1] + rect[3])) if rect else picture
    return sum(count for count, colour in area.getcolors(area.size[0] * area.size[1])
               if colour[1] > 160 and colour[0] < 96 and colour[2] < 96)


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


CASES = {"xwayland-default": xwayland_default}
CASES["notification-token-mutter"] = lambda args: notification_token(args, "mutter")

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


CASES.update(wayland_cases(GNOME))
for _wm in WINDOW_MANAGERS:
    CASES[f"alarm-{_wm}"] = lambda args, wm=_wm: alarm(args, wm)
    CASES[f"second-start-{_wm}"] = lambda args, wm=_wm: second_start(args, wm)
    CASES[f"strip-{_wm}"] = lambda args, wm=_wm: strip(args, wm)


def main(cases=CASES, doc=__doc__, options=()):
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


if __name__ == "__main__":
    main()
