#!/usr/bin/env python3
"""The reminder can always be seen and always be dismissed, and the alarm
reaches the desktop's notification server too. One scenario per run:

- fullscreen: a terminal fills the screen and has the keyboard when the
  alarm goes off. The reminder shows yellow above it and the wave plays; a
  key and a click at once do not dismiss it, Space after a second does.
- failure: on an 800x600 screen slot 1 names a missing file and slot 2 a
  wave, for the same second. The failure box leaves the reminder's button
  free, and one click on it silences the alarm while the box stays open.
- colour: the clock's colour dialog is open when the alarm goes off; one
  click on "Я проснулся!" silences it, and the dialog stays open.
- notification: a notification server on a private session bus receives,
  as the alarm is set, a low-urgency notice of when it rings; then at the
  alarm a critical, never-expiring notification naming the slot and its
  time with the action "Я проснулся!"; invoking that action silences the
  alarm and hides the reminder, and the notification is closed.
- label-once: remembered from an earlier run, slot 1 has the label
  "Работа" and "Один раз" ticked. Its ring's notification names the
  label, and so does the reminder, which shows it; once the ring is dismissed through the
  notification the slot is off: --next prints no line and the settings
  file says so.

Menus, boxes, fields and buttons are reached through the accessibility
bus; the clicks on the reminder's button are the pointer's.

    test_reminder.py SCENARIO --program build/src/quillbell
"""

import argparse
import json
import os
import re
import subprocess
import sys
import time

# No __pycache__ in the source tree.
sys.dont_write_bytecode = True
from harness.constants import GUARD, REMINDER_RECT, SETUP_MENU, WOKE, ZONE, ZONE_OFFSET  # noqa: E402
from harness.core import E2EError, wait_until  # noqa: E402
from harness.flows import (arm, check_on_top, clock_text, expect_silenced, wait_reminder,  # noqa: E402
                           wait_sound, wake_by_click, wake_by_key)
from harness.pictures import overlap, yellow_share  # noqa: E402
from harness.session import Session  # noqa: E402
from harness.sound import write_tone  # noqa: E402
from harness.xwindows import Window, WindowMaps, active_window, frame_rect  # noqa: E402

COLOUR_ITEM = "Цвет часов..."
FAILURE_TITLE = "quillbell"       # the program file's name


def button_is_uncovered(session, button, when):
    """The yellow ring around the button is whole on the screen."""
    x, y, w, h = button.extents()
    shot = session.screenshot()
    ring = [shot.crop((x - 6, y - 6, x + w + 6, y - 2)), shot.crop((x - 6, y + h + 2, x + w + 6, y + h + 6)),
            shot.crop((x - 6, y, x - 2, y + h)), shot.crop((x + w + 2, y, x + w + 6, y + h))]
    share = min(yellow_share(part) for part in ring)
    if share < 1.0:
        raise E2EError(f"something covers the reminder's button {when}: "
                       f"only {share:.0%} of the yellow around it shows")
    print(f"button uncovered {when}")


def fullscreen(session, app, maps, wave_path):
    _, second = arm(session, app, {1: wave_path})
    xterm = session.spawn(["xterm", "-fa", "DejaVu Sans Mono", "-fs", "12", "-fullscreen"], name="xterm")
    terminal = Window(session, wait_until(lambda: session.windows(pid=xterm.pid), 20, "the terminal")[0])
    wait_until(lambda: active_window(session) == terminal.id,
               10, "the terminal to have the keyboard")
    wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" in terminal.wm_state(),
               10, "the terminal to fill the screen")
    if second - time.time() < 1:
        raise E2EError("the terminal took too long to start; the alarm came first")
    x, y, w, h = REMINDER_RECT
    if yellow_share(session.screenshot().crop((x, y, x + w, y + h))) > 0.01:
        raise E2EError("yellow on the screen before the alarm")

    reminder, shown = wait_reminder(session, app, maps, second)
    button = session.a11y.find(app.pid, "push button", WOKE)
    session.key("Return", "space")
    session.click_at(*button.centre())
    done = time.monotonic()
    if done - shown >= GUARD:
        raise E2EError(f"typing and clicking took {done - shown:.2f} s after the reminder came; "
                       "cannot tell that the first second ignores them")
    print(f"Return, space and a click sent within {(done - shown) * 1000:.0f} ms of the reminder")
    wait_sound(session, second)
    if not reminder.is_visible():
        raise E2EError("a key or click in the reminder's first second dismissed it")
    check_on_top(session, reminder, terminal, "over a focused fullscreen terminal")
    state = reminder.wm_state()
    if "_NET_WM_STATE_ABOVE" not in state:
        raise E2EError(f"the reminder is not kept above the other windows: {state}")
    session.screenshot(os.path.join(session.dir, "fullscreen.png"))
    wake_by_key(session, app, reminder, shown)


def failure(session, app, maps, wave_path):
    missing = os.path.join(session.dir, "missing.wav")
    _, second = arm(session, app, {1: missing, 2: wave_path})
    reminder, shown = wait_reminder(session, app, maps, second)
    box = session.wait_window(FAILURE_TITLE, pid=app.pid, timeout=10)
    wait_sound(session, second)
    button = session.a11y.find(app.pid, "push button", WOKE)
    placed = frame_rect(session, box)
    if overlap(placed, button.extents()):
        raise E2EError(f"the failure box {placed} lies over the reminder's button {button.extents()}")
    print(f"failure box at {placed}, reminder at {reminder.geometry()}")
    button_is_uncovered(session, button, "with the failure box open")
    wake_by_click(session, app, reminder, shown)
    if not box.is_visible():
        raise E2EError("the failure box went away with the reminder")


def colour(session, app, maps, wave_path):
    _, second = arm(session, app, {1: wave_path})
    before = set(session.windows(pid=app.pid))
    session.a11y.choose_menu(app.pid, SETUP_MENU, COLOUR_ITEM)
    dialog = Window(session, wait_until(lambda: set(session.windows(pid=app.pid)) - before, 10,
                                        "the colour dialog").pop())
    print(f"colour dialog open: {dialog!r}")
    reminder, shown = wait_reminder(session, app, maps, second)
    wait_sound(session, second)
    button = session.a11y.find(app.pid, "push button", WOKE)
    button_is_uncovered(session, button, "with the colour dialog open")
    wake_by_click(session, app, reminder, shown)
    if not dialog.is_visible():
        raise E2EError("the colour dialog went away with the reminder")


def notification(session, app, maps, wave_path, bus):
    _, second = arm(session, app, {1: wave_path})
    # Setting the alarm said quietly when it rings.
    day = time.strftime("%d.%m.%Y", time.gmtime(second + ZONE_OFFSET))
    forecast_text = f"Будильник 1 сработает {day} в {clock_text(second)}, меньше чем через минуту"
    _, forecast = bus.wait_notice(forecast_text, timeout=second - time.time())
    if forecast[6].get("urgency") != ("Byte", 0) or forecast[5]:
        raise E2EError(f"the forecast is not a low-urgency notice without actions: {forecast}")
    print(f"forecast: {forecast_text!r}")

    reminder, _ = wait_reminder(session, app, maps, second)
    expected = f"Будильник 1: {clock_text(second)}"
    alarm_id, (app_name, _, _, summary, _, actions, hints, timeout) = bus.wait_notice(expected)
    print(f"notified: {app_name!r} {summary!r} actions {actions} hints {hints} timeout {timeout}")
    if app_name != "quillbell":
        raise E2EError(f"notification from {app_name!r}, not quillbell")
    if hints.get("urgency") != ("Byte", 2):
        raise E2EError(f"urgency {hints.get('urgency')}, not the byte 2 (critical)")
    if timeout != ("Int32", 0):
        raise E2EError(f"expiry {timeout}, not 0 (never)")
    labels = dict(zip(actions[::2], actions[1::2]))
    keys = [key for key, label in labels.items() if label == "Я проснулся!"]
    if len(keys) != 1 or len(labels) != 1:
        raise E2EError(f"actions {actions}: not the one action Я проснулся!")
    wait_sound(session, second)
    invoked = time.monotonic()
    bus.invoke_action(alarm_id, keys[0])
    expect_silenced(session, reminder, invoked, "the notification's action")
    closed = bus.wait_call("CloseNotification")
    # The stand-in server takes the id as a signed integer.
    if [value for _, value in closed] != [alarm_id]:
        raise E2EError(f"CloseNotification{closed}: not the alarm's notification {alarm_id}")
    print("notification closed")


def label_once(session, app, maps, bus, second, saved):
    reminder, _ = wait_reminder(session, app, maps, second)
    alarm_id, (_, _, _, summary, _, actions, _, _) = bus.wait_notice(f"Будильник 1: {clock_text(second)} — Работа")
    print(f"notified: {summary!r}")
    wait_sound(session, second)
    # The reminder as a screen reader has it: named for the alarm and its
    # label, the label shown on it as text of its own.
    reminder_a11y = session.a11y.find(app.pid, "alert message", re.compile(r"Будильник 1: .* — Работа"), timeout=5)
    shown = reminder_a11y.find("label", "Работа", timeout=5)
    print(f"reminder {reminder_a11y.name()!r} shows {shown.name()!r}")
    labels = dict(zip(actions[::2], actions[1::2]))
    keys = [key for key, label in labels.items() if label == "Я проснулся!"]
    invoked = time.monotonic()
    bus.invoke_action(alarm_id, keys[0])
    expect_silenced(session, reminder, invoked, "the notification's action")
    done = subprocess.run([session.program, "--next"], env=session.env(), capture_output=True, timeout=10,
                          stdin=subprocess.DEVNULL)
    if done.returncode != 0 or done.stdout:
        raise E2EError(f"--next after the one ring printed {done.stdout!r} (status {done.returncode}): "
                       "the slot is still on")
    remembered = wait_until(lambda: [s for s in [json.load(open(saved))["slots"][0]] if not s["active"]], 5,
                            "the slot saved as off")[0]
    if remembered.get("label") != "Работа" or remembered.get("once") is not True:
        raise E2EError(f"the saved slot lost its label or Один раз: {remembered}")
    print("rang once, then switched itself off")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("scenario", choices=["fullscreen", "failure", "colour", "notification", "label-once"])
    parser.add_argument("--program", required=True)
    args = parser.parse_args()
    screen = "800x600x24" if args.scenario == "failure" else "1024x768x24"

    with Session(args.program, sound=True, tz=ZONE, screen=screen,
                 notifications=args.scenario in ("notification", "label-once")) as session:
        with session.screenshot_on_failure(f"e2e_reminder_{args.scenario}"):
            maps = WindowMaps(session)
            wave_path = os.path.join(session.dir, "tone.wav")
            write_tone(wave_path)
            if args.scenario == "label-once":
                second = int(time.time()) + 12
                saved = os.path.join(session.dir, "home", ".config", "quillbell", "quillbell.json")
                os.makedirs(os.path.dirname(saved), exist_ok=True)
                with open(saved, "w") as f:
                    json.dump({"slots": [{"active": True, "time": clock_text(second), "textOnly": False,
                                          "file": wave_path, "label": "Работа", "once": True}]}, f)
                app = session.start_program()
                label_once(session, app, maps, session.bus, second, saved)
                print(f"e2e reminder {args.scenario}: passed")
                return
            app = session.start_program()
            if args.scenario == "notification":
                notification(session, app, maps, wave_path, session.bus)
            else:
                scenario = {"fullscreen": fullscreen, "failure": failure, "colour": colour}
                scenario[args.scenario](session, app, maps, wave_path)
    print(f"e2e reminder {args.scenario}: passed")


if __name__ == "__main__":
    main()
