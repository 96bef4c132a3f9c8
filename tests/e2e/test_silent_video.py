#!/usr/bin/env python3
"""An alarm whose file is a video without an audio track is not a silent
alarm: at its second the reminder appears, the video shows in a window of
its own and the built-in tone sounds with it from the alarm's first second;
the tone goes on after the video has ended, until "Я проснулся!" silences
it.

    test_silent_video.py --program build/src/quillbell
"""

import argparse
import os
import sys
import time

# No __pycache__ in the source tree.
sys.dont_write_bytecode = True
from harness import media  # noqa: E402
from harness.constants import QUIET, ZONE  # noqa: E402
from harness.core import E2EError, monotonic_of, wait_until  # noqa: E402
from harness.flows import arm, wait_reminder, wake_by_click  # noqa: E402
from harness.session import Session  # noqa: E402
from harness.sound import SOUND_SERVERS, pitch  # noqa: E402
from harness.xwindows import Window, WindowMaps  # noqa: E402

TONE_HZ = 880
VIDEO_SECONDS = 3
VIDEO_SIZE = (320, 240)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--sound-server", choices=SOUND_SERVERS, default=SOUND_SERVERS[0])
    args = parser.parse_args()

    with Session(args.program, sound=True, tz=ZONE, sound_server=args.sound_server) as session:
        with session.screenshot_on_failure("e2e_silent_video"):
            maps = WindowMaps(session)
            video_path = media.write_avi(os.path.join(session.dir, "bars.avi"), frames=VIDEO_SECONDS * 10)
            app = session.start_program()
            main_window, second = arm(session, app, {1: video_path})
            before = set(session.windows(app.pid))
            reminder, shown = wait_reminder(session, app, maps, second)

            boundary = monotonic_of(second)
            onset = wait_until(lambda: session.sound.first_sound(QUIET, start=boundary - 1), 10,
                               "the built-in tone")
            print(f"built-in tone from {(onset - boundary) * 1000:.0f} ms after the second")
            if onset - boundary > 1.0:
                raise E2EError(f"the tone came {onset - boundary:.2f} s after the alarm's second")
            wait_until(lambda: session.sound.levels(onset + 0.3), 30, "the tone's first beep")
            heard = pitch(session.sound.samples(onset + 0.02, onset + 0.2), session.sound.rate)
            if abs(heard - TONE_HZ) > 40:
                raise E2EError(f"heard {heard:.0f} Hz, not the built-in tone's {TONE_HZ} Hz")

            def video_window():
                for wid in session.windows(app.pid):
                    if wid not in before and wid != reminder.id and Window(session, wid).geometry()[2:] == VIDEO_SIZE:
                        return wid
                return None
            wait_until(video_window, 10, f"a {VIDEO_SIZE[0]}x{VIDEO_SIZE[1]} video window")
            print("the video shows with the tone")

            # Past the video's end the tone goes on.
            later = boundary + VIDEO_SECONDS + 2
            time.sleep(max(0.0, later + 1 - time.monotonic()))
            loud = session.sound.rms(later, later + 1)
            if loud < QUIET * 5:
                raise E2EError(f"the tone stopped with the video: RMS {loud:.3f} after it ended")
            print(f"the tone goes on after the video: RMS {loud:.3f}")
            wake_by_click(session, app, reminder, shown)
    print(f"e2e silent video on {args.sound_server}: passed")


if __name__ == "__main__":
    main()
