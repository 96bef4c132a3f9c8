#!/usr/bin/env python3
"""The clock on the screen follows the wall clock, and Файл > Выход ends the
program.

Looks at the real window under Xvfb + openbox for a few seconds: every
picture of the clock must be the expected time drawn in the clock's font
(compared with reference drawings of nearby times), and the seconds must
follow one another with none missing. The program runs in a time zone with
a half-hour offset, so showing UTC or a whole-hour zone fails.

    test_clock.py --program build/src/quillbell --clockface build/tests/e2e/e2e_clockface
                  [--screenshot docs/main-window.png]
"""

import argparse
import math
import os
import sys
import tempfile
import time

# No __pycache__ in the source tree.
sys.dont_write_bytecode = True
from harness.core import E2EError, wait_until  # noqa: E402
from harness.pictures import Ink, load_picture  # noqa: E402
from harness.session import Session  # noqa: E402

TITLE = "Quillbell :)"
ZONE, ZONE_OFFSET = "IST-5:30", 5 * 3600 + 30 * 60
CLOCK_FONT = ["DSEG7 Classic", "22", "bold", "#ff0000"]
WATCH_SECONDS = 4.5
# A picture is taken within the interval around it; the clock may still show
# the previous second for this long after a boundary (repaint, capture).
SHOWN_LATE = 0.3
SAME_INK = 0.01
FILE_MENU, EXIT_ITEM = "Файл", "Выход"


def clock_text(second):
    t = time.gmtime(second + ZONE_OFFSET)
    return f"{t.tm_hour:02d}:{t.tm_min:02d}:{t.tm_sec:02d}"


def draw_references(session, clockface, seconds):
    with tempfile.TemporaryDirectory() as out:
        session.run([clockface, *CLOCK_FONT, out, *map(clock_text, seconds)])
        return {s: Ink(load_picture(os.path.join(out, f"{i}.ppm"))) for i, s in enumerate(seconds)}


def recognise(ink, references):
    """The second whose drawing is the ink on the screen, or None."""
    ranked = sorted((ink.distance(ref), second) for second, ref in references.items())
    distance, second = ranked[0]
    return second if distance <= SAME_INK else None


def fail(message, picture=None):
    if picture is not None:
        path = os.path.abspath("e2e_clock-failure.png")
        picture.save(path)
        message += f" (picture: {path})"
    raise E2EError(message)


def watch_clock(session, window, clockface):
    wait_until(lambda: Ink(window.screenshot()).box, 10, "the clock to be drawn")
    start = time.time()
    references = draw_references(
        session, clockface, range(int(start) - 2, int(start + WATCH_SECONDS) + 3))

    shown = []
    while time.time() < start + WATCH_SECONDS:
        before = time.time()
        picture = window.screenshot()
        after = time.time()
        second = recognise(Ink(picture), references)
        if second is None:
            fail(f"the clock shows none of {clock_text(int(before))} and the times around it",
                 picture)
        if not math.floor(before - SHOWN_LATE) <= second <= math.floor(after):
            fail(f"the clock shows {clock_text(second)} at {clock_text(int(before))}", picture)
        if shown and second < shown[-1]:
            fail(f"the clock went back from {clock_text(shown[-1])} to {clock_text(second)}")
        shown.append(second)
        time.sleep(0.1)

    missing = sorted(set(range(shown[0], shown[-1] + 1)) - set(shown))
    if missing:
        fail("the clock never showed " + ", ".join(map(clock_text, missing)))
    if shown[-1] - shown[0] < math.floor(WATCH_SECONDS) - 1:
        fail(f"the clock moved only from {clock_text(shown[0])} to {clock_text(shown[-1])}")
    print(f"clock showed {clock_text(shown[0])} .. {clock_text(shown[-1])} in {len(shown)} pictures")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--clockface", required=True)
    parser.add_argument("--screenshot", help="also save the main window, with its frame, here")
    args = parser.parse_args()

    with Session(args.program, tz=ZONE) as session:
        app = session.start_program()
        window = session.wait_window(TITLE, pid=app.pid)
        watch_clock(session, window, args.clockface)
        if args.screenshot:
            window.screenshot(os.path.abspath(args.screenshot), frame=True)

        session.a11y.choose_menu(app.pid, FILE_MENU, EXIT_ITEM)
        status = session.wait_exit(app, timeout=10)
        if status != 0:
            fail(f"quillbell ended with status {status} after Файл > Выход")
    print("e2e clock: passed")


if __name__ == "__main__":
    main()
