"""The accessibility bus, as a screen reader sees it."""

import contextlib

from .core import E2EError, wait_until

# AT-SPI state numbers (AtspiStateType), as GetState's bit set holds them.
A11Y_STATES = {"active": 1, "checked": 4, "enabled": 8, "focusable": 11, "focused": 12,
               "sensitive": 24, "showing": 25, "visible": 30}


# What a click on a control does, by the names controls give it: buttons
# and menu items are pressed, check boxes toggled.
PRESS_ACTIONS = ("Press", "press", "Toggle", "toggle", "click")


class Accessible:
    """One object in an application's accessibility tree, asked afresh on
    every call: nothing is cached, so a state read is the current one."""

    _IFACE = "org.a11y.atspi.Accessible"
    _ACTION = "org.a11y.atspi.Action"

    def __init__(self, a11y, bus_name, path):
        self.a11y, self.bus_name, self.path = a11y, bus_name, path

    def __repr__(self):
        try:
            return f"Accessible({self.role()!r}, {self.name()!r})"
        except self.a11y._dbus.DBusException:
            return f"Accessible({self.bus_name} {self.path}, gone)"

    def _call(self, interface, method, *args, wait=True):
        obj = self.a11y.connection.get_object(self.bus_name, self.path, introspect=False)
        if not wait:
            return getattr(obj, method)(*args, dbus_interface=interface, ignore_reply=True)
        return getattr(obj, method)(*args, dbus_interface=interface, timeout=10)

    def name(self):
        return str(self._call("org.freedesktop.DBus.Properties", "Get", self._IFACE, "Name"))

    def role(self):
        return str(self._call(self._IFACE, "GetRoleName"))

    def children(self):
        return [Accessible(self.a11y, str(bus), str(path))
                for bus, path in self._call(self._IFACE, "GetChildren")]

    def states(self):
        low, high = (int(word) for word in self._call(self._IFACE, "GetState"))
        bits = low | high << 32
        return {name for name, bit in A11Y_STATES.items() if bits >> bit & 1}

    def descendants(self):
        for child in self.children():
            yield child
            yield from child.descendants()

    def find(self, role, name, timeout=10):
        """The first control under this one with that role name (as AT-SPI
        spells it: "push button", "check box", "text", "menu item",
        "frame") and name (a str, or a compiled regular expression)."""
        match = name.fullmatch if hasattr(name, "fullmatch") else name.__eq__

        def search():
            try:
                return next((a for a in self.descendants() if a.role() == role and match(a.name())), None)
            except self.a11y._dbus.DBusException:  # a window went while it was read
                return None
        return wait_until(search, timeout, f"a {role} {name!r} in {self!r}", interval=0.2)

    def actions(self):
        return [str(name) for name, _, _ in self._call(self._ACTION, "GetActions")]

    def do(self, action):
        """Runs the named action (as the control lists it, e.g. "Press")."""
        names = self.actions()
        if action not in names:
            raise E2EError(f"{self!r} offers no action {action!r}, only {names}")
        if not self._call(self._ACTION, "DoAction", names.index(action)):
            raise E2EError(f"{self!r} refused the action {action!r}")

    def press(self):
        """Does what a click on the control would: the first of its actions
        in PRESS_ACTIONS. A disabled control is refused, as it ignores a
        click."""
        if "enabled" not in self.states():
            raise E2EError(f"{self!r} is disabled: it cannot be pressed")
        names = self.actions()
        action = next((a for a in PRESS_ACTIONS if a in names), None)
        if action is None:
            raise E2EError(f"{self!r} cannot be pressed: its actions are {names}")
        # A press that opens a modal dialog is answered only once the dialog
        # closes; a question asked after it is answered once it was handled,
        # or fails when the press took the control or the program away.
        self._call(self._ACTION, "DoAction", names.index(action), wait=False)
        with contextlib.suppress(self.a11y._dbus.DBusException):
            self.states()

    def text(self):
        return str(self._call("org.a11y.atspi.Text", "GetText", 0, -1))

    def set_text(self, text, timeout=5):
        """Replaces a field's whole text, as selecting it and typing would.
        A field is enabled a moment after the box that enables it is ticked;
        one that stays disabled is refused."""
        wait_until(lambda: "enabled" in self.states(), timeout, f"{self!r} to be enabled")
        self._call("org.a11y.atspi.EditableText", "SetTextContents", text)
        if self.text() != text:
            raise E2EError(f"{self!r} shows {self.text()!r} after {text!r} was put in")

    def extents(self, within_window=False):
        """(x, y, width, height) on the screen, or within its window; on
        Wayland a window does not know its place, only its size."""
        return tuple(int(v) for v in self._call("org.a11y.atspi.Component", "GetExtents",
                                                 self.a11y._dbus.UInt32(1 if within_window else 0)))

    def centre(self):
        """Where on the screen a pointer click hits the control, for a
        program that knows where its window lies (on X11 and Xwayland)."""
        x, y, width, height = self.extents()
        return x + width // 2, y + height // 2


class Accessibility:
    """The session's accessibility bus, as a screen reader sees it: the
    applications that registered there and their controls, found by role
    and name and pressed through their actions, the same way on X11 and
    on Wayland."""

    def __init__(self, session):
        import dbus  # only the sessions that want it need python3-dbus
        self._dbus = dbus
        session.spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                      name="at-spi-bus-launcher")
        session_bus = dbus.bus.BusConnection(session.bus.address)

        def address():
            # Asked before it owns the name, the bus would start another.
            if not session_bus.name_has_owner("org.a11y.Bus"):
                return None
            try:
                bus = session_bus.get_object("org.a11y.Bus", "/org/a11y/bus", introspect=False)
                return str(bus.GetAddress(dbus_interface="org.a11y.Bus", timeout=5))
            except dbus.DBusException:
                return None
        self.address = wait_until(address, 20, "the accessibility bus")
        self.connection = dbus.bus.BusConnection(self.address)
        self.root = Accessible(self, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
        # The registry starts on the first call; it answers once it is up.
        wait_until(lambda: self._answers(self.root), 20, "the accessibility registry")

    def _answers(self, accessible):
        try:
            accessible.children()
            return True
        except self._dbus.DBusException:
            return False

    def application(self, pid, timeout=20):
        """The accessible application of process `pid`, once registered."""
        def find():
            for app in self.root.children():
                try:
                    owner = self.connection.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       introspect=False).GetConnectionUnixProcessID(
                        app.bus_name, dbus_interface="org.freedesktop.DBus")
                except self._dbus.DBusException:
                    continue
                if int(owner) == pid:
                    return app
            return None
        return wait_until(find, timeout, f"process {pid} on the accessibility bus")

    def find(self, pid, role, name, timeout=10):
        """The first control of process `pid` with that role and name, as
        Accessible.find takes them."""
        return self.application(pid, timeout).find(role, name, timeout)

    def choose_menu(self, pid, *texts, timeout=10):
        """Chooses a menu item of process `pid` by the texts of the menus
        that lead to it and its own, mnemonic marks left out, e.g.
        choose_menu(pid, "Установка", "Будильник")."""
        item = self.application(pid, timeout)
        for text in texts:
            item = item.find("menu item", text, timeout)
        item.press()
