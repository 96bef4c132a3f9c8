"""A private session bus for an end-to-end session, with a stand-in
notification server (python3-dbusmock's notification_daemon template) that
logs every call made to it and can send its signals on demand.

    bus = NotificationServer(session)
    app = session.start_program(env=bus.env())
    notify = bus.wait_call("Notify")          # its arguments, as Python values
    bus.invoke_action(1, "wake")
"""

import sys

import dbus

from .core import wait_until
from .session import SessionBus

SERVICE = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
MOCK_INTERFACE = "org.freedesktop.DBus.Mock"


class NotificationServer(SessionBus):
    def __init__(self, session, timeout=20):
        super().__init__(session)
        self._bus = dbus.bus.BusConnection(self.address)
        session.spawn([sys.executable, "-m", "dbusmock", "--template", "notification_daemon"],
                      name="dbusmock", env=self.env())
        wait_until(lambda: self._bus.name_has_owner(SERVICE), timeout, "the notification server")
        self._mock = dbus.Interface(self._bus.get_object(SERVICE, PATH), MOCK_INTERFACE)

    def calls(self, method):
        """Arguments of each call of `method` so far, as plain Python values."""
        return [[_plain(a) for a in args] for _, name, args in self._mock.GetCalls()
                if name == method]

    def wait_call(self, method, count=1, timeout=10):
        """Waits until `method` was called `count` times; returns the last call's arguments."""
        return wait_until(lambda: (lambda c: len(c) >= count and c[count - 1])(self.calls(method)),
                          timeout, f"{count} call(s) of {method}")

    def notices(self):
        """(id, arguments) of each Notify call so far, with the id the
        server gave it: a new one, or the one it replaced."""
        found, next_id = [], 1
        for args in self.calls("Notify"):
            replaces = args[1][1]
            if replaces:
                found.append((replaces, args))
            else:
                found.append((next_id, args))
                next_id += 1
        return found

    def wait_notice(self, summary, timeout=10):
        """Waits for a notification whose summary is `summary` (a str) or
        matches it (a compiled regular expression); returns (id, arguments)."""
        match = summary.fullmatch if hasattr(summary, "fullmatch") else summary.__eq__
        return wait_until(lambda: next((n for n in self.notices() if match(n[1][3])), None), timeout,
                          f"a notification {summary!r}")

    def invoke_action(self, notification_id, action):
        """What a notification server sends when the user picks an action."""
        self._mock.EmitSignal(SERVICE, "ActionInvoked", "us",
                              [dbus.UInt32(notification_id), action])


    def give_activation_token(self, notification_id, token):
        """What a server of version 1.2 sends just before ActionInvoked."""
        self._mock.EmitSignal(SERVICE, "ActivationToken", "us",
                              [dbus.UInt32(notification_id), token])


def _plain(value):
    if isinstance(value, dbus.Dictionary):
        return {str(k): _plain(v) for k, v in value.items()}
    if isinstance(value, dbus.Array):
        return [_plain(v) for v in value]
    if isinstance(value, dbus.String):
        return str(value)
    if isinstance(value, (dbus.Byte, dbus.Int32, dbus.UInt32, dbus.Int64, dbus.UInt64, dbus.Int16,
                          dbus.UInt16)):
        return (type(value).__name__, int(value))
    if isinstance(value, dbus.Boolean):
        return bool(value)
    return value
