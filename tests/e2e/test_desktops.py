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
from harness.constants import MAIN_TITLE, REMINDER_TITLE, ZONE  # noqa: E402
from harness.core import E2EError, wait_until  # noqa: E402
from harness.desktops import X11Desktop, cases, run_cases, wayland_desktops  # noqa: E402
from harness.flows import clock_text, preset_alarms  # noqa: E402
from harness.gnome import GnomeShellSession  # noqa: E402
from harness.session import WINDOW_MANAGERS, Session  # noqa: E402
from harness.xwindows import user_time  # noqa: E402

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
            given = main.startup_id()
            if given != token:
                raise E2EError(f"the clock's window was not brought forward with the token: {given!r}")
            print(f"under {wm} the notification's action, with its token, dismissed the alarm "
                  "and brought the clock forward")


GNOME = wayland_desktops(lambda args, native, **options: GnomeShellSession(args.program, native=native, **options),
                         "gnome", "GNOME", False)

CASES = {"xwayland-default": xwayland_default,
         "notification-token-mutter": lambda args: notification_token(args, "mutter")}
CASES.update(cases({wm: (lambda args, wm=wm: X11Desktop(args, wm)) for wm in WINDOW_MANAGERS}))
CASES.update(cases(GNOME))


if __name__ == "__main__":
    run_cases(CASES, __doc__)
