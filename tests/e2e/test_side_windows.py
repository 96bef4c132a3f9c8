#!/usr/bin/env python3
"""The strip clock and the about box, reached through the real menus.

  strip  Файл > Только часы... hides the main window and shows a frameless,
         always-on-top strip at (558,0), 32 high, whose green digits are
         the time and whose width is always that of its text (the width a
         label fitted to the text has); right-click > Основной режим, and
         Alt+F4 on the strip, bring the main window back and hide it.
  about  ? > О программе shows a 298x213 box centred on the screen with the
         picture, "Dozewick" and "Версия 1.2"; the main window keeps working
         beside it (its clock goes on, its menu opens); Enter hides the box,
         and so does its OK button.

Texts are found on the screen by their drawings, made by e2e_clockface in
the window's font. The program runs in a time zone with a half-hour offset.

    test_side_windows.py strip|about --program build/src/quillbell
                         --clockface build/tests/e2e/e2e_clockface [--screenshot PNG]
"""

import argparse
import os
import sys
import tempfile
import time

# No __pycache__ in the source tree.
sys.dont_write_bytecode = True
from harness.constants import (BACK_ITEM, FILE_MENU, MAIN_TITLE, STRIP_AT, STRIP_HEIGHT, STRIP_ITEM)  # noqa: E402
from harness.core import E2EError, wait_until  # noqa: E402
from harness.pictures import Ink, find_drawing, load_picture, qt_default_font  # noqa: E402
from harness.session import Session  # noqa: E402
from harness.xwindows import Window  # noqa: E402

ABOUT_TITLE = "About"
HELP_MENU, ABOUT_ITEM = "?", "О программе"
ZONE, ZONE_OFFSET = "IST-5:30", 5 * 3600 + 30 * 60
STRIP_FONT = ["DSEG7 Classic", "21", "bold", "#00ff00"]
FORM_FONT = ["Liberation Sans", "8", "normal", "#000000"]   # "MS Sans Serif" stands in
ABOUT_SIZE = (298, 213)
ABOUT_PICTURE = (16, 16, 121, 57)
WATCH_SECONDS = 3.5
SAME_INK = 0.01


def fail(message, picture=None):
    if picture is not None:
        path = os.path.abspath("e2e_side_windows-failure.png")
        picture.save(path)
        message += f" (picture: {path})"
    raise E2EError(message)


def clock_text(second):
    t = time.gmtime(second + ZONE_OFFSET)
    return f"{t.tm_hour:02d}:{t.tm_min:02d}:{t.tm_sec:02d}"


def draw(session, clockface, font, texts):
    """Drawings of texts as a label fitted to each shows them."""
    with tempfile.TemporaryDirectory() as out:
        session.run([clockface, *font, out, *texts])
        return {text: load_picture(os.path.join(out, f"{i}.ppm")) for i, text in enumerate(texts)}


def start(session):
    app = session.start_program()
    return app, session.wait_window(MAIN_TITLE, pid=app.pid)


def open_popup(session, app, open_it, what):
    """Does open_it() and returns the one new window of the program."""
    before = set(session.windows(app.pid))
    open_it()

    def new():
        fresh = [w for w in session.windows(app.pid) if w not in before]
        return fresh[0] if len(fresh) == 1 else None
    return Window(session, wait_until(new, 20, what))


# -- strip clock --------------------------------------------------------------

def show_strip(session, app, main):
    strip = open_popup(session, app, lambda: session.a11y.choose_menu(app.pid, FILE_MENU, STRIP_ITEM),
                       "the strip clock after Файл > Только часы...")
    wait_until(lambda: not main.is_visible(), 10, "the main window to hide")
    x, y, _, height = strip.geometry()
    if (x, y) != STRIP_AT or height != STRIP_HEIGHT:
        fail(f"the strip is at ({x},{y}), {height} high, not at {STRIP_AT}, {STRIP_HEIGHT} high")
    if "_NET_WM_STATE_ABOVE" not in strip.wm_state():
        fail("the strip is not kept above other windows")
    extents = strip.frame_extents()
    if extents != (0, 0, 0, 0):
        fail(f"the strip has a frame: extents {extents}")
    return strip


def watch_strip(session, strip, clockface, screenshot):
    start = time.time()
    seconds = range(int(start) - 2, int(start + WATCH_SECONDS) + 3)
    drawings = draw(session, clockface, STRIP_FONT, [clock_text(s) for s in seconds])
    inks = {s: Ink(drawings[clock_text(s)], channel=1) for s in seconds}

    shown = []
    while time.time() < start + WATCH_SECONDS:
        x, y, width, height = strip.geometry()
        picture = session.screenshot().crop((x, y, x + width, y + height))
        ink = Ink(picture, channel=1)
        second = min(seconds, key=lambda s: ink.distance(inks[s]))
        if ink.distance(inks[second]) > SAME_INK:
            fail(f"the strip shows none of the times around {clock_text(int(time.time()))}",
                 picture)
        text = clock_text(second)
        fitted = drawings[text].width
        if width != fitted or ink.box[0] != inks[second].box[0]:
            fail(f"the strip is {width} wide with its text at x={ink.box[0]}; "
                 f"a label fitted to {text!r} is {fitted} wide with it at x={inks[second].box[0]}",
                 picture)
        if picture.getpixel((width - 1, 0)) != (0, 0, 0):
            fail(f"the strip is not black: {picture.getpixel((width - 1, 0))}", picture)
        shown.append(text)
        time.sleep(0.2)
    if len(set(shown)) < 2:
        fail(f"the strip's time did not move: {shown}")
    if screenshot:
        picture.save(os.path.abspath(screenshot))
    print(f"strip: {len(shown)} pictures, {shown[0]} .. {shown[-1]}, each {width} wide")


def check_strip(session, clockface, screenshot):
    app, main = start(session)
    strip = show_strip(session, app, main)
    watch_strip(session, strip, clockface, screenshot)

    menu = open_popup(session, app, lambda: strip.click(20, STRIP_HEIGHT // 2, button=3),
                      "a pop-up menu after a right-click on the strip")
    picture = menu.screenshot()
    item = draw(session, clockface, qt_default_font(session), [BACK_ITEM])[BACK_ITEM]
    if find_drawing(picture, item) is None:
        fail(f"the strip's pop-up menu shows no {BACK_ITEM!r}", picture)
    session.a11y.find(app.pid, "menu item", BACK_ITEM).press()
    wait_until(main.is_visible, 10, f"the main window after {BACK_ITEM}")
    session.wait_window_gone(strip)
    print(f"right-click > {BACK_ITEM}: main window back, strip hidden")

    strip = show_strip(session, app, main)
    strip.activate()
    session.key("alt+F4")
    try:
        wait_until(main.is_visible, 10, "the main window after Alt+F4 on the strip")
    except E2EError:
        raise E2EError(f"Alt+F4 on the strip 0x{strip.id:x} did not bring the main window back: "
                       f"keyboard in 0x{session.focused_window() or 0:x}, strip "
                       f"{'shown' if strip.is_visible() else 'hidden'}") from None
    session.wait_window_gone(strip)
    if app.poll() is not None:
        fail(f"the program ended ({app.returncode}) on Alt+F4 on the strip")
    print("Alt+F4 on the strip: main window back, strip hidden")


# -- about box ------------------------------------------------------------------

def check_about_box(session, clockface, screenshot):
    app, main = start(session)
    about = open_popup(session, app, lambda: session.a11y.choose_menu(app.pid, HELP_MENU, ABOUT_ITEM),
                       "the about box after ? > О программе")
    if about.title() != ABOUT_TITLE:
        fail(f"? > О программе showed {about.title()!r}, not {ABOUT_TITLE!r}")
    x, y, width, height = about.geometry()
    if (width, height) != ABOUT_SIZE:
        fail(f"the about box is {width}x{height}, not {ABOUT_SIZE[0]}x{ABOUT_SIZE[1]}")
    screen = session.xserver.screen_size()
    extents = about.frame_extents()
    if extents is None:
        fail("the window manager tells no frame for the about box")
    left, right, top, bottom = extents
    # The frame's centre, within the frame's own size of the screen's.
    off = (x - left + (left + width + right) / 2 - screen[0] / 2,
           y - top + (top + height + bottom) / 2 - screen[1] / 2)
    if abs(off[0]) > left + right or abs(off[1]) > top + bottom:
        fail(f"the about box is off the screen's centre by {off}")

    picture = about.screenshot()
    texts = draw(session, clockface, FORM_FONT, ["Dozewick", "Версия 1.2"])
    for text, drawing in texts.items():
        if find_drawing(picture, drawing) is None:
            fail(f"the about box does not show {text!r}", picture)
    ax, ay, aw, ah = ABOUT_PICTURE
    art = picture.crop((ax, ay, ax + aw, ay + ah))
    colours = {art.getpixel((px, py)) for px in range(0, aw, 4) for py in range(0, ah, 4)}
    if len(colours) < 50:
        fail(f"the about box's picture has only {len(colours)} colours", picture)
    if screenshot:
        about.screenshot(os.path.abspath(screenshot), frame=True)
    print(f"about box: {width}x{height}, {off} off centre, shows its picture and texts")

    def clock_ink():
        return Ink(main.screenshot(), channel=0)
    first = clock_ink()
    wait_until(lambda: clock_ink().distance(first) > SAME_INK, 10,
               "the main window's clock to move beside the about box")
    title = session.a11y.find(app.pid, "menu item", FILE_MENU)
    menu = open_popup(session, app, lambda: session.click_at(*title.centre()),
                      "the main window's Файл menu beside the about box")
    session.key("Escape")
    session.wait_window_gone(menu)
    if not about.is_visible():
        fail("the about box went away when the main window was used")
    print("beside it the main window's clock moves and its menu opens")

    about.activate()
    session.key("Return")
    session.wait_window_gone(about)
    about = open_popup(session, app, lambda: session.a11y.choose_menu(app.pid, HELP_MENU, ABOUT_ITEM),
                       "the about box again")
    session.a11y.find(app.pid, "push button", "OK").press()
    session.wait_window_gone(about)
    if not main.is_visible():
        fail("the main window went away with the about box")
    print("Enter hides the about box, and so does OK")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("case", choices=["strip", "about"])
    parser.add_argument("--program", required=True)
    parser.add_argument("--clockface", required=True)
    parser.add_argument("--screenshot", help="also save the strip (its part of the screen) or the "
                                             "about box (with its frame) here")
    args = parser.parse_args()

    with Session(args.program, tz=ZONE) as session, \
            session.screenshot_on_failure(f"e2e_side_windows_{args.case}"):
        if args.case == "strip":
            check_strip(session, args.clockface, args.screenshot)
        else:
            check_about_box(session, args.clockface, args.screenshot)
    print(f"e2e side windows {args.case}: passed")


if __name__ == "__main__":
    main()
