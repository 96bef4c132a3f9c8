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
import array
import math
import os
import re
import sys
import time
import wave

# No __pycache__ in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from quillbell_e2e import SOUND_SERVERS, E2EError, Session, WindowMaps, wait_until  # noqa: E402

MAIN_TITLE, OPTIONS_TITLE, REMINDER_TITLE = "Quillbell :)", "Опции будильника", "Cool!!!"
ZONE, ZONE_OFFSET = "NPT-5:45", 5 * 3600 + 45 * 60
SETUP_MENU, ALARM_ITEM = "Установка", "Будильник"
FILE_MENU, EXIT_ITEM = "Файл", "Выход"
ACTIVE, TEXT_ONLY, YES, WOKE = "Активизирован", "Только текст", "Да...", "Я проснулся!"
REMINDER_RECT = (209, 171, 304, 219)
YELLOW = (255, 255, 0)

TONE_HZ, TONE_AMPLITUDE, TONE_SECONDS = 440, 0.5, 30
# The wait for silence after "Я проснулся!", which must end before the file would.
STOP_WAIT = 10
# The alarm is set this far ahead; typing it must leave at least MIN_LEAD.
LEAD, MIN_LEAD = 7, 2
QUIET, LOUD = 0.01, 0.1       # RMS, full scale 1; the tone's is 0.35
# With "Только текст", silence is listened for this long after the second.
TEXT_ONLY_LISTEN = 4.0


def clock_text(second):
    t = time.gmtime(second + ZONE_OFFSET)
    return f"{t.tm_hour:02d}:{t.tm_min:02d}:{t.tm_sec:02d}"


def monotonic_of(wall):
    return wall - (time.time() - time.monotonic())


def wall_of(monotonic):
    return monotonic + (time.time() - time.monotonic())


def write_tone(path, rate=44100, seconds=TONE_SECONDS):
    step = 2 * math.pi * TONE_HZ / rate
    samples = array.array("h", (round(TONE_AMPLITUDE * 32767 * math.sin(step * n))
                                for n in range(seconds * rate)))
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(samples.tobytes())


def pitch(samples, rate):
    rising = sum(1 for a, b in zip(samples, samples[1:]) if a < 0 <= b)
    return rising * rate / len(samples)


def stacking(session):
    """Managed windows, bottom to top, as the window manager stacks them."""
    out = session.x(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"])
    return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", out)]


def overlap(a, b):
    w = min(a[0] + a[2], b[0] + b[2]) - max(a[0], b[0])
    h = min(a[1] + a[3], b[1] + b[3]) - max(a[1], b[1])
    return max(0, w) * max(0, h)


def yellow_share(picture):
    size = picture.width * picture.height
    return sum(count for count, colour in picture.getcolors(size) if colour == YELLOW) / size


def check_on_top(session, reminder, other, when):
    """The reminder is the top window and shows yellow on the screen where
    `other` lies under it."""
    if overlap(other.geometry(), REMINDER_RECT) < 100 * 100:
        raise E2EError(f"{other!r} at {other.geometry()} hardly lies under the reminder; "
                       f"cannot tell what is on top ({when})")
    order = stacking(session)
    if not order or order[-1] != reminder.id:
        raise E2EError(f"the reminder 0x{reminder.id:x} is not the top window {when}: "
                       f"stacking bottom to top {[hex(w) for w in order]}")
    x, y, w, h = REMINDER_RECT
    share = yellow_share(session.screenshot().crop((x, y, x + w, y + h)))
    # Only the button, a twentieth of it, is not yellow.
    if share < 0.9:
        raise E2EError(f"only {share:.0%} of the reminder's {w * h} pixels are yellow on the "
                       f"screen {when}")
    print(f"reminder on top {when}: {share:.0%} of its place yellow")


class Slot:
    """One alarm's controls in the options window, found through the
    accessibility bus: its group box " Будильник N ", in it the two boxes
    by their texts and the two unnamed fields, the time's first."""

    def __init__(self, session, app, number):
        self.group = session.a11y.find(app.pid, "panel", f" Будильник {number} ")
        self.active = self.group.find("check box", ACTIVE)
        self.text_only = self.group.find("check box", TEXT_ONLY)
        fields = [c for c in self.group.children() if c.role() == "text"]
        if len(fields) != 2:
            raise E2EError(f"alarm {number}'s group holds {len(fields)} fields, not its time and file")
        self.time, self.file = fields


def press(session, app, role, name):
    session.a11y.find(app.pid, role, name).press()


def set_alarm(session, app, wave_path, text_only):
    """Ticks slot 1, gives it the file and a time LEAD s ahead; returns the
    alarm's second (wall clock)."""
    slot = Slot(session, app, 1)
    slot.active.press()
    if text_only:
        slot.text_only.press()
    slot.file.set_text(wave_path)
    for extra in (0, 5, 15):
        second = math.ceil(time.time()) + LEAD + extra
        slot.time.set_text(clock_text(second))
        if second - time.time() >= MIN_LEAD:
            print(f"alarm set for {clock_text(second)}, {second - time.time():.1f} s ahead")
            return second
    raise E2EError("setting the alarm time took too long, three times")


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
    frame_top = int(session.x(["xprop", "-id", str(main.id), "_NET_FRAME_EXTENTS"])
                    .split("=")[1].split(",")[2])
    mx, my, mw, _ = main.geometry()
    session.click_at(mx + mw // 2, my - frame_top // 2)
    wait_until(lambda: f"0x{main.id:x}" in session.x(["xprop", "-root", "_NET_ACTIVE_WINDOW"]),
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
