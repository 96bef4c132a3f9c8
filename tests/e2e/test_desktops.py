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
        (harness/gnome.py), with the clock through Xwayland (MODE xwayland,
        its own choice there) or native (MODE wayland). The window the person
        types in is a native GTK one. The alarms are set through the
        remembered settings. The second start gets the activation token that
        window, acting as the launcher, got from mutter for the person's last
        key; after the first alarm the person clicks back into the
        fullscreen window and types there. Natively the strip is only
        checked to show its digits: GNOME lets no native window place itself
        or stay above. test_plasma.py runs the same on KDE Plasma's KWin.
"""

import os
import sys
import time

sys.dont_write_bytecode = True
from harness.constants import (AGAIN, ALARM_ITEM, GUARD, MAIN_TITLE, OPTIONS_TITLE, REMINDER_TITLE,  # noqa: E402
                               SETUP_MENU, WOKE, YES, ZONE)
from harness.core import E2EError, wait_until  # noqa: E402
from harness.desktops import (WaylandDesktop, open_strip, run_cases, start_terminal, wayland_cases)  # noqa: E402
from harness.flows import Slot, clock_text, preset_alarms, press, set_slots  # noqa: E402
from harness.gnome import GnomeShellSession  # noqa: E402
from harness.pictures import overlap, yellow_share  # noqa: E402
from harness.session import WINDOW_MANAGERS, Session  # noqa: E402
from harness.sound import write_tone  # noqa: E402
from harness.xwindows import frame_rect, stacking, user_time  # noqa: E402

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


GNOME = WaylandDesktop("gnome", "GNOME", lambda args, native, **options: GnomeShellSession(
    args.program, native=native, **options), False)

CASES = {"xwayland-default": xwayland_default}
CASES["notification-token-mutter"] = lambda args: notification_token(args, "mutter")

CASES.update(wayland_cases(GNOME))
for _wm in WINDOW_MANAGERS:
    CASES[f"alarm-{_wm}"] = lambda args, wm=_wm: alarm(args, wm)
    CASES[f"second-start-{_wm}"] = lambda args, wm=_wm: second_start(args, wm)
    CASES[f"strip-{_wm}"] = lambda args, wm=_wm: strip(args, wm)


if __name__ == "__main__":
    run_cases(CASES, __doc__)
