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
        typed into: a second start brings the clock's window to the front
        with the keyboard.

    test_desktops.py alarm-sway --program P
        On sway's headless backend, through Xwayland, with two silent alarms
        remembered: a terminal fills the screen and has the keyboard when
        the first goes off. The reminder is drawn yellow over it on sway's
        screen and its button has the keyboard; Space after the first
        second dismisses it, and the terminal has the keyboard again. At the
        second alarm a click on the button dismisses it.

    test_desktops.py alarm-sway-native --program P
        The same over a native Wayland window (a GTK entry) that fills the
        screen and has the keyboard; Space after the first second
        dismisses the reminder.

    test_desktops.py strip-sway --program P
        On sway the strip clock stands at the top edge, unmanaged, its green
        digits drawn over the terminal that has the whole screen and the
        keyboard; once the terminal is closed, a right click opens its menu,
        whose item brings the main window back.

    test_desktops.py second-start-sway[-focus] --program P
        On sway a terminal has been typed into when the clock starts again:
        by sway's default (focus_on_window_activation urgent) the clock's
        window is marked urgent and the terminal keeps the keyboard; with
        focus_on_window_activation focus the clock's window gets it.

    test_desktops.py strip-WM --program P
        Under WM the strip clock, chosen through the accessibility bus,
        stands at the top edge and stays there above a terminal the person
        clicked into and types in, its green digits seen on the screen.
"""

import argparse
import json
import math
import os
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from quillbell_e2e import WINDOW_MANAGERS, E2EError, Session, SwaySession, Window, wait_until  # noqa: E402
from test_alarm import (MAIN_TITLE, OPTIONS_TITLE, REMINDER_TITLE,  # noqa: E402
                        WOKE_BUTTON, YELLOW, YES_BUTTON, ZONE, clock_text, overlap, stacking,
                        write_tone)
from test_reminder import GUARD, SLOT2, frame_rect, set_alarm  # noqa: E402
from test_side_windows import STRIP_AT, STRIP_HEIGHT  # noqa: E402

WOKE = "Я проснулся!"
AGAIN = 8  # seconds from slot 1's alarm to slot 2's
SWAY_LEAD = 8  # seconds from the start to the first alarm under sway
STRIP_ITEM = "Только часы..."
ALARM_ITEM_NAME = "Будильник"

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
    # Through the accessibility bus: a menu bar found on the screen may not
    # be drawn yet when a busy window manager has just shown the window.
    session.a11y.find(app.pid, "menu item", ALARM_ITEM_NAME).press()
    options = session.wait_window(OPTIONS_TITLE, pid=app.pid)
    first = set_alarm(session, options, {1: wave, 2: wave})
    options.click(*SLOT2["time"])
    session.key("ctrl+a")
    session.type_text(clock_text(first + AGAIN))
    options.click(*YES_BUTTON)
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
            reminder.click(*WOKE_BUTTON)
            session.wait_window_gone(reminder, timeout=5)
            print(f"under {wm} a click on {WOKE} after the first second dismissed the reminder")


def second_start(args, wm):
    with Session(args.program, window_manager=wm, accessibility=True) as session:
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
            if "active" in frame.states():
                raise E2EError("the clock's window is still active under the entry")

            started = time.monotonic()
            second = session.start_program()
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
            if first.poll() is not None:
                raise E2EError("the running clock ended")


def strip(args, wm):
    with Session(args.program, window_manager=wm, tz=ZONE, accessibility=True) as session:
        with session.screenshot_on_failure(f"e2e_desktops_strip-{wm}"):
            app = session.start_program()
            main = session.wait_window(MAIN_TITLE, pid=app.pid)
            session.a11y.find(app.pid, "menu item", STRIP_ITEM).press()
            shown = wait_until(lambda: [w for w in session.windows(pid=app.pid) if w != main.id], 10,
                               f"the strip after {STRIP_ITEM}")
            band = Window(session, shown[0])
            session.wait_window_gone(main)
            rect = band.geometry()
            if rect[:2] != STRIP_AT or rect[3] != STRIP_HEIGHT:
                raise E2EError(f"under {wm} the strip is at {rect}, not at {STRIP_AT}, {STRIP_HEIGHT} high")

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


def preset_alarms(session, *seconds):
    """Remembered settings with a silent slot for each second, as a person
    who ticked "Запоминать настройки" left them."""
    folder = os.path.join(session.env()["XDG_CONFIG_HOME"], "quillbell")
    os.makedirs(folder, exist_ok=True)
    slots = [{"active": True, "time": clock_text(second), "textOnly": True, "file": ""} for second in seconds]
    with open(os.path.join(folder, "quillbell.json"), "w") as f:
        json.dump({"slots": slots}, f)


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


def click_woke(session, reminder):
    x, y, _, _ = reminder.geometry()
    session.click_at(x + WOKE_BUTTON[0], y + WOKE_BUTTON[1])
    session.wait_window_gone(reminder, timeout=5)
    print(f"on sway a click on {WOKE} after the first second dismissed the reminder")


def alarm_sway(args):
    with SwaySession(args.program, tz=ZONE, accessibility=True) as session:
        with session.screenshot_on_failure("e2e_desktops_alarm-sway"):
            first = math.ceil(time.time()) + SWAY_LEAD
            preset_alarms(session, first, first + AGAIN)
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
            click_woke(session, reminder)


def alarm_sway_native(args):
    with SwaySession(args.program, tz=ZONE, accessibility=True) as session:
        with session.screenshot_on_failure("e2e_desktops_alarm-sway-native"):
            second = math.ceil(time.time()) + SWAY_LEAD
            preset_alarms(session, second)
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


def green_digits(picture, rect):
    x, y, w, h = rect
    return sum(count for count, colour in picture.crop((x, y, x + w, y + h)).getcolors(w * h)
               if colour[1] > 160 and colour[0] < 96 and colour[2] < 96)


def strip_sway(args):
    # Without a title bar the terminal starts at the top edge, under the strip.
    with SwaySession(args.program, config=["default_border none"], tz=ZONE, accessibility=True) as session:
        with session.screenshot_on_failure("e2e_desktops_strip-sway"):
            app = session.start_program()
            main = session.wait_window(MAIN_TITLE, pid=app.pid)
            session.a11y.find(app.pid, "menu item", STRIP_ITEM).press()
            shown = wait_until(lambda: [w for w in session.windows(pid=app.pid) if w != main.id], 10,
                               f"the strip after {STRIP_ITEM}")
            band = Window(session, shown[0])
            session.wait_window_gone(main)
            rect = band.geometry()
            if rect[:2] != STRIP_AT or rect[3] != STRIP_HEIGHT:
                raise E2EError(f"on sway the strip is at {rect}, not at {STRIP_AT}, {STRIP_HEIGHT} high")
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
            menu = Window(session, wait_until(lambda: set(session.windows(pid=app.pid)) - before, 5,
                                              "the strip's menu after a right click").pop())
            menu.click(menu.geometry()[2] // 2, menu.geometry()[3] // 2)
            main = session.wait_window(MAIN_TITLE, pid=app.pid)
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


CASES = {"xwayland-default": xwayland_default, "alarm-sway": alarm_sway, "alarm-sway-native": alarm_sway_native,
         "strip-sway": strip_sway,
         "second-start-sway": lambda args: second_start_sway(args, None),
         "second-start-sway-focus": lambda args: second_start_sway(args, "focus")}
for _wm in WINDOW_MANAGERS:
    CASES[f"alarm-{_wm}"] = lambda args, wm=_wm: alarm(args, wm)
    CASES[f"second-start-{_wm}"] = lambda args, wm=_wm: second_start(args, wm)
    CASES[f"strip-{_wm}"] = lambda args, wm=_wm: strip(args, wm)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--program", required=True)
    args = parser.parse_args()
    started = time.monotonic()
    CASES[args.case](args)
    print(f"e2e desktops ({args.case}): passed in {time.monotonic() - started:.1f} s")


if __name__ == "__main__":
    main()
