#!/usr/bin/env python3
"""Another local process that floods the clock's single-instance socket
costs the clock neither its time nor its alarm.

    test_socket_flood.py --program build/src/quillbell

The clock runs with a desktop's usual limit of 1024 open files. 1 020
sockets are kept connecting to its socket (each one the clock closes is
opened again) while an alarm is set and rings: the clock's CPU time stays
under 5 % of the time that passes, the alarm's file is heard on the sink,
and a second start during the flood ends within about a second without a
second clock. Once the flood is over, a start brings the clock forward.
"""

import argparse
import errno
import glob
import os
import resource
import socket
import sys
import threading
import time

sys.dont_write_bytecode = True
from harness.constants import (ALARM_ITEM, LOUD, MAIN_TITLE, OPTIONS_TITLE, QUIET, REMINDER_TITLE,  # noqa: E402
                               SETUP_MENU, YES, ZONE)
from harness.core import E2EError, monotonic_of, wait_until  # noqa: E402
from harness.flows import press, set_alarm  # noqa: E402
from harness.session import Session  # noqa: E402
from harness.sound import TONE_HZ, pitch, write_tone  # noqa: E402

CONNECTIONS = 1020
CLOCK_FILES = 1024
CPU_LIMIT = 0.05
# A start gives a running clock one second; the rest is the program's own start.
START_LIMIT = 2.5


class Flood:
    """Keeps `count` sockets connecting to `path`, from a thread of its own;
    a connection the other end closes is replaced by a new socket."""

    def __init__(self, path, count):
        self.path, self.count = path, count
        self.refused = 0
        self.closed_by_clock = 0
        self.most_connected = 0
        self._sockets = []  # [socket, connected]
        self._stop = threading.Event()
        self._lock = threading.Lock()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self):
        self._sockets = [[self._socket(), False] for _ in range(self.count)]
        self._thread.start()
        return self

    def __exit__(self, *_):
        self._stop.set()
        self._thread.join()
        for sock, _ in self._sockets:
            sock.close()
        return False

    @staticmethod
    def _socket():
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        sock.setblocking(False)
        return sock

    def connected(self):
        with self._lock:
            return sum(1 for _, up in self._sockets if up)

    def _run(self):
        while not self._stop.is_set():
            with self._lock:
                for entry in self._sockets:
                    sock, up = entry
                    if up:
                        try:
                            if sock.recv(1, socket.MSG_PEEK):
                                continue
                        except BlockingIOError:
                            continue
                        except ConnectionResetError:
                            pass
                        sock.close()
                        entry[:] = [self._socket(), False]
                        self.closed_by_clock += 1
                        continue
                    result = sock.connect_ex(self.path)
                    if result == 0:
                        entry[1] = True
                    elif result == errno.EAGAIN:
                        self.refused += 1
                    else:
                        raise E2EError(f"connecting to {self.path}: {os.strerror(result)}")
                self.most_connected = max(self.most_connected, sum(1 for _, up in self._sockets if up))
            self._stop.wait(0.05)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime, the 14th and 15th fields of the whole line.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def timed_start(session, expected):
    started = time.monotonic()
    second = session.start_program()
    status = session.wait_exit(second, timeout=15)
    took = time.monotonic() - started
    said = session.log(second).strip()
    print(f"a second start ended with status {status} after {took:.2f} s" + (f": {said}" if said else ""))
    if status not in expected:
        raise E2EError(f"the second start ended with status {status}, not {expected}: {said}")
    if status == 1 and "did not answer" not in said:
        raise E2EError(f"the second start ended with status 1 without saying why: {said!r}")
    if took > START_LIMIT:
        raise E2EError(f"the second start took {took:.2f} s, more than {START_LIMIT} s")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True)
    args = parser.parse_args()

    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = CONNECTIONS + 256
    if soft < wanted:
        if hard != resource.RLIM_INFINITY and hard < wanted:
            raise E2EError(f"the flood needs {wanted} open files; the hard limit is {hard}")
        resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, hard))

    with Session(args.program, sound=True, tz=ZONE) as session:
        with session.screenshot_on_failure("e2e_socket_flood"):
            wave_path = os.path.join(session.dir, "tone.wav")
            write_tone(wave_path)
            locale = {"LC_ALL": session.locale, "LANG": session.locale}
            app = session.spawn(["prlimit", f"--nofile={CLOCK_FILES}:{CLOCK_FILES}", "--", args.program],
                                name="quillbell", env=locale)
            session.wait_window(MAIN_TITLE, pid=app.pid)
            runtime = session.env()["XDG_RUNTIME_DIR"]
            path = wait_until(lambda: glob.glob(os.path.join(runtime, "quillbell-*.socket")), 10,
                              "the clock's socket")[0]

            with Flood(path, CONNECTIONS) as flood:
                wait_until(lambda: flood.connected() >= 16 and flood.refused, 10, "the flood to fill the socket")
                session.a11y.choose_menu(app.pid, SETUP_MENU, ALARM_ITEM)
                options = session.wait_window(OPTIONS_TITLE, pid=app.pid)
                second = set_alarm(session, app, wave_path, False)
                press(session, app, "push button", YES)
                session.wait_window_gone(options)

                cpu_from, time_from = cpu_seconds(app.pid), time.monotonic()
                timed_start(session, expected=(0, 1))
                if app.poll() is not None:
                    raise E2EError("the running clock ended")

                session.wait_window(REMINDER_TITLE, pid=app.pid, timeout=second - time.time() + 30)
                onset = wait_until(lambda: session.sound.first_sound(QUIET, start=monotonic_of(second) - 1), 30,
                                   "the alarm's sound")
                wait_until(lambda: session.sound.levels(onset + 1.5), 30, "a second of the alarm's sound")
                cpu_to, time_to = cpu_seconds(app.pid), time.monotonic()
                loud = session.sound.rms(onset + 0.2, onset + 1.2)
                heard = pitch(session.sound.samples(onset + 0.2, onset + 1.2), session.sound.rate)
                print(f"alarm heard {(onset - monotonic_of(second)) * 1000:.0f} ms after its second: "
                      f"RMS {loud:.3f}, {heard:.0f} Hz")
                if loud < LOUD or abs(heard - TONE_HZ) > 10:
                    raise E2EError(f"the alarm's file was not heard: RMS {loud:.3f}, {heard:.0f} Hz")

                share = (cpu_to - cpu_from) / (time_to - time_from)
                print(f"clock's CPU under the flood: {cpu_to - cpu_from:.2f} s in {time_to - time_from:.1f} s "
                      f"({share:.1%}); {CONNECTIONS} sockets, at most {flood.most_connected} connected at once, "
                      f"{flood.refused} connections refused, {flood.closed_by_clock} closed by the clock")
                if share >= CPU_LIMIT:
                    raise E2EError(f"the clock used {share:.1%} of a CPU under the flood")
                if not flood.closed_by_clock:
                    raise E2EError("the clock closed none of the flood's connections: did it serve at all?")

            timed_start(session, expected=(0,))
            if app.poll() is not None:
                raise E2EError("the running clock ended")
    print("e2e socket flood: passed")


if __name__ == "__main__":
    main()
