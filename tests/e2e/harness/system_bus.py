"""Stand-ins for the system's side of a desktop session, for the end-to-end
tests: a private system bus with python3-dbusmock's login manager on it, a
wall clock the test can move (libfaketime), and the kernel's view of a
process's timers (/proc/PID/fdinfo).

    bus = SystemBus(session)
    logind = bus.start_logind()
    app = session.start_program(env={**bus.env(), **clock.env()})
    logind.prepare_for_sleep(True)
"""

import os
import re

import dbus

from .core import wait_until

FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
CLOCK_REALTIME_ALARM = 8

_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class SystemBus:
    """A dbus-daemon configured as a system bus, private to the session."""

    def __init__(self, session):
        self.session = session
        socket = os.path.join(session.dir, "system_bus_socket")
        config = os.path.join(session.dir, "system-bus.conf")
        with open(config, "w") as f:
            f.write(_BUS_CONFIG.format(socket=socket))
        session.spawn(["dbus-daemon", "--nofork", f"--config-file={config}"], name="system-bus")
        self.address = f"unix:path={socket}"
        wait_until(lambda: os.path.exists(socket), 10, "the private system bus")
        self.connection = wait_until(self._connect, 10, "a connection to the private system bus")

    def _connect(self):
        try:
            return dbus.bus.BusConnection(self.address)
        except dbus.exceptions.DBusException:
            return None

    def env(self):
        return {"DBUS_SYSTEM_BUS_ADDRESS": self.address}

    def start_logind(self):
        self.session.spawn(["/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"],
                           name="logind", env=self.env())
        wait_until(lambda: self.connection.name_has_owner("org.freedesktop.login1"), 20,
                   "the stand-in login manager on the system bus")
        return Logind(self.connection)


class Logind:
    def __init__(self, connection):
        self._mock = dbus.Interface(
            connection.get_object("org.freedesktop.login1", "/org/freedesktop/login1"),
            "org.freedesktop.DBus.Mock")

    def prepare_for_sleep(self, sleeping):
        self._mock.EmitSignal("org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                              [dbus.Boolean(sleeping)])


class FakeClock:
    """A wall clock shifted by an offset the test changes while the program
    runs. Monotonic time stays true, so timers keep their pace."""

    def __init__(self, session):
        self.path = os.path.join(session.dir, "faketime")
        self.offset = 0
        self.set_offset(0)

    def set_offset(self, seconds):
        tmp = self.path + ".new"
        with open(tmp, "w") as f:
            f.write(f"{seconds:+d}\n")
        os.replace(tmp, self.path)
        self.offset = seconds

    def env(self):
        return {"LD_PRELOAD": FAKETIME_LIBRARY, "FAKETIME_TIMESTAMP_FILE": self.path,
                "FAKETIME_NO_CACHE": "1", "DONT_FAKE_MONOTONIC": "1"}


def timers(pid):
    """The timerfds a process holds, as the kernel shows them: a list of
    dicts with clockid (int) and it_value (seconds left, float)."""
    found = []
    fdinfo = f"/proc/{pid}/fdinfo"
    for fd in os.listdir(fdinfo):
        try:
            with open(os.path.join(fdinfo, fd)) as f:
                text = f.read()
        except OSError:
            continue
        clock = re.search(r"^clockid:\s*(\d+)", text, re.M)
        if not clock:
            continue
        value = re.search(r"^it_value:\s*\((\d+),\s*(\d+)\)", text, re.M)
        found.append({"fd": int(fd), "clockid": int(clock.group(1)),
                      "it_value": int(value.group(1)) + int(value.group(2)) / 1e9 if value else None})
    return found


def wake_timers(pid):
    return [t for t in timers(pid) if t["clockid"] == CLOCK_REALTIME_ALARM]
