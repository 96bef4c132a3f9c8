#!/usr/bin/env python3
"""An alarm set in the options window wakes a person: at its second the
yellow reminder appears above the other windows and the chosen wave file
plays (with --text-only: the reminder appears and nothing plays); "Я
проснулся!" silences it and hides the reminder; Файл > Выход then ends the
program with status 0.

Everything is done on the real program under Xvfb + openbox, controls
pressed and fields filled through the accessibility bus, the main window's
title clicked with the pointer, with the sound server's null sink recorded. The
program runs in a time zone with a 45-minute offset, so an alarm compared
with UTC or a whole-hour zone never goes off.

    test_alarm.py --program build/src/quillbell [--text-only] [--sound-server pipewire]
"""

import argparse
import os
import sys
import time

# No __pycache__ in the source tree.
sys.dont_write_bytecode = True
from harness.constants import (ALARM_ITEM, EXIT_ITEM, FILE_MENU, LOUD, MAIN_TITLE, OPTIONS_TITLE,  # noqa: E402
                               QUIET, REMINDER_TITLE, SETUP_MENU, WOKE, YES, ZONE)
from harness.core import E2EError, monotonic_of, wait_until  # noqa: E402
from harness.flows import check_on_top, clock_text, press, set_alarm  # noqa: E402
from harness.session import Session  # noqa: E402
from harness.sound import SOUND_SERVERS, TONE_HZ, TONE_SECONDS, pitch, write_tone  # noqa: E402
from harness.xwindows import WindowMaps, active_window  # noqa: E402

# The wait for silence after "Я проснулся!", which must end before the file would.
STOP_WAIT = 10
# With "Только текст", silence is listened for this long after the second.
TEXT_ONLY_LISTEN = 4.0


def wake(session, app, maps, second, quiet_from, text_only):
    main = session.wait_window(MAIN_TITLE, pid=app.pid)
    boundary = monotonic_of(second)
    reminder = session.wait_window(REMINDER_TITLE, pid=app.pid,
                                   timeout=second - time.time() + 30)
    shown = wait_until(lambda: maps.mapped(reminder), 10, "the reminder's map to be reported")[0]
    late = shown - boundary
    print(f"reminder shown {late * 1000:.0f} ms after {clock_text(second)} began")
    if late < 0:
        raise E2EError(f"the reminder appeared {-late:.3f} s before {clock_text(second)}")
    # Not a speed goal: past the next boundary the clock shows another time.
    if late >= 1:
        raise E2EError(f"the reminder for {clock_text(second)} appeared {late:.3f} s after that "
                       "second began, when the clock showed a later one")

    before = [r for _, r in session.sound.levels(quiet_from, boundary)]
    if not before or max(before) > QUIET:
        raise E2EError(f"not silent before the alarm: loudest {max(before, default=None)}")

    check_on_top(session, reminder, main, "over the main window")
    _, _, frame_top, _ = main.frame_extents()
    mx, my, mw, _ = main.geometry()
    session.click_at(mx + mw // 2, my - frame_top // 2)
    wait_until(lambda: active_window(session) == main.id,
               10, "the main window to become active after a click on its title")
    check_on_top(session, reminder, main, "after the main window was clicked")

    onset = None
    if text_only:
        end = boundary + TEXT_ONLY_LISTEN
        wait_until(lambda: session.sound.levels(end), TEXT_ONLY_LISTEN + 30, "the recording")
        heard = max(r for _, r in session.sound.levels(boundary, end))
        if heard > QUIET:
            raise E2EError(f"sound (RMS {heard:.3f}) within {TEXT_ONLY_LISTEN} s of a text-only "
                           "alarm")
        print(f"text only: loudest {heard:.4f} in the {TEXT_ONLY_LISTEN} s after the alarm")
    else:
        onset = wait_until(lambda: session.sound.first_sound(QUIET, start=boundary - 1), 30,
                           "the alarm's sound")
        wait_until(lambda: session.sound.levels(onset + 1.2), 30, "a second of the alarm's sound")
        loud = session.sound.rms(onset + 0.2, onset + 1.2)
        heard_pitch = pitch(session.sound.samples(onset + 0.2, onset + 1.2), session.sound.rate)
        print(f"sound from {(onset - boundary) * 1000:.0f} ms after the second: "
              f"RMS {loud:.3f}, {heard_pitch:.0f} Hz")
        if loud < LOUD:
            raise E2EError(f"the alarm's file plays too softly: RMS {loud:.3f}")
        if abs(heard_pitch - TONE_HZ) > 10:
            raise E2EError(f"heard {heard_pitch:.0f} Hz, not the file's {TONE_HZ} Hz")
        session.expect_stream("alarm", "the alarm's file")

    pressed = time.monotonic()
    press(session, app, "push button", WOKE)
    session.wait_window_gone(reminder, timeout=10)
    if onset is not None and pressed > onset + TONE_SECONDS - STOP_WAIT - 2:
        raise E2EError("the file was nearly over before Я проснулся! was pressed; "
                       "cannot tell that the press stopped it")
    try:
        quiet = session.sound.wait_for_silence(QUIET, timeout=STOP_WAIT)
    except E2EError:
        raise E2EError(f"still sounding {STOP_WAIT} s after Я проснулся!") from None
    wait_until(lambda: session.sound.levels(quiet + 1.5), 30, "the recording")
    after = max(r for _, r in session.sound.levels(quiet, quiet + 1.5))
    if after > QUIET:
        raise E2EError(f"sound again after Я проснулся!: RMS {after:.3f}")
    last = max((t for t, r in session.sound.levels(pressed - 1, quiet) if r > QUIET), default=None)
    print("reminder gone; " + ("no sound to stop" if last is None else
                               f"last sound heard {(last - pressed) * 1000:.0f} ms after the press began"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--text-only", action="store_true", help="tick Только текст")
    parser.add_argument("--sound-server", choices=SOUND_SERVERS, default=SOUND_SERVERS[0])
    args = parser.parse_args()

    with Session(args.program, sound=True, tz=ZONE, sound_server=args.sound_server) as session:
        with session.screenshot_on_failure("e2e_alarm"):
            maps = WindowMaps(session)
            wave_path = os.path.join(session.dir, "tone.wav")
            write_tone(wave_path)
            app = session.start_program()
            main_window = session.wait_window(MAIN_TITLE, pid=app.pid)
            session.a11y.choose_menu(app.pid, SETUP_MENU, ALARM_ITEM)
            options = session.wait_window(OPTIONS_TITLE, pid=app.pid)
            session.wait_window_gone(main_window)

            second = set_alarm(session, app, wave_path, args.text_only)
            quiet_from = time.monotonic()
            press(session, app, "push button", YES)
            session.wait_window_gone(options)
            wake(session, app, maps, second, quiet_from, args.text_only)

            session.a11y.choose_menu(app.pid, FILE_MENU, EXIT_ITEM)
            status = session.wait_exit(app, timeout=15)
            if status != 0:
                raise E2EError(f"quillbell ended with status {status} after Файл > Выход")
    print("e2e alarm" + (" (text only)" if args.text_only else "") + f" on {args.sound_server}: passed")


if __name__ == "__main__":
    main()
