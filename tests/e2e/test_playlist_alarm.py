#!/usr/bin/env python3
"""An alarm whose file is a streaming playlist, saved under a sound's name:
at its second the reminder appears, a failure box says the file is a
playlist, the built-in tone rings in place of the file, nothing connects to
the address the playlist names, and the clock goes on showing every second.
Closing the box and pressing "Я проснулся!" silences the tone. With
--missing the alarm's file does not exist, and the same must happen.

    test_playlist_alarm.py [--missing] --program build/src/quillbell
"""

import argparse
import os
import socket
import sys
import threading
import time

# No __pycache__ in the source tree.
sys.dont_write_bytecode = True
from harness.constants import (ALARM_ITEM, MAIN_TITLE, OPTIONS_TITLE, QUIET, REMINDER_TITLE,  # noqa: E402
                               SETUP_MENU, WOKE, YES, ZONE)
from harness.core import E2EError, monotonic_of, wait_until  # noqa: E402
from harness.flows import press, set_alarm  # noqa: E402
from harness.session import Session  # noqa: E402
from harness.sound import pitch  # noqa: E402

BOX_TITLE = "quillbell"
TONE_HZ = 880
# The clock must show this many different faces while the box is up.
SECONDS_WATCHED = 4


class Listener:
    """A TCP server on 127.0.0.1 that counts who connects to it."""

    def __init__(self):
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen()
        self.port = self.server.getsockname()[1]
        self.connections = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                peer, address = self.server.accept()
            except OSError:
                return
            self.connections.append((address, peer.recv(200)))
            peer.close()


def watch_clock(session, main_window):
    """Distinct pictures of the main window's clock over SECONDS_WATCHED + 1 s."""
    x, y, w, h = main_window.geometry()
    faces = set()
    end = time.monotonic() + SECONDS_WATCHED + 1
    while time.monotonic() < end:
        faces.add(session.screenshot().crop((x, y, x + w, y + h)).tobytes())
        time.sleep(0.25)
    return len(faces)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--missing", action="store_true")
    args = parser.parse_args()

    listener = Listener()
    with Session(args.program, sound=True, tz=ZONE) as session:
        with session.screenshot_on_failure("e2e_playlist_alarm"):
            playlist = os.path.join(session.dir, "alarm.wav")
            if not args.missing:
                with open(playlist, "w") as out:
                    out.write("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n"
                              f"#EXTINF:10.0,\nhttp://127.0.0.1:{listener.port}/seg0.ts\n"
                              "#EXT-X-ENDLIST\n")
            app = session.start_program()
            session.wait_window(MAIN_TITLE, pid=app.pid)
            session.a11y.choose_menu(app.pid, SETUP_MENU, ALARM_ITEM)
            options = session.wait_window(OPTIONS_TITLE, pid=app.pid)
            second = set_alarm(session, app, playlist, text_only=False)
            press(session, app, "push button", YES)
            session.wait_window_gone(options)
            main_window = session.wait_window(MAIN_TITLE, pid=app.pid)
            # Clear of the reminder and the box, so that its clock stays in view.
            session.x(["xdotool", "windowmove", "--sync", str(main_window.id), "700", "500"])

            boundary = monotonic_of(second)
            reminder = session.wait_window(REMINDER_TITLE, pid=app.pid,
                                           timeout=second - time.time() + 30)
            box = session.wait_window(BOX_TITLE, pid=app.pid, timeout=10)
            print(f"failure box up {time.monotonic() - boundary:.2f} s after the alarm second")
            onset = wait_until(lambda: session.sound.first_sound(QUIET, start=boundary - 1), 10,
                               "the built-in tone")
            print(f"built-in tone from {(onset - boundary) * 1000:.0f} ms after the second")
            wait_until(lambda: session.sound.levels(onset + 1.0), 30, "a second of the tone")
            heard = pitch(session.sound.samples(onset + 0.02, onset + 0.2), session.sound.rate)
            if abs(heard - TONE_HZ) > 40:
                raise E2EError(f"heard {heard:.0f} Hz, not the built-in tone's {TONE_HZ} Hz")
            session.expect_stream("alarm", "the built-in tone")

            faces = watch_clock(session, main_window)
            print(f"{faces} clock faces seen in {SECONDS_WATCHED + 1} s with the box up")
            if faces < SECONDS_WATCHED:
                raise E2EError(f"the clock showed only {faces} faces in {SECONDS_WATCHED + 1} s")
            if listener.connections:
                raise E2EError(f"the player connected out: {listener.connections}")

            box.activate()
            session.key("Return")
            session.wait_window_gone(box)
            press(session, app, "push button", WOKE)
            session.wait_window_gone(reminder)
            quiet = session.sound.wait_for_silence(QUIET, timeout=5)
            wait_until(lambda: session.sound.levels(quiet + 1.5), 30, "the recording")
            after = max(r for _, r in session.sound.levels(quiet, quiet + 1.5))
            if after > QUIET:
                raise E2EError(f"the tone sounds again after Я проснулся!: RMS {after:.3f}")
            if listener.connections:
                raise E2EError(f"the player connected out: {listener.connections}")
    print("e2e playlist alarm: passed")


if __name__ == "__main__":
    main()
