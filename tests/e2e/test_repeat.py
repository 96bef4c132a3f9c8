#!/usr/bin/env python3
""""Повторять сигнал" heard on the sink: an alarm whose file is a one-second
bell goes off; with the item ticked the bell is heard again after its end,
until "Я проснулся!"; with the item off there is silence after it.

    test_repeat.py on|off --program build/src/quillbell
"""

import argparse
import array
import math
import os
import sys
import time
import wave

# No __pycache__ in the source tree.
sys.dont_write_bytecode = True
from harness.constants import (ALARM_ITEM, LOUD, MAIN_TITLE, OPTIONS_TITLE, QUIET, REMINDER_TITLE,  # noqa: E402
                               SETUP_MENU, WOKE, YES, ZONE)
from harness.core import E2EError, monotonic_of, wait_until  # noqa: E402
from harness.flows import press, set_alarm  # noqa: E402
from harness.session import Session  # noqa: E402

REPEAT_ITEM = "Повторять сигнал"
BELL_SECONDS = 1.0
# Listened to after the bell's first end.
AFTER_END = (0.4, 2.5)


def write_bell(path, rate=44100):
    step = 2 * math.pi * 660 / rate
    samples = array.array("h", (round(0.5 * 32767 * math.sin(step * n))
                                for n in range(int(BELL_SECONDS * rate))))
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(samples.tobytes())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("repeat", choices=["on", "off"])
    parser.add_argument("--program", required=True)
    args = parser.parse_args()

    with Session(args.program, sound=True, tz=ZONE) as session:
        bell = os.path.join(session.dir, "bell.wav")
        write_bell(bell)
        app = session.start_program()
        session.wait_window(MAIN_TITLE, pid=app.pid)
        if args.repeat == "on":
            session.a11y.choose_menu(app.pid, SETUP_MENU, REPEAT_ITEM)
        session.a11y.choose_menu(app.pid, SETUP_MENU, ALARM_ITEM)
        options = session.wait_window(OPTIONS_TITLE, pid=app.pid)
        second = set_alarm(session, app, bell, text_only=False)
        press(session, app, "push button", YES)
        session.wait_window_gone(options)

        boundary = monotonic_of(second)
        reminder = session.wait_window(REMINDER_TITLE, pid=app.pid, timeout=second - time.time() + 30)
        onset = wait_until(lambda: session.sound.first_sound(QUIET, start=boundary - 1), 10,
                           "the bell")
        end = onset + BELL_SECONDS
        start, stop = end + AFTER_END[0], end + AFTER_END[1]
        wait_until(lambda: session.sound.levels(stop), 30, "the recording after the bell's end")
        loudest = max(r for _, r in session.sound.levels(start, stop))
        print(f"repeat {args.repeat}: loudest RMS {loudest:.3f} from {AFTER_END[0]} to "
              f"{AFTER_END[1]} s after the bell's end")
        if args.repeat == "on" and loudest < LOUD:
            raise E2EError("with Повторять сигнал the bell was not heard again after its end")
        if args.repeat == "off" and loudest > QUIET:
            raise E2EError("without Повторять сигнал something sounded after the bell's end")

        press(session, app, "push button", WOKE)
        session.wait_window_gone(reminder)
        quiet = session.sound.wait_for_silence(QUIET, timeout=5)
        wait_until(lambda: session.sound.levels(quiet + 2.0), 30, "the recording")
        if max(r for _, r in session.sound.levels(quiet, quiet + 2.0)) > QUIET:
            raise E2EError("the bell came back after Я проснулся!")
    print(f"e2e repeat {args.repeat}: passed")


if __name__ == "__main__":
    main()
