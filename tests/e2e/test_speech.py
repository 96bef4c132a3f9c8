#!/usr/bin/env python3
"""Установка → "Произносить время" heard on the sink: the real program with a
speech-dispatcher and espeak-ng of the test's own, on the test's PulseAudio.
The alarm's file is a pure 1 kHz tone, so that the two are told apart by
their spectrum: speech spreads over the voice band, the file's energy is all
at 1 kHz.

    test_speech.py first --program P
        At the ring the time is heard first, on speech-dispatcher's stream,
        then the file, on the alarm's; nothing after the file's end.
    test_speech.py woke --program P
        "Я проснулся!" pressed while the time is said: silence at once, and
        the file never starts.
    test_speech.py repeat --program P
        With "Повторять сигнал": speech, the file, and at its end speech
        again, the file held back meanwhile; "Я проснулся!" during the second
        saying silences it, and the file does not come back.
    test_speech.py text-only --program P
        A text-only slot with "Повторять сигнал": the time is its only
        sound, said again after a pause of about 5 s; the file it names is
        never heard; "Я проснулся!" during the second saying silences it.
"""

import argparse
import array
import functools
import json
import math
import os
import sys
import time

# No __pycache__ in the source tree.
sys.dont_write_bytecode = True
from harness.constants import MAIN_TITLE, QUIET, REMINDER_TITLE, SETUP_MENU, WOKE, ZONE  # noqa: E402
from harness.core import E2EError, monotonic_of, wait_until  # noqa: E402
from harness.flows import clock_text, wait_live  # noqa: E402
from harness.media import write_tone  # noqa: E402
from harness.session import Session  # noqa: E402
from harness.speech import STREAM_NAME, SpeechDispatcher  # noqa: E402

SPEAK_ITEM, REPEAT_ITEM = "Произносить время", "Повторять сигнал"
# The alarm rings this far from the start, well after the speech service has
# opened; its label makes even the shortest time ("Один час ровно") a
# saying of two seconds or more.
LEAD, LABEL = 12, "Пора на работу"
# Long enough a saying (five seconds or more) that a press under load still
# lands in it.
LONG_LABEL = "Пора на работу, возьми ключи, телефон, пропуск и зонтик"
TONE_HZ, FILE_SECONDS = 1000, 2.0
# Each window of the recording is told apart on its own: 50 ms, 50 periods
# of the tone.
WINDOW = 0.05
# The share of a window's energy at 1 kHz: the file's is all of it.
TONE_SHARE, SPEECH_SHARE = 0.8, 0.3
# After Я проснулся!, silence within this and for this long.
SILENT_WITHIN, SILENT_FOR = 0.5, 4.0


@functools.lru_cache(maxsize=4096)
def kind_of(window, rate):
    """"quiet", "tone" (the file), "speech" (loud, little of it at 1 kHz) or
    "mixed" for one window of samples (bytes of 16-bit samples)."""
    samples = array.array("h", window)
    count = len(samples)
    power = sum(s * s for s in samples) / count
    if math.sqrt(power) / 32768 < QUIET:
        return "quiet"
    step = 2 * math.pi * TONE_HZ / rate
    real = sum(s * math.cos(step * n) for n, s in enumerate(samples)) * 2 / count
    imaginary = sum(s * math.sin(step * n) for n, s in enumerate(samples)) * 2 / count
    share = (real * real + imaginary * imaginary) / 2 / power
    if share >= TONE_SHARE:
        return "tone"
    return "speech" if share <= SPEECH_SHARE else "mixed"


def timeline(session, start, end):
    """[(start, kind)] of the windows played between two monotonic times."""
    rate = session.sound.rate
    wait_until(lambda: session.sound.levels(end + 0.1), end - time.monotonic() + 30, "the recording")
    # On a grid, so that a window is told apart once however often it is asked.
    # A time that is a window's start, give or take the rounding of sums of
    # floats, is on the grid, not in the window before it.
    start = math.floor(start / WINDOW + 1e-6) * WINDOW
    samples = session.sound.samples(start, end)
    size = int(WINDOW * rate)
    return [(start + i / rate, kind_of(samples[i:i + size].tobytes(), rate))
            for i in range(0, len(samples) - size + 1, size)]


def spans(windows, kind):
    """The runs of windows of one kind, as [(start, end)], gaps of up to
    0.3 s (between words) bridged."""
    found = []
    for at, seen in windows:
        if seen != kind:
            continue
        if found and at - found[-1][1] <= 0.3:
            found[-1] = (found[-1][0], at + WINDOW)
        else:
            found.append((at, at + WINDOW))
    return found


def wait_kind(session, kind, start, timeout, least=0.3):
    """The monotonic time `kind` is first heard after `start`, for at least
    `least` s on end."""
    def heard():
        now = time.monotonic() - 0.1
        if now - start < least:
            return None
        found = [s for s in spans(timeline(session, start, now), kind) if s[1] - s[0] >= least]
        return found[0][0] if found else None
    return wait_until(heard, timeout, f"{kind} after {start:.2f}", interval=0.3)


def streams_playing(session):
    """The application names of the streams playing, not corked."""
    names = []
    for block in session.run(["pactl", "list", "sink-inputs"]).decode(errors="replace").split("Sink Input #")[1:]:
        if "Corked: no" in block:
            names += [line.split("=", 1)[1].strip().strip('"') for line in block.splitlines()
                      if line.strip().startswith("application.name = ")]
    return names


def remember_slot(session, wave, label, text_only=False):
    """Slot 1 with the file and the label, remembered from an earlier run,
    rings LEAD s from now; the monotonic time of its second."""
    second = math.ceil(time.time()) + LEAD
    saved = os.path.join(session.env()["XDG_CONFIG_HOME"], "quillbell", "quillbell.json")
    os.makedirs(os.path.dirname(saved), exist_ok=True)
    with open(saved, "w") as f:
        json.dump({"slots": [{"active": True, "time": clock_text(second), "textOnly": text_only,
                              "file": wave, "label": label}]}, f)
    return monotonic_of(second)


def wait_reminder(session, app, boundary):
    reminder = session.wait_window(REMINDER_TITLE, pid=app.pid, timeout=boundary - time.monotonic() + 30)
    print(f"reminder shown {time.monotonic() - boundary:.2f} s after the alarm's second")
    return reminder


def heard_speech(session, since, what, boundary):
    """Speech heard after `since`, on speech-dispatcher's stream; when it began."""
    began = wait_kind(session, "speech", since, 10)
    playing = streams_playing(session)
    if STREAM_NAME not in playing:
        raise E2EError(f"{what}: speech heard while the streams playing are {playing}")
    print(f"{what}: speech from {began - boundary:+.2f} s, streams playing {playing}")
    return began


def press_woke(session, app, not_before, button=None):
    button = button or session.a11y.find(app.pid, "push button", WOKE)
    time.sleep(max(0.0, not_before - time.monotonic()))
    pressed = time.monotonic()
    button.press()
    return pressed


def silenced(session, reminder, pressed, speaking_since, what):
    """The press came while the time was said; the reminder goes, the sink
    is silent within SILENT_WITHIN and stays so."""
    session.wait_window_gone(reminder, timeout=5)
    end = pressed + SILENT_WITHIN + SILENT_FOR
    windows = timeline(session, speaking_since, end)
    said = [s for s in spans(windows, "speech") if s[0] <= pressed]
    if not said or said[-1][1] < pressed:
        raise E2EError(f"{what}: the speech ({said}) was over before the press")
    loud = [at for at, kind in windows if at >= pressed and kind != "quiet"]
    last = max(loud, default=pressed) - pressed
    print(f"{what}: last sound {last * 1000:.0f} ms after the press, then silence "
          f"until {SILENT_WITHIN + SILENT_FOR:.1f} s after it")
    if last > SILENT_WITHIN:
        heard = {kind for at, kind in windows if at >= pressed + SILENT_WITHIN and kind != "quiet"}
        raise E2EError(f"{what}: {heard} {last:.2f} s after Я проснулся!")


def first(session, app, boundary):
    reminder = wait_reminder(session, app, boundary)
    spoken = heard_speech(session, boundary - 1, "the ring", boundary)
    toned = wait_kind(session, "tone", boundary - 1, 20)
    speech = spans(timeline(session, boundary - 1, toned), "speech")
    said = sum(e - s for s, e in speech)
    print(f"the file from {toned - boundary:+.2f} s, after {said:.2f} s of speech; "
          f"streams playing {streams_playing(session)}")
    if said < 1.0 or speech[-1][1] > toned + WINDOW:
        raise E2EError(f"the speech ({speech}) is not all heard before the file ({toned:.2f})")
    if spoken - boundary > 3:
        raise E2EError(f"the speech began {spoken - boundary:.2f} s after the alarm's second")
    after = timeline(session, toned + FILE_SECONDS + 0.3, toned + FILE_SECONDS + 3.0)
    heard = {kind for _, kind in after if kind != "quiet"}
    if heard:
        raise E2EError(f"without Повторять сигнал, {heard} after the file's end")
    press_woke(session, app, 0)
    session.wait_window_gone(reminder, timeout=5)
    print("the file played out, then silence")


def woke(session, app, boundary):
    reminder = wait_reminder(session, app, boundary)
    shown = time.monotonic()
    spoken = heard_speech(session, boundary - 1, "the ring", boundary)
    pressed = press_woke(session, app, spoken + 0.5, wait_live(session, app, shown))
    silenced(session, reminder, pressed, spoken, f"Я проснулся! {pressed - spoken:.2f} s into the speech")
    if spans(timeline(session, boundary - 1, time.monotonic() - 0.1), "tone"):
        raise E2EError("the file was heard")


def repeat(session, app, boundary):
    reminder = wait_reminder(session, app, boundary)
    heard_speech(session, boundary - 1, "the ring", boundary)
    toned = wait_kind(session, "tone", boundary - 1, 20)
    again = heard_speech(session, toned + 0.5, "the file's end", boundary)
    tone = spans(timeline(session, toned, again), "tone")
    gap = again - tone[-1][1]
    print(f"the file for {tone[-1][1] - tone[0][0]:.2f} s, speech again {gap:.2f} s after its end")
    if not 0 <= gap <= 1.5:
        raise E2EError(f"the speech came {gap:.2f} s after the file's end")
    pressed = press_woke(session, app, again + 0.5)
    if spans(timeline(session, again, pressed), "tone"):
        raise E2EError("the file started again while the time was said")
    silenced(session, reminder, pressed, again, f"Я проснулся! {pressed - again:.2f} s into the second saying")


def saying_end(session, began, quiet=1.5):
    """When the saying that began at `began` ended: the end of its speech
    before `quiet` s without any."""
    def ended():
        now = time.monotonic() - 0.1
        said = spans(timeline(session, began, now), "speech")
        if not said:
            return None
        gaps = [(end, following[0]) for (_, end), following in zip(said, said[1:] + [(now, now)])]
        return next((end for end, after in gaps if after - end >= quiet), None)
    return wait_until(ended, 20, "the saying's end", interval=0.3)


def text_only(session, app, boundary):
    reminder = wait_reminder(session, app, boundary)
    spoken = heard_speech(session, boundary - 1, "the ring", boundary)
    end = saying_end(session, spoken)
    again = heard_speech(session, end + 0.5, "after the pause", boundary)
    pause = again - end
    print(f"said for {end - spoken:.2f} s, then again after {pause:.2f} s of silence")
    if not 4.0 <= pause <= 7.0:
        raise E2EError(f"a pause of {pause:.2f} s between the sayings, not about 5 s")
    pressed = press_woke(session, app, again + 0.5)
    silenced(session, reminder, pressed, again, f"Я проснулся! {pressed - again:.2f} s into the second saying")
    if spans(timeline(session, boundary - 1, time.monotonic() - 0.1), "tone"):
        raise E2EError("the file of a text-only slot was heard")


def main():
    cases = {"first": first, "woke": woke, "repeat": repeat, "text-only": text_only}
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("case", choices=sorted(cases))
    parser.add_argument("--program", required=True)
    args = parser.parse_args()

    with Session(args.program, sound=True, tz=ZONE) as session:
        with session.screenshot_on_failure(f"e2e_speech_{args.case}"):
            speech = SpeechDispatcher(session)
            wave = write_tone(os.path.join(session.dir, "tone.wav"), seconds=FILE_SECONDS,
                              frequency=TONE_HZ, rate=16000)
            boundary = remember_slot(session, wave, LONG_LABEL if args.case == "woke" else LABEL,
                                     text_only=args.case == "text-only")
            app = session.start_program(env=speech.env())
            session.wait_window(MAIN_TITLE, pid=app.pid)
            session.a11y.choose_menu(app.pid, SETUP_MENU, SPEAK_ITEM)
            if args.case in ("repeat", "text-only"):
                session.a11y.choose_menu(app.pid, SETUP_MENU, REPEAT_ITEM)
            cases[args.case](session, app, boundary)
    print(f"e2e speech {args.case}: passed")


if __name__ == "__main__":
    main()
