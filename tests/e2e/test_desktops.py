#!/usr/bin/env python3
"""The clock on the desktops people use.

    test_desktops.py xwayland-default --program P
        A Wayland session that runs Xwayland (WAYLAND_DISPLAY and
        XDG_SESSION_TYPE=wayland beside DISPLAY, no QT_QPA_PLATFORM): the
        clock comes up through X11 at once, with no warning about a missing
        Wayland plugin. With QT_QPA_PLATFORM set by the person, their choice
        is left alone.
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from quillbell_e2e import E2EError, Session  # noqa: E402
from test_alarm import MAIN_TITLE  # noqa: E402

# A Wayland display nobody serves: the clock must not need it.
WAYLAND_SESSION = {"WAYLAND_DISPLAY": "wayland-quillbell-e2e", "XDG_SESSION_TYPE": "wayland"}


def xwayland_default(args):
    with Session(args.program) as session:
        app = session.start_program(env=WAYLAND_SESSION)
        session.wait_window(MAIN_TITLE, pid=app.pid)
        log = session.log(app)
        if "platform plugin" in log:
            raise E2EError(f"the clock warned about its platform:\n{log}")
        print("on a Wayland session with Xwayland: through X11, no warning")
        app.terminate()
        session.wait_exit(app)

        chosen = session.start_program(env={**WAYLAND_SESSION, "QT_QPA_PLATFORM": "wayland"})
        status = session.wait_exit(chosen, timeout=15)
        log = session.log(chosen)
        if status == 0 or "wayland" not in log:
            raise E2EError(f"QT_QPA_PLATFORM=wayland was not followed (status {status}):\n{log}")
        print(f"QT_QPA_PLATFORM=wayland followed: Qt tried Wayland and ended with status {status}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("case", choices=["xwayland-default"])
    parser.add_argument("--program", required=True)
    args = parser.parse_args()
    {"xwayland-default": xwayland_default}[args.case](args)
    print(f"e2e desktops ({args.case}): passed")


if __name__ == "__main__":
    main()
