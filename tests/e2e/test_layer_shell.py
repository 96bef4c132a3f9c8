#!/usr/bin/env python3
"""The reminder and the strip clock natively on a Wayland compositor with
the layer shell.

    test_layer_shell.py alarm-sway --program P --input T
        Quillbell natively on Wayland on sway's headless backend, two silent
        alarms remembered; a native window fills the screen and has the
        keyboard when the first goes off. The reminder is drawn yellow over
        it, in the middle of the screen, the window still fullscreen; Space
        (through a virtual keyboard) after the first second dismisses it and
        the window has the keyboard again. At the second alarm a click
        (through the virtual pointer T) on its button dismisses it.

    test_layer_shell.py strip-sway --program P --input T
        Quillbell natively on Wayland (QT_QPA_PLATFORM=wayland) on sway's
        headless backend. The strip clock, chosen through the accessibility
        bus, stands at the top edge where the main window placed it: a
        layer-shell surface that sway does not manage, its green digits
        drawn and ticking over a native window below it that fills the
        screen. A right click (through the virtual pointer T) opens its menu
        below it; the menu's item brings the main window back and the strip
        goes.
"""

import sys

sys.dont_write_bytecode = True
from harness.desktops import LayerShellSway, alarm, cases, run_cases, strip  # noqa: E402

CASES = cases({"sway": LayerShellSway}, {"alarm": alarm, "strip": strip})


if __name__ == "__main__":
    run_cases(CASES, __doc__, options=["--input"])
