#!/usr/bin/env python3
"""A whole alarm set up without the mouse: F10 opens the menu bar, Right and
the mnemonic б choose Установка > Будильник; in the options window Space
ticks Активизирован, Tab and Space tick Только текст, Tab reaches the time
field where the time is typed, Shift+Tab three times wraps round to "Да..."
and Space presses it. The reminder must then appear at the alarm's second;
F10 and в (Файл > Выход) end the program with status 0.

    test_keyboard.py --program build/src/quillbell
"""

import argparse
import math
import sys
import time

# No __pycache__ in the source tree.
sys.dont_write_bytecode = True
from harness.core import E2EError  # noqa: E402
from harness.session import Session  # noqa: E402

MAIN_TITLE, OPTIONS_TITLE, REMINDER_TITLE = "Quillbell :)", "Опции будильника", "Cool!!!"
ZONE, ZONE_OFFSET = "NPT-5:45", 5 * 3600 + 45 * 60
LEAD, MIN_LEAD = 8, 2


def clock_text(second):
    t = time.gmtime(second + ZONE_OFFSET)
    return f"{t.tm_hour:02d}:{t.tm_min:02d}:{t.tm_sec:02d}"


def set_alarm_by_keys(session):
    """Ticks slot 1 and its text-only box and types a time LEAD s ahead;
    returns the alarm's second (wall clock)."""
    session.key("space", "Tab", "space", "Tab")
    for extra in (0, 5, 15):
        second = math.ceil(time.time()) + LEAD + extra
        session.key("ctrl+a")
        session.type_text(clock_text(second))
        if second - time.time() >= MIN_LEAD:
            print(f"alarm typed for {clock_text(second)}, {second - time.time():.1f} s ahead")
            return second
    raise E2EError("typing the alarm time took too long, three times")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True)
    args = parser.parse_args()

    with Session(args.program, tz=ZONE) as session:
        with session.screenshot_on_failure("e2e_keyboard"):
            app = session.start_program()
            main_window = session.wait_window(MAIN_TITLE, pid=app.pid)
            main_window.activate()
            session.key("F10", "Right", "Cyrillic_be")
            options = session.wait_window(OPTIONS_TITLE, pid=app.pid)
            session.wait_window_gone(main_window)
            print("F10, Right, б: the options window replaced the main window")
            options.activate()

            second = set_alarm_by_keys(session)
            session.key("shift+Tab", "shift+Tab", "shift+Tab", "space")
            session.wait_window_gone(options)
            main_window = session.wait_window(MAIN_TITLE, pid=app.pid)
            print("Shift+Tab to Да..., Space: back to the clock")

            session.wait_window(REMINDER_TITLE, pid=app.pid, timeout=second - time.time() + 30)
            late = time.time() - second
            print(f"the reminder appeared {late * 1000:.0f} ms after {clock_text(second)} began")
            if late < -0.5:
                raise E2EError(f"the reminder appeared {-late:.3f} s before {clock_text(second)}")

            main_window.activate()
            session.key("F10", "Cyrillic_ve")
            status = session.wait_exit(app, timeout=15)
            if status != 0:
                raise E2EError(f"quillbell ended with status {status} after F10, в")
            print("F10, в (Файл > Выход): the program ended")
    print("e2e keyboard: passed")


if __name__ == "__main__":
    main()
