#!/usr/bin/env python3
"""The command line for shortcuts and scripts, against the real program.

    test_command_line.py ringing --program P
        An alarm is on and then rings: `quillbell --next` prints its slot,
        its second in ISO 8601 and "on". While it rings, `quillbell --snooze`
        from another process (no length chosen: 10 minutes) silences it and
        --next says "snoozed" for ten minutes on; the wall clock moved on by
        ten minutes (libfaketime), it rings again, and `quillbell --stop`
        ends with status 0, the reminder goes and the sink falls silent.
    test_command_line.py no-clock --program P
        With no clock running, --stop and --next end with status 1; an
        unknown option ends with status 2 and the usage; --help (in
        Russian under a Russian locale, else in English) and --version
        answer without a display.
    test_command_line.py session --program P --session-manager S
        With settings remembered from an earlier run, the clock registers
        with a stand-in X session manager S, which asks it to save itself:
        it gives `P -session <id>_<key>` to be started again with. Killed
        and started so, as a restored session does, it registers under the
        same id and comes up with its alarm on, as --next says.
    test_command_line.py days --program P
        Remembered from an earlier run: an alarm with a sound a few
        seconds from now, ticked for every day but today. Its second
        passes with no reminder and no sound, and --next names tomorrow's
        ring.
    test_command_line.py fix --program P
        In the options window a slot is ticked and given "HH:MM", which the
        clock never shows; the red line's "Исправить" types "HH:MM:00", and
        --next names that second.
    test_command_line.py no-runtime-folder --program P
        Without XDG_RUNTIME_DIR, and another user (nobody, through setpriv;
        so as root) has made quillbell-<uid> in the shared temporary folder
        first: the clock's socket is in the user's cache folder, --next
        answers and a second start ends at once, leaving one clock.
"""

import argparse
import json
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True
from harness.constants import (ALARM_ITEM, MAIN_TITLE, OPTIONS_TITLE, REMINDER_TITLE, SETUP_MENU,  # noqa: E402
                               ZONE, ZONE_OFFSET)
from harness.core import E2EError, wait_until  # noqa: E402
from harness.flows import (Slot, arm, clock_text, command, expect_silenced, iso, wait_reminder,  # noqa: E402
                           wait_sound)
from harness.session import Session  # noqa: E402
from harness.sound import write_tone  # noqa: E402
from harness.system_bus import FakeClock  # noqa: E402
from harness.xwindows import WindowMaps  # noqa: E402


def silences(session, reminder, option):
    """The option, from another process while an alarm rings, ends with
    status 0, and the reminder and the sound go. Returns the wall-clock
    seconds between which the clock took it."""
    given, asked = time.monotonic(), time.time()
    status, _, err = command(session, option)
    answered = time.time()
    if status != 0:
        raise E2EError(f"{option} ended with status {status}: {err}")
    expect_silenced(session, reminder, given, f"quillbell {option}")
    return range(int(asked), int(answered) + 1)


def ringing(args):
    with Session(args.program, sound=True, tz=ZONE) as session:
        maps = WindowMaps(session)
        clock = FakeClock(session)
        wave_path = os.path.join(session.dir, "tone.wav")
        write_tone(wave_path)
        app = session.start_program(env=clock.env())
        _, second = arm(session, app, {1: wave_path})

        status, out, _ = command(session, "--next", env={"TZ": ZONE})
        if status != 0 or out != f"1 {iso(second)} on\n":
            raise E2EError(f"--next printed {out!r} (status {status}), not 1 {iso(second)} on")

        reminder, _ = wait_reminder(session, app, maps, second)
        wait_sound(session, second)
        snoozed = silences(session, reminder, "--snooze")
        status, out, _ = command(session, "--next")
        until = [iso(second + 600) for second in snoozed]
        found = re.fullmatch(r"1 (\S+) snoozed\n", out)
        if status != 0 or not found or found.group(1) not in until:
            raise E2EError(f"--next after --snooze printed {out!r}, not 1 {' or '.join(until)} snoozed")

        clock.set_offset(600)
        moved = time.monotonic()
        reminder = session.wait_window(REMINDER_TITLE, pid=app.pid, timeout=10)
        wait_until(lambda: session.sound.first_sound(0.01, start=moved), 10, "the snoozed alarm's sound")
        silences(session, reminder, "--stop")
        status, out, _ = command(session, "--next")
        if status != 0 or out != f"1 {iso(second + 86400)} on\n":
            raise E2EError(f"--next after --stop printed {out!r}, not tomorrow's ring")
        if app.poll() is not None:
            raise E2EError("the clock ended")


def no_clock(args):
    with Session(args.program, window_manager=False) as session:
        for option in ("--stop", "--next"):
            status, out, err = command(session, option)
            if status != 1 or out or "no clock" not in err:
                raise E2EError(f"{option} without a clock: status {status}, {out!r}, {err!r}")
        status, out, err = command(session, "--snoze", env={"LC_ALL": "C.UTF-8"})
        if status != 2 or not err.startswith("quillbell: unknown option --snoze\nUsage: quillbell"):
            raise E2EError(f"a mistyped option: status {status}, {err!r}")
        without_display = {"DISPLAY": "", "WAYLAND_DISPLAY": ""}
        for locale, first in (("C.UTF-8", "Usage: quillbell"), ("en_US.UTF-8", "Usage: quillbell"),
                              ("ru_RU.UTF-8", "Использование: quillbell")):
            status, out, _ = command(session, "--help", env={**without_display, "LC_ALL": locale})
            if status != 0 or not out.startswith(first) or "--stop" not in out:
                raise E2EError(f"--help under {locale}: status {status}, {out!r}")
        status, out, _ = command(session, "--version", env=without_display)
        if status != 0 or not re.fullmatch(r"quillbell \d+\.\d+\n", out):
            raise E2EError(f"--version: status {status}, {out!r}")


class SessionManager:
    """The stand-in X session manager, its lines read as they come."""

    def __init__(self, session, program):
        self.proc = session.spawn([program], name="session_manager", stdout=subprocess.PIPE)
        self.lines = queue.Queue()
        threading.Thread(target=lambda: [self.lines.put(line.decode().rstrip("\n")) for line in self.proc.stdout],
                         daemon=True).start()
        self.address = self.expect("listening ")

    def expect(self, prefix, timeout=15):
        """The rest of the next line that starts with prefix."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                raise E2EError(f"the session manager said no {prefix.strip()!r} within {timeout} s") from None
            if line.startswith(prefix):
                return line[len(prefix):]


def session_restored(args):
    with Session(args.program, tz=ZONE) as session:
        second = int(time.time()) + 3600
        saved = os.path.join(session.dir, "home", ".config", "quillbell", "quillbell.json")
        os.makedirs(os.path.dirname(saved), exist_ok=True)
        with open(saved, "w") as f:
            json.dump({"slots": [{"active": True, "time": clock_text(second), "textOnly": True, "file": ""}]}, f)
        manager = SessionManager(session, args.session_manager)
        env = {"SESSION_MANAGER": manager.address}

        # The clock registers and says how it is to be started again.
        first = session.start_program(env=env)
        client = manager.expect("registered ")
        restart = manager.expect("restart ").split("\t")
        manager.expect("saved")
        print(f"registered as {client}; restart command {restart}")
        if len(restart) != 3 or restart[0] != args.program or restart[1] != "-session" \
                or not restart[2].startswith(client + "_"):
            raise E2EError(f"the restart command {restart} is not {args.program} -session {client}_<key>")
        session.wait_window(MAIN_TITLE, pid=first.pid)
        first.kill()
        first.wait()

        # The session restored: the command the clock gave brings it back.
        again = session.spawn(restart, name="quillbell", env={"LC_ALL": session.locale, "LANG": session.locale,
                                                               **env})
        if manager.expect("registered ") != client:
            raise E2EError("the restored clock did not come back under its session id")
        session.wait_window(MAIN_TITLE, pid=again.pid)
        status, out, err = command(session, "--next", env={"TZ": ZONE})
        if status != 0 or out != f"1 {iso(second)} on\n":
            raise E2EError(f"--next of the restored clock printed {out!r} (status {status}, {err!r}), "
                           f"not 1 {iso(second)} on")
        if again.poll() is not None:
            raise E2EError(f"the restored clock ended with status {again.returncode}")
        print(f"restored with {' '.join(restart[1:])}: the clock runs, {out.strip()}")


def days(args):
    with Session(args.program, sound=True, tz=ZONE) as session:
        wave_path = os.path.join(session.dir, "tone.wav")
        write_tone(wave_path)
        second = int(time.time()) + 8
        today = time.gmtime(second + ZONE_OFFSET).tm_wday + 1  # Monday is 1
        ticked = [day for day in range(1, 8) if day != today]
        saved = os.path.join(session.dir, "home", ".config", "quillbell", "quillbell.json")
        os.makedirs(os.path.dirname(saved), exist_ok=True)
        with open(saved, "w") as f:
            json.dump({"slots": [{"active": True, "time": clock_text(second), "textOnly": False,
                                  "file": wave_path, "days": ticked}]}, f)
        app = session.start_program()
        session.wait_window(MAIN_TITLE, pid=app.pid)
        status, out, err = command(session, "--next", env={"TZ": ZONE})
        if status != 0 or out != f"1 {iso(second + 86400)} on\n":
            raise E2EError(f"--next printed {out!r} (status {status}, {err!r}), not tomorrow's 1 {iso(second + 86400)} on")
        if time.time() > second - 1:
            raise E2EError("the clock came up too late to test its second")
        time.sleep(max(0.0, second + 3 - time.time()))
        if session.find_windows(REMINDER_TITLE, pid=app.pid):
            raise E2EError("the alarm rang on a day that is not ticked")
        if session.sound.first_sound(0.01, start=time.monotonic() - 4) is not None:
            raise E2EError("the alarm was heard on a day that is not ticked")
        if app.poll() is not None:
            raise E2EError("the clock ended")
        print(f"{clock_text(second)} passed in silence on an unticked day; --next: {out.strip()}")


def fix(args):
    with Session(args.program, tz=ZONE) as session:
        app = session.start_program()
        session.wait_window(MAIN_TITLE, pid=app.pid)
        session.a11y.choose_menu(app.pid, SETUP_MENU, ALARM_ITEM)
        session.wait_window(OPTIONS_TITLE, pid=app.pid)
        second = (int(time.time()) // 60 + 3) * 60
        slot = Slot(session, app, 1)
        slot.active.press()
        slot.time.set_text(clock_text(second)[:5])
        session.a11y.find(app.pid, "push button", "Исправить").press()
        wait_until(lambda: slot.time.text() == clock_text(second), 5, f"the time field to read {clock_text(second)}")
        status, out, err = command(session, "--next", env={"TZ": ZONE})
        if status != 0 or out != f"1 {iso(second)} on\n":
            raise E2EError(f"--next after Исправить printed {out!r} (status {status}, {err!r}), not 1 {iso(second)} on")
        print(f"{clock_text(second)[:5]} fixed to {clock_text(second)}: {out.strip()}")


def no_runtime_folder(args):
    if os.geteuid() != 0:
        raise E2EError("the no-runtime-folder test becomes another user, which needs root")
    shared = tempfile.mkdtemp(prefix="quillbell-e2e-tmp-")
    try:
        os.chmod(shared, 0o1777)
        taken = os.path.join(shared, f"quillbell-{os.getuid()}")
        subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "mkdir", "-m", "0777",
                        taken], check=True)
        if os.stat(taken).st_uid != 65534:
            raise E2EError(f"{taken} was not made by the other user")
        with Session(args.program) as session:
            env = {"XDG_RUNTIME_DIR": "", "TMPDIR": shared}
            app = session.start_program(env=env)
            session.wait_window(MAIN_TITLE, pid=app.pid)
            folder = os.path.join(session.dir, "home", ".cache", "quillbell")
            wait_until(lambda: any(name.endswith(".socket") for name in os.listdir(folder)), 10,
                       f"the socket in {folder}")
            status, out, err = command(session, "--next", env=env)
            if status != 0:
                raise E2EError(f"--next without a runtime folder: status {status}, {err!r}")
            second = session.start_program(env=env)
            status = session.wait_exit(second, timeout=15)
            if status != 0 or app.poll() is not None:
                raise E2EError(f"the second start ended with status {status}; the first clock "
                               f"{'ended' if app.poll() is not None else 'runs'}")
            print(f"socket in {folder}: {os.listdir(folder)}; the second start found the clock")
    finally:
        shutil.rmtree(shared, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("case", choices=["ringing", "no-clock", "session", "days", "fix", "no-runtime-folder"])
    parser.add_argument("--program", required=True)
    parser.add_argument("--session-manager")
    args = parser.parse_args()
    {"ringing": ringing, "no-clock": no_clock, "session": session_restored,
     "days": days, "fix": fix, "no-runtime-folder": no_runtime_folder}[args.case](args)
    print(f"e2e command line ({args.case}): passed")


if __name__ == "__main__":
    main()
