#!/usr/bin/env python3
"""The reminder and the strip clock natively on a Wayland compositor with
the layer shell.

    test_layer_shell.py alarm-sway --program P --input T
        Quillbell natively on Wayland on sway's headless backend, two silent
        alarms remembered; a native window fills the screen and has the
        keyboard when the first goes off. The reminder is drawn yellow over
        it, in the middle of the screen, the window still fullscreen; Space
        (through a virtual keyboard) after the first second dismisses it and
        the window has the keyboard again. At the second alarm a click
        (through the virtual pointer T) on its button dismisses it.

    test_layer_shell.py strip-sway --program P --input T
        Quillbell natively on Wayland (QT_QPA_PLATFORM=wayland) on sway's
        headless backend. The strip clock, chosen through the accessibility
        bus, stands at the top edge where the main window placed it: a
        layer-shell surface that sway does not manage, its green digits
        drawn and ticking over a native window below it that fills the
        screen. A right click (through the virtual pointer T) opens its menu
        below it; the menu's item brings the main window back and the strip
        goes.
"""

import math
import sys
import time

sys.dont_write_bytecode = True
from harness.constants import AGAIN, GUARD, STRIP_AT, STRIP_HEIGHT, STRIP_ITEM, ZONE  # noqa: E402
from harness.core import E2EError, wait_until  # noqa: E402
from harness.desktops import run_cases  # noqa: E402
from harness.flows import preset_alarms  # noqa: E402
from harness.input import VirtualInput  # noqa: E402
from harness.pictures import green_digits, overlap, yellow_box  # noqa: E402
from harness.sway import SwaySession  # noqa: E402
from PIL import ImageChops  # noqa: E402

SCREEN = (1024, 768)
# Wider than the strip: its last digit, the one that changes every second, lies inside.
STRIP = (*STRIP_AT, 200, STRIP_HEIGHT)


def virtual_pointer(session, tool):
    """The tests' pointer on sway's headless output, which has none."""
    pointer = VirtualInput(session, tool, *SCREEN)
    # The clock's connection hears that the seat has a pointer now.
    time.sleep(0.5)
    return pointer


LEAD = 8  # seconds from the start to the first alarm
REMINDER_SIZE = (304, 219)
# The middle of "Я проснулся!" in the reminder. The accessibility bus cannot
# tell where it is on the screen: Qt does not know where the compositor put
# the layer surface.
WOKE_AT = (100 + 52, 97 + 12)


def region(picture, rect):
    return picture.crop((rect[0], rect[1], rect[0] + rect[2], rect[1] + rect[3]))


def start_native(session):
    """The clock natively on Wayland, once its main window is on sway."""
    app = session.start_program(env={"QT_QPA_PLATFORM": "wayland"})
    wait_until(lambda: [v for v in session.views() if v.get("pid") == app.pid], 20,
               "the main window on sway, natively on Wayland")
    return app


def start_native_window(session):
    """A native window (a GTK entry) with the keyboard; returns a function
    that gives its node in sway's tree."""
    session.spawn(["zenity", "--entry", "--title", "Busy", "--text", "Typing here"], name="zenity",
                  env={"GDK_BACKEND": "wayland"})

    def native():
        return next((v for v in session.views() if v.get("app_id") == "zenity"), None)
    wait_until(lambda: (native() or {}).get("focused"), 10, "a native window with the keyboard")
    return native


def reminder_seen(session, native, second):
    """Waits for the alarm of `second`: the reminder must be drawn yellow in
    the middle of the screen over the native window, still fullscreen.
    Returns its place once the first second has passed."""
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
    time.sleep(max(0.0, seen + GUARD + 0.2 - time.monotonic()))
    return box


def reminder_gone(session, what):
    wait_until(lambda: yellow_box(session.picture("gone.png"))[1] == 0, 5, f"the reminder to go after {what}")
    print(f"{what} after the first second dismissed the reminder")


def alarm_sway(args):
    with SwaySession(args.program, tz=ZONE, accessibility=True) as session:
        with session.screenshot_on_failure("e2e_layer_shell_alarm-sway"):
            first = math.ceil(time.time()) + LEAD
            preset_alarms(session, [first, first + AGAIN])
            start_native(session)
            native = start_native_window(session)
            session.swaymsg(f"[con_id={native()['id']}] fullscreen enable")
            wait_until(lambda: native()["fullscreen_mode"] == 1, 5, "the native window to fill the screen")
            if first - time.time() < 1:
                raise E2EError("the native window took too long to start; the alarm came first")

            reminder_seen(session, native, first)
            # The virtual keyboard comes first: the clock hears the seat has a keyboard, then the key.
            session.run(["wtype", "-s", "1000", "-k", "space"])
            reminder_gone(session, "Space")
            wait_until(lambda: native()["focused"], 5, "the native window to have the keyboard again")

            box = reminder_seen(session, native, first + AGAIN)
            pointer = virtual_pointer(session, args.input)
            try:
                pointer.click(box[0] + WOKE_AT[0], box[1] + WOKE_AT[1])
            finally:
                pointer.close()
            reminder_gone(session, "a click on its button")


def strip_sway(args):
    with SwaySession(args.program, config=["default_border none"], tz=ZONE, accessibility=True) as session:
        with session.screenshot_on_failure("e2e_layer_shell_strip-sway"):
            app = start_native(session)

            def clock_views():
                return [v for v in session.views() if v.get("pid") == app.pid]
            session.a11y.find(app.pid, "menu item", STRIP_ITEM).press()
            wait_until(lambda: not clock_views(), 10, "the main window to give way to the strip")

            def digits(name):
                return green_digits(session.picture(name), STRIP)
            enough = STRIP[2] * STRIP[3] // 40
            wait_until(lambda: digits("strip.png") >= enough, 10, "the strip's digits at the top edge")
            print(f"natively on sway the strip stands at {STRIP_AT}, {digits('strip.png')} green pixels, "
                  "and sway manages no window of the clock")

            native = start_native_window(session)
            rect = native()["rect"]
            if overlap((rect["x"], rect["y"], rect["width"], rect["height"]), STRIP) < STRIP[2] * STRIP[3]:
                raise E2EError(f"the native window {rect} does not lie under the strip {STRIP}")
            before = region(session.picture("over.png"), STRIP)
            if green_digits(before) < enough:
                raise E2EError("the strip is not drawn over the native window")

            def ticked():
                return ImageChops.difference(before, region(session.picture("tick.png"), STRIP)).getbbox()
            wait_until(ticked, 3, "the strip's seconds to change")
            print("natively on sway the strip stays drawn over a native window, and ticks")

            pointer = virtual_pointer(session, args.input)
            try:
                below = (STRIP_AT[0], STRIP_AT[1] + STRIP_HEIGHT, 80, 20)
                closed = region(session.picture("closed.png"), below)
                pointer.click(STRIP_AT[0] + 20, STRIP_AT[1] + STRIP_HEIGHT // 2, button="right")
                wait_until(lambda: ImageChops.difference(closed, region(session.picture("menu.png"), below))
                           .getbbox(), 5, "the strip's menu below it after a right click")
                print("a right click on the strip opened its menu below it")
                pointer.click(STRIP_AT[0] + 30, STRIP_AT[1] + STRIP_HEIGHT + 12)
                wait_until(clock_views, 10, "the main window back after the menu's item")
            finally:
                pointer.close()
            wait_until(lambda: digits("gone.png") < enough // 4, 5, "the strip to go")
            print("the menu's item brought the main window back, and the strip went")


CASES = {"alarm-sway": alarm_sway, "strip-sway": strip_sway}


if __name__ == "__main__":
    run_cases(CASES, __doc__, options=["--input"])
