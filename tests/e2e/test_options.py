#!/usr/bin/env python3
"""Play and Stop in the alarm options window, with real files.

Drives the real program under Xvfb + openbox with PulseAudio's null sink
recorded, through the accessibility bus: opens Установка > Будильник, puts
a file's path into an alarm's file field and presses its Play and Stop
buttons.

  media   a wave tone sounds on Play and stops on Stop; a second Stop says
          "No MCI device open."; a MIDI tune sounds (FluidSynth); an AVI
          opens a video window of the program showing the video, and Stop
          closes it; "Да..." brings the main window back.
  errors  Play with "None." asks for a file (both alarms); Play with a
          missing file shows GStreamer's own words for it, and changes
          nothing else: no sound, no other window, the field kept, nothing
          left open (Stop then says "No MCI device open.").

A message box's text is read by finding a drawing of the expected text, in
the box's font, among the box's pixels.

    test_options.py media|errors --program build/src/quillbell
                    --clockface build/tests/e2e/e2e_clockface [--screenshot docs/options-window.png]
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

# No __pycache__ in the source tree.
sys.dont_write_bytecode = True
from harness import media  # noqa: E402
from harness.constants import YES  # noqa: E402
from harness.core import E2EError, wait_until  # noqa: E402
from harness.flows import Slot  # noqa: E402
from harness.pictures import find_drawing, load_picture, qt_default_font  # noqa: E402
from harness.session import Session  # noqa: E402
from harness.xwindows import Window  # noqa: E402

MAIN_TITLE, OPTIONS_TITLE, BOX_TITLE = "Quillbell :)", "Опции будильника", "quillbell"
SETTINGS_MENU, ALARM_ITEM = "Установка", "Будильник"
CHOOSE_FILE = "Файл надо выбрать однако..."
NOTHING_OPEN = "No MCI device open."
VIDEO_SIZE = (320, 240)
LOUD, SOUND_TIMEOUT = 0.01, 30


BUTTONS = {"play": "Play", "stop": "Stop"}


def fail(message, picture=None):
    if picture is not None:
        path = os.path.abspath("e2e_options-failure.png")
        picture.save(path)
        message += f" (picture: {path})"
    raise E2EError(message)


class Options:
    """The options window of one running program, and what it shows."""

    def __init__(self, session, clockface):
        self.session, self.clockface = session, clockface
        self.app = session.start_program()
        self.main = session.wait_window(MAIN_TITLE, pid=self.app.pid)
        session.a11y.choose_menu(self.app.pid, SETTINGS_MENU, ALARM_ITEM)
        self.window = session.wait_window(OPTIONS_TITLE, pid=self.app.pid)
        wait_until(lambda: not self.main.is_visible(), 10, "the main window to hide")
        self.slots = {number: Slot(session, self.app, number) for number in (1, 2)}
        self.font = qt_default_font(session)
        self._drawings = {}

    def press(self, slot, button):
        self.slots[slot].group.find("push button", BUTTONS[button]).press()

    def field_text(self, slot):
        return self.slots[slot].file.text()

    def set_file(self, slot, path):
        self.slots[slot].file.set_text(path)

    def drawing(self, text):
        if text not in self._drawings:
            with tempfile.TemporaryDirectory() as out:
                self.session.run([self.clockface, *self.font, out, text])
                self._drawings[text] = load_picture(os.path.join(out, "0.ppm"))
        return self._drawings[text]

    def boxes(self):
        return [w for w in self.session.find_windows(BOX_TITLE, pid=self.app.pid)
                if w.geometry()[2:] != VIDEO_SIZE]

    def expect_box(self, text, after):
        """Waits for the program's message box, checks it says `text`
        (after `after`, what was done) and answers it with Enter."""
        box = wait_until(self.boxes, 20, f"a {BOX_TITLE!r} box after {after}")[0]
        pictures = []

        def says():
            pictures.append(box.screenshot())
            return find_drawing(pictures[-1], self.drawing(text))
        try:
            wait_until(says, 10, f"the box to say {text!r}", interval=0.2)
        except E2EError:
            fail(f"after {after} the {BOX_TITLE!r} box does not say {text!r}", pictures[-1])
        box.activate()
        self.session.key("Return")
        self.session.wait_window_gone(box)
        self.expect_unchanged(after)

    def expect_unchanged(self, after):
        if not self.window.is_visible() or self.main.is_visible():
            fail(f"after {after} the options window is no longer the one shown")
        if self.boxes():
            fail(f"after {after} a further {BOX_TITLE!r} box is shown")


def check_media(session, options, files, screenshot):
    sound = session.sound
    if screenshot:
        options.window.screenshot(os.path.abspath(screenshot), frame=True)

    options.set_file(1, files["wav"])
    options.press(1, "play")
    sound.wait_for_sound(threshold=LOUD, timeout=SOUND_TIMEOUT)
    session.expect_stream(None, "the Play button's preview")
    options.press(1, "stop")
    # The tone lasts a minute: only Stop ends it this soon.
    sound.wait_for_silence(threshold=LOUD, timeout=SOUND_TIMEOUT)
    print("wave: sounded on Play, silent after Stop")
    options.press(1, "stop")
    options.expect_box(NOTHING_OPEN, "Stop with nothing playing")
    print("second Stop: " + NOTHING_OPEN)

    options.set_file(1, files["mid"])
    options.press(1, "play")
    sound.wait_for_sound(threshold=LOUD, timeout=SOUND_TIMEOUT)
    sound.wait_for_silence(threshold=LOUD, timeout=SOUND_TIMEOUT)
    options.press(1, "stop")
    print("MIDI: sounded on Play, then ended")

    options.set_file(1, files["avi"])
    options.expect_unchanged("Stop after the MIDI tune ended")
    before = set(session.windows(options.app.pid))

    def video_window():
        for wid in session.windows(options.app.pid):
            if wid not in before:
                window = Window(session, wid)
                if window.geometry()[2:] == VIDEO_SIZE:
                    return window
        return None
    options.press(1, "play")
    video = wait_until(video_window, 30,
                       f"a new {VIDEO_SIZE[0]}x{VIDEO_SIZE[1]} window of the program")

    def shows_bars():
        # videotestsrc's colour bars: many strongly coloured pixels of
        # several hues, which no empty window has.
        picture = video.screenshot()
        hues = {tuple(c > 128 for c in picture.getpixel((x, picture.height // 3)))
                for x in range(0, picture.width, 8)}
        return len(hues) >= 6
    wait_until(shows_bars, 20, "the video window to show the video")
    options.press(1, "stop")
    session.wait_window_gone(video, timeout=20)
    options.expect_unchanged("Stop on the video")
    print(f"AVI: video window {video.id:#x} shown on Play, closed on Stop")

    session.a11y.find(options.app.pid, "push button", YES).press()
    session.wait_window_gone(options.window)
    wait_until(options.main.is_visible, 10, "the main window after Да...")
    print("Да...: main window back")


def gstreamer_words(session, path):
    """What GStreamer itself says, in the program's locale, when asked to
    play `path`."""
    done = subprocess.run(
        ["gst-launch-1.0", "playbin", "uri=file://" + path, "audio-sink=fakesink",
         "video-sink=fakesink"],
        env=session.env({"LC_ALL": session.locale, "LANG": session.locale}),
        stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    for line in (done.stdout + done.stderr).decode(errors="replace").splitlines():
        found = re.search(r"/GstFileSrc:source: (.+)$", line)
        if found:
            return found.group(1)
    raise E2EError(f"gst-launch-1.0 named no file error for {path}: {done.stderr!r}")


def check_errors(session, options):
    for slot in (1, 2):
        options.press(slot, "play")
        options.expect_box(CHOOSE_FILE, f"Play on alarm {slot} with no file")
    print(f"Play with no file: {CHOOSE_FILE} (both alarms)")

    missing = os.path.join(session.dir, "no-such-alarm.wav")
    words = gstreamer_words(session, missing)
    options.set_file(1, missing)
    before = set(session.windows(options.app.pid))
    pressed = time.monotonic()
    options.press(1, "play")
    options.expect_box(words, "Play with a missing file")
    if session.sound.rms(pressed, time.monotonic()) > LOUD:
        fail("something sounded after Play with a missing file")
    others = set(session.windows(options.app.pid)) - before
    if others:
        fail(f"Play with a missing file left windows {sorted(map(hex, others))}")
    if options.field_text(1) != missing:
        fail("Play with a missing file changed the file field")
    print(f"missing file: {words}")
    options.press(1, "stop")
    options.expect_box(NOTHING_OPEN, "Stop after Play with a missing file")
    print("Stop after it: " + NOTHING_OPEN)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("case", choices=["media", "errors"])
    parser.add_argument("--program", required=True)
    parser.add_argument("--clockface", required=True)
    parser.add_argument("--screenshot",
                        help="media: also save the options window, with its frame, here")
    args = parser.parse_args()

    with Session(args.program, sound=True) as session:
        if args.case == "media":
            files = {"wav": media.write_tone(os.path.join(session.dir, "tone.wav")),
                     "mid": media.write_midi(os.path.join(session.dir, "tune.mid")),
                     "avi": media.write_avi(os.path.join(session.dir, "bars.avi"))}
            check_media(session, Options(session, args.clockface), files, args.screenshot)
        else:
            check_errors(session, Options(session, args.clockface))
    print(f"e2e options {args.case}: passed")


if __name__ == "__main__":
    main()
