#!/usr/bin/env python3
"""The clock on KDE Plasma's Wayland session: KWin 5.27 on its virtual
backend with Xwayland (harness/kwin.py).

    test_plasma.py alarm-kde-MODE --program P --input T
    test_plasma.py second-start-kde-MODE --program P --input T
    test_plasma.py strip-kde-MODE --program P --input T
        The alarm, second-start and strip cases (harness/desktops.py), as
        on GNOME, with the clock through Xwayland (MODE xwayland, its own choice
        there) or natively (MODE wayland). Keys and clicks go in through
        KWin's fake input (the tool T). Natively KWin offers the layer
        shell: the reminder is drawn in the middle of the screen over the
        fullscreen window and Space dismisses it (Qt's window is not told
        it has the keyboard, so no screen reader is asked), and the strip
        stands at the top edge where the main window placed it, above the
        window the person typed in.
"""

import sys

sys.dont_write_bytecode = True
from harness.desktops import cases, run_cases, wayland_desktops  # noqa: E402
from harness.kwin import KWinSession  # noqa: E402

KDE = wayland_desktops(lambda args, native, **options: KWinSession(
    args.program, args.input, native=native, **options), "kde", "KDE Plasma", True)


if __name__ == "__main__":
    run_cases(cases(KDE), __doc__, options=["--input"])
