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
"""

import sys

sys.dont_write_bytecode = True
from harness.desktops import SwayDesktop, alarm, cases, run_cases, second_start  # noqa: E402

CASES = cases({"sway": lambda args: SwayDesktop(args, "sway")})
CASES["alarm-sway-native"] = lambda args: alarm(SwayDesktop(args, "sway-native", over_native=True))
CASES["second-start-sway-focus"] = lambda args: second_start(SwayDesktop(args, "sway-focus", activation="focus"))


if __name__ == "__main__":
    run_cases(CASES, __doc__)
