#!/usr/bin/env python3
"""Установка → Нарастание громкости: the alarm's file starts about 30 dB
below full volume and rises evenly in decibels to full over 30 s, measured
on the sink's monitor.

    test_fade.py --program build/src/quillbell
"""

import argparse
import math
import os
import sys
import time

sys.dont_write_bytecode = True
from harness.constants import FADE_ITEM, REMINDER_TITLE, SETUP_MENU, WOKE, ZONE  # noqa: E402
from harness.core import E2EError, wait_until  # noqa: E402
from harness.flows import arm, expect_silenced, press  # noqa: E402
from harness.session import Session  # noqa: E402
from harness.sound import SOUND_SERVERS, write_tone  # noqa: E402

SECONDS = 45
# Where the rise is measured, seconds after the sound began, and its level
# there in dB below full volume.
MARKS = [(1.0, -29.0), (10.0, -20.0), (20.0, -10.0)]
FULL_AT = 32.0
SLACK_DB = 2.5


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--sound-server", choices=SOUND_SERVERS, default=SOUND_SERVERS[0])
    args = parser.parse_args()
    with Session(args.program, sound=True, tz=ZONE, sound_server=args.sound_server) as session:
        with session.screenshot_on_failure("e2e_fade"):
            wave_path = os.path.join(session.dir, "long.wav")
            write_tone(wave_path, seconds=SECONDS)
            app = session.start_program()
            session.a11y.choose_menu(app.pid, SETUP_MENU, FADE_ITEM)
            _, second = arm(session, app, {1: wave_path})
            reminder = session.wait_window(REMINDER_TITLE, pid=app.pid, timeout=second - time.time() + 30)
            onset = wait_until(lambda: session.sound.first_sound(0.005, start=time.monotonic() - 3), 15,
                               "the alarm's first sound")
            wait_until(lambda: session.sound.levels(onset + FULL_AT + 1.0), 60, "the rise to be over")
            full = session.sound.rms(onset + FULL_AT, onset + FULL_AT + 1.0)
            # Not a moment louder at the start, whatever level the server
            # gives a new stream of the alarm's role.
            start = session.sound.rms(onset, onset + 1.0)
            loudest = max(session.sound.rms(onset + i * 0.05, onset + (i + 1) * 0.05) for i in range(20))
            print(f"first second: RMS {start:.4f}, its loudest 50 ms {loudest:.4f}")
            if loudest > 2 * start:
                raise E2EError(f"the rise starts with a burst: {loudest:.3f} against {start:.4f} over its first second")
            for at, expected in MARKS:
                level = 20 * math.log10(session.sound.rms(onset + at - 0.5, onset + at + 0.5) / full)
                print(f"{at:4.0f} s after the start: {level:6.1f} dB (expected {expected:.0f} dB)")
                if abs(level - expected) > SLACK_DB:
                    raise E2EError(f"{at} s into the rise the sound is {level:.1f} dB, not {expected} dB")
            print(f"full volume from {FULL_AT:.0f} s: RMS {full:.3f}")
            pressed = time.monotonic()
            press(session, app, "push button", WOKE)
            expect_silenced(session, reminder, pressed, "Я проснулся!")
    print(f"e2e fade on {args.sound_server}: passed")


if __name__ == "__main__":
    main()
