#!/usr/bin/env python3
"""A sound server that accepts the connection but never answers holds
nothing up: the clock ticks, the reminder shows at its second, "Я
проснулся!", --stop and --next are answered within a second, and the sound
comes as soon as the server answers again. One case per run:

    silent-socket
        PULSE_SERVER names a socket of the test's that accepts every
        connection and never answers. Set, the alarm is warned of: "Нет
        звукового сервера: …". It rings: the reminder shows at its second,
        the clock goes on ticking, --next answers and --stop ends the ring,
        each within a second.
    stopped-before-start
        The test's PulseAudio is stopped (SIGSTOP) before the clock starts.
        The alarm is warned of as without a server; the reminder shows at its second, the clock ticks and --next
        answers; once the server goes on (SIGCONT) the alarm is heard, and
        --stop silences it.
    stopped-mid-ring
        The wave is heard, then the server is stopped: one click on "Я
        проснулся!" hides the reminder within a second, the clock ticks,
        --next answers; once the server goes on the sink stays silent.

    test_hung_server.py CASE --program build/src/quillbell
"""

import argparse
import os
import re
import signal
import socket
import sys
import threading
import time

# No __pycache__ in the source tree.
sys.dont_write_bytecode = True
from harness.constants import QUIET, ZONE  # noqa: E402
from harness.core import E2EError, monotonic_of, wait_until  # noqa: E402
from harness.flows import arm, command, wait_live, wait_reminder, wait_sound  # noqa: E402
from harness.session import Session  # noqa: E402
from harness.sound import write_tone  # noqa: E402
from harness.xwindows import WindowMaps  # noqa: E402

ANSWER = 1.0  # seconds: what "at once" means while the server hangs
NO_SERVER = re.compile(r"Нет звукового сервера: будильник 1 в \d\d:\d\d:\d\d не будет слышен")
NOT_ANSWERING = "Звуковой сервер (PulseAudio или PipeWire) не отвечает."


class SilentServer:
    """A unix socket that accepts every connection, keeps it and never
    reads or writes a byte."""

    def __init__(self, path):
        self.path = path
        self.accepted = []
        self._socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._socket.bind(path)
        self._socket.listen(16)
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                self.accepted.append(self._socket.accept()[0])
            except OSError:
                return


def server_process(session):
    for name, proc, _ in session._children:
        if name == "pulseaudio":
            return proc
    raise E2EError("the session has no PulseAudio")


def expect_ticking(session, window, when):
    """The clock's window is drawn anew within a little over a second."""
    before = window.screenshot()
    started = time.monotonic()
    wait_until(lambda: window.screenshot().tobytes() != before.tobytes(), ANSWER + 0.5,
               f"the clock to tick {when}", interval=0.1)
    print(f"the clock ticks {when} ({time.monotonic() - started:.2f} s)")


def arm_aside(session, app, files):
    """Sets the alarm; the clock's window is then moved where the reminder
    will not cover it."""
    main, second = arm(session, app, files)
    session.x(["xdotool", "windowmove", str(main.id), "700", "450"])
    wait_until(lambda: main.geometry()[0] >= 600, 5, "the clock's window to move")
    return main, second


def expect_no_server_warning(session):
    _, notice = session.bus.wait_notice(NO_SERVER, timeout=15)
    if notice[4] != NOT_ANSWERING:
        raise E2EError(f"the warning says {notice[4]!r}, not {NOT_ANSWERING!r}")
    print(f"warned: {notice[3]!r} ({notice[4]})")


def expect_answer(session, option, when):
    started = time.monotonic()
    status, out, err = command(session, option, timeout=10)
    took = time.monotonic() - started
    if status != 0:
        raise E2EError(f"{option} {when}: status {status}, {err!r}")
    if took > ANSWER:
        raise E2EError(f"{option} {when} took {took:.2f} s")
    return out


def expect_reminder_on_time(session, app, maps, second, when):
    reminder, shown = wait_reminder(session, app, maps, second)
    late = shown - monotonic_of(second)
    if late > ANSWER:
        raise E2EError(f"the reminder showed {late:.2f} s after its second {when}")
    return reminder


def expect_gone(session, reminder, since, how):
    session.wait_window_gone(reminder, timeout=5)
    took = time.monotonic() - since
    if took > ANSWER:
        raise E2EError(f"{how}: the reminder went only {took:.2f} s later")
    print(f"{how}: reminder gone {took * 1000:.0f} ms later")


def silent_socket(args):
    with Session(args.program, tz=ZONE, notifications=True) as session:
        silent = SilentServer(os.path.join(session.dir, "silent-native"))
        session.pulse_server = "unix:" + silent.path
        maps = WindowMaps(session)
        wave_path = os.path.join(session.dir, "tone.wav")
        write_tone(wave_path)
        app = session.start_program()
        main, second = arm_aside(session, app, {1: wave_path})
        expect_no_server_warning(session)
        expect_ticking(session, main, "before the ring")
        reminder = expect_reminder_on_time(session, app, maps, second, "with a server that never answers")
        expect_answer(session, "--next", "while it rings")
        expect_ticking(session, main, "while it rings")
        stopped = time.monotonic()
        expect_answer(session, "--stop", "while it rings")
        expect_gone(session, reminder, stopped, "--stop")
        expect_ticking(session, main, "after the ring")
        if not silent.accepted:
            raise E2EError("the clock never tried the silent server")
        if app.poll() is not None:
            raise E2EError("the clock ended")


def stopped_before_start(args):
    with Session(args.program, sound=True, tz=ZONE, notifications=True) as session:
        server = server_process(session)
        maps = WindowMaps(session)
        wave_path = os.path.join(session.dir, "tone.wav")
        write_tone(wave_path)
        os.kill(server.pid, signal.SIGSTOP)
        try:
            app = session.start_program()
            main, second = arm_aside(session, app, {1: wave_path})
            expect_no_server_warning(session)
            expect_ticking(session, main, "with the server stopped")
            reminder = expect_reminder_on_time(session, app, maps, second, "with the server stopped")
            expect_ticking(session, main, "while it rings")
            expect_answer(session, "--next", "while it rings")
        finally:
            os.kill(server.pid, signal.SIGCONT)
        resumed = time.monotonic()
        heard = session.sound.wait_for_sound(QUIET, timeout=15)
        print(f"heard {heard - resumed:.2f} s after the server went on")
        stopped = time.monotonic()
        expect_answer(session, "--stop", "once the server answers")
        expect_gone(session, reminder, stopped, "--stop")
        session.sound.wait_for_silence(QUIET, timeout=5)


def stopped_mid_ring(args):
    with Session(args.program, sound=True, tz=ZONE) as session:
        server = server_process(session)
        maps = WindowMaps(session)
        wave_path = os.path.join(session.dir, "tone.wav")
        write_tone(wave_path)
        app = session.start_program()
        main, second = arm_aside(session, app, {1: wave_path})
        reminder, shown = wait_reminder(session, app, maps, second)
        wait_sound(session, second)
        button = wait_live(session, app, shown)
        os.kill(server.pid, signal.SIGSTOP)
        try:
            pressed = time.monotonic()
            session.click_at(*button.centre())
            expect_gone(session, reminder, pressed, "one click on Я проснулся! with the server stopped")
            expect_ticking(session, main, "with the server stopped")
            expect_answer(session, "--next", "with the server stopped")
        finally:
            os.kill(server.pid, signal.SIGCONT)
        quiet = session.sound.wait_for_silence(QUIET, timeout=5)
        wait_until(lambda: session.sound.levels(quiet + 1.5), 30, "the recording")
        after = max(r for _, r in session.sound.levels(quiet, quiet + 1.5))
        if after > QUIET:
            raise E2EError(f"sound again once the server went on: RMS {after:.3f}")
        print("silent once the server went on")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("case", choices=["silent-socket", "stopped-before-start", "stopped-mid-ring"])
    parser.add_argument("--program", required=True)
    args = parser.parse_args()
    {"silent-socket": silent_socket, "stopped-before-start": stopped_before_start,
     "stopped-mid-ring": stopped_mid_ring}[args.case](args)
    print(f"e2e hung sound server ({args.case}): passed")


if __name__ == "__main__":
    main()
