#!/usr/bin/env python3
"""The clock on sway, through Xwayland (its default there) and over native
Wayland windows.

    test_sway.py alarm-sway --program P
        On sway's headless backend, through Xwayland, with two silent alarms
        remembered: a terminal fills the screen and has the keyboard when
        the first goes off. The reminder is drawn yellow over it on sway's
        screen and its button has the keyboard; Space after the first
        second dismisses it, and the terminal has the keyboard again. At the
        second alarm a click on the button dismisses it.

    test_sway.py alarm-sway-native --program P
        The same over a native Wayland window (a GTK entry) that fills the
        screen and has the keyboard; Space after the first second
        dismisses the reminder.

    test_sway.py strip-sway --program P
        On sway the strip clock stands at the top edge, unmanaged, its green
        digits drawn over the terminal that has the whole screen and the
        keyboard; once the terminal is closed, a right click opens its menu,
        whose item brings the main window back.

    test_sway.py second-start-sway[-focus] --program P
        On sway a terminal has been typed into when the clock starts again:
        by sway's default (focus_on_window_activation urgent) the clock's
        window is marked urgent and the terminal keeps the keyboard; with
        focus_on_window_activation focus the clock's window gets it.

    test_sway.py strip-WM --program P
        Under WM the strip clock, chosen through the accessibility bus,
        stands at the top edge and stays there above a terminal the person
        clicked into and types in, its green digits seen on the screen.
"""

import math
import os
import sys
import time

sys.dont_write_bytecode = True
from harness.constants import AGAIN, BACK_ITEM, GUARD, MAIN_TITLE, REMINDER_TITLE, WOKE, ZONE  # noqa: E402
from harness.core import E2EError, wait_until  # noqa: E402
from harness.desktops import open_strip, run_cases, start_terminal  # noqa: E402
from harness.flows import preset_alarms  # noqa: E402
from harness.pictures import green_digits, overlap, yellow_share  # noqa: E402
from harness.sway import SwaySession  # noqa: E402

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
    time.sleep(max(0.0, seen + GUARD + 0.2 - time.monotonic()))
    return reminder


def click_woke(session, app, reminder):
    session.click_at(*session.a11y.find(app.pid, "push button", WOKE).centre())
    session.wait_window_gone(reminder, timeout=5)
    print(f"on sway a click on {WOKE} after the first second dismissed the reminder")


def alarm_sway(args):
    with SwaySession(args.program, tz=ZONE) as session:
        with session.screenshot_on_failure("e2e_desktops_alarm-sway"):
            first = math.ceil(time.time()) + SWAY_LEAD
            preset_alarms(session, [first, first + AGAIN])
            app = session.start_program()
            session.wait_window(MAIN_TITLE, pid=app.pid)
            typed = os.path.join(session.dir, "typed.txt")
            terminal = start_terminal(session, "-fullscreen", "-e", "sh", "-c", f"cat > {typed}")
            wait_until(lambda: (session.view(terminal) or {}).get("fullscreen_mode") == 1, 10,
                       "the terminal to fill the screen")
            if first - time.time() < 1:
                raise E2EError("the terminal took too long to start; the alarm came first")

            reminder = reminder_over_fullscreen(session, app, lambda: session.view(terminal), first)
            session.key("space")
            session.wait_window_gone(reminder, timeout=5)
            print("on sway Space after the first second dismissed the reminder")
            # The reminder let the keyboard go: the person types on in the terminal.
            wait_until(lambda: session.has_focus(terminal), 5, "the terminal to have the keyboard again")
            session.type_text("awake\n")
            wait_until(lambda: os.path.exists(typed) and open(typed).read() == "awake\n", 5,
                       "the terminal to get what was typed after the dismissal")
            print("on sway the terminal has the keyboard again after the dismissal")

            reminder = reminder_over_fullscreen(session, app, lambda: session.view(terminal), first + AGAIN)
            click_woke(session, app, reminder)


def alarm_sway_native(args):
    with SwaySession(args.program, tz=ZONE) as session:
        with session.screenshot_on_failure("e2e_desktops_alarm-sway-native"):
            second = math.ceil(time.time()) + SWAY_LEAD
            preset_alarms(session, [second])
            app = session.start_program()
            session.wait_window(MAIN_TITLE, pid=app.pid)
            session.spawn(["zenity", "--entry", "--title", "Busy", "--text", "Typing here"], name="zenity",
                          env={"GDK_BACKEND": "wayland"})

            def native():
                return next((v for v in session.views() if v.get("app_id") == "zenity"), None)
            wait_until(lambda: (native() or {}).get("focused"), 10, "a native Wayland window with the keyboard")
            session.swaymsg(f"[con_id={native()['id']}] fullscreen enable")
            wait_until(lambda: native()["fullscreen_mode"] == 1, 5, "the native window to fill the screen")
            if second - time.time() < 1:
                raise E2EError("the native window took too long to start; the alarm came first")
            # Qt is not told that the reminder has the focus when no X11
            # window had it before; its keyboard grab still brings it the keys.
            reminder = reminder_over_fullscreen(session, app, native, second, focused=False)
            session.key("space")
            session.wait_window_gone(reminder, timeout=5)
            print("on sway Space after the first second dismissed the reminder over the native window")


def strip_sway(args):
    # Without a title bar the terminal starts at the top edge, under the strip.
    with SwaySession(args.program, config=["default_border none"], tz=ZONE) as session:
        with session.screenshot_on_failure("e2e_desktops_strip-sway"):
            app = session.start_program()
            band, rect = open_strip(session, app, "on sway")
            if session.view(band):
                raise E2EError(f"sway manages the strip: {session.view(band)}")

            # sway gives a new terminal the whole screen and the keyboard.
            terminal = start_terminal(session)
            session.type_text("busy")
            if overlap(terminal.geometry(), rect) < rect[2] * rect[3]:
                raise E2EError(f"the terminal {terminal.geometry()} does not lie under the strip {rect}")
            digits = green_digits(session.picture("strip-sway.png"), rect)
            if digits < rect[2] * rect[3] // 20:
                raise E2EError(f"on sway the strip shows hardly any green digits on the screen: {digits} pixels")
            print(f"on sway the strip stands at {rect[:2]} over the focused terminal, {digits} green pixels")

            # Its menu brings the main window back. The terminal goes first:
            # xdotool's click reaches the X window stacked highest, which sway
            # does not keep in the order it draws, as its own pointer does.
            session.swaymsg(f"[id={terminal.id}] kill")
            session.wait_window_gone(terminal)
            before = set(session.windows(pid=app.pid))
            session.click_at(rect[0] + rect[2] // 2, rect[1] + rect[3] // 2, button=3)
            wait_until(lambda: set(session.windows(pid=app.pid)) - before, 5, "the strip's menu after a right click")
            session.a11y.find(app.pid, "menu item", BACK_ITEM).press()
            session.wait_window(MAIN_TITLE, pid=app.pid)
            session.wait_window_gone(band)
            print("on sway the strip's menu brought the main window back")


def second_start_sway(args, activation):
    """A second start asks sway to activate the clock's window; sway does
    what its focus_on_window_activation says (`activation`, or its default
    when None): "urgent" marks the window, "focus" brings it forward with
    the keyboard."""
    config = [f"focus_on_window_activation {activation}"] if activation else []
    with SwaySession(args.program, config=config) as session:
        with session.screenshot_on_failure(f"e2e_desktops_second-start-sway-{activation or 'default'}"):
            first = session.start_program()
            main = session.wait_window(MAIN_TITLE, pid=first.pid)
            terminal = start_terminal(session)
            session.type_text("busy")
            if (session.view(main) or {}).get("urgent"):
                raise E2EError("the clock's window is urgent before the second start")

            second = session.start_program()
            status = session.wait_exit(second, timeout=15)
            if status != 0:
                raise E2EError(f"the second start ended with status {status}")
            if activation == "focus":
                wait_until(lambda: session.has_focus(main), 5, "the clock's window to have the keyboard")
                print("on sway with focus_on_window_activation focus a second start brought the clock forward")
            else:
                wait_until(lambda: (session.view(main) or {}).get("urgent"), 5, "the clock's window to be urgent")
                if not session.has_focus(terminal):
                    raise E2EError(f"the keyboard left the terminal for 0x{session.focused_window() or 0:x}")
                print("on sway by default a second start marks the clock's window urgent; "
                      "the terminal keeps the keyboard")
            if first.poll() is not None:
                raise E2EError("the running clock ended")


CASES = {"alarm-sway": alarm_sway, "alarm-sway-native": alarm_sway_native, "strip-sway": strip_sway,
         "second-start-sway": lambda args: second_start_sway(args, None),
         "second-start-sway-focus": lambda args: second_start_sway(args, "focus")}


if __name__ == "__main__":
    run_cases(CASES, __doc__)
