#!/usr/bin/env python3
"""The tray icon in a real tray: Xfce's panel (xfce4-panel with its status
tray plugin, the host of status notifier items and XEmbed icons) on Xvfb
with xfwm4, on the session's bus, as an Xfce desktop runs it.

    test_tray_panel.py CASE --program P --clockface C

With an alarm set under a minute ahead and Установка > "Значок в области
уведомлений" ticked, the icon shows in the panel; a click on it hides the
main window and a second brings it back; hovering it shows a tooltip with
the next ring in the forecast's words; Alt+F4 hides the main window and the
program runs on; at the alarm's second the reminder appears, the tone plays
and the icon changes its look; "Я проснулся!" chosen in the icon's menu
(right click, keys) silences it and gives the icon its look back; the
menu's "Выход" ends the program.

    xfce4-panel         the clock's status notifier item: the panel's watcher
                        holds it, the panel draws it, its tooltip (as GTK
                        draws that text) and its menu
    xfce4-panel-xembed  the clock on a session bus of its own, where no
                        watcher runs: its XEmbed icon, a window of its own
                        inside the panel's, with Qt's tooltip and menu
"""

import argparse
import contextlib
import os
import sys
import time

sys.dont_write_bytecode = True
import dbus  # noqa: E402
from PIL import Image, ImageChops  # noqa: E402

from harness.constants import (ALARM_ITEM, MAIN_TITLE, OPTIONS_TITLE, REMINDER_TITLE,  # noqa: E402
                               SETUP_MENU, YES, ZONE, ZONE_OFFSET)
from harness.core import E2EError, wait_until  # noqa: E402
from harness.flows import Slot, clock_text, command  # noqa: E402
from harness.pictures import find_drawing, load_picture, qt_default_font  # noqa: E402
from harness.session import Session, SessionBus  # noqa: E402
from harness.sound import write_tone  # noqa: E402
from harness.xwindows import Window  # noqa: E402

TRAY_ITEM = "Значок в области уведомлений"
WATCHER, WATCHER_PATH = "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher"
GTK_TOOLTIP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gtk_tooltip.js")
# Far enough ahead for what is done before it, near enough that the forecast says
# "меньше чем через минуту".
LEAD = 45

# One panel along the top with only the status tray, in xfconf's own file
# format: xfconfd (started by the bus) reads it from XDG_CONFIG_HOME.
PANEL_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="icon-size" type="uint" value="24"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
"""


class XfcePanel:
    """xfce4-panel on the session's bus and screen, its configuration of
    its own; it owns the status notifier watcher."""

    def __init__(self, session):
        folder = os.path.join(session.env()["XDG_CONFIG_HOME"], "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "xfce4-panel.xml"), "w") as f:
            f.write(PANEL_CONFIG)
        self.bus = dbus.bus.BusConnection(session.bus.address)
        started = time.monotonic()
        panel = session.spawn(["xfce4-panel", "--disable-wm-check"], name="xfce4-panel")
        wait_until(lambda: self.bus.name_has_owner(WATCHER), 30, "the panel's status notifier watcher")
        # The status tray runs in a process of the panel's own (wrapper-2.0).
        owner = self.pid_of(WATCHER)
        with open(f"/proc/{owner}/stat") as f:
            parent = int(f.read().rpartition(")")[2].split()[1])
        if panel.pid not in (owner, parent):
            raise E2EError(f"the watcher is process {owner}'s, not the panel's ({panel.pid})")
        self.window = wait_until(lambda: session.find_windows("xfce4-panel"), 30, "the panel's window")[0]
        self.watcher = dbus.Interface(self.bus.get_object(WATCHER, WATCHER_PATH), "org.freedesktop.DBus.Properties")
        wait_until(lambda: self.watcher.Get(WATCHER, "IsStatusNotifierHostRegistered"), 10,
                   "the panel to host status notifier items")
        print(f"xfce4-panel hosts status notifier items after {time.monotonic() - started:.1f} s, "
              f"at {self.window.geometry()}")

    def picture(self):
        return self.window.screenshot()

    def pid_of(self, name):
        return int(self.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus").GetConnectionUnixProcessID(
            name, dbus_interface="org.freedesktop.DBus"))

    def items_of(self, pid):
        """The items of process `pid` the panel's watcher holds."""
        return [str(item) for item in self.watcher.Get(WATCHER, "RegisteredStatusNotifierItems")
                if self.pid_of(str(item).partition("/")[0]) == pid]


def set_alarm(session, app, second):
    """Slot 1 on at `second` with a tone, through the options window."""
    session.a11y.choose_menu(app.pid, SETUP_MENU, ALARM_ITEM)
    options = session.wait_window(OPTIONS_TITLE, pid=app.pid)
    slot = Slot(session, app, 1)
    slot.active.press()
    tone = os.path.join(session.dir, "tone.wav")
    write_tone(tone)
    slot.file.set_text(tone)
    slot.time.set_text(clock_text(second))
    session.a11y.find(app.pid, "push button", YES).press()
    session.wait_window_gone(options)
    return session.wait_window(MAIN_TITLE, pid=app.pid)


def differing_pixels(a, b, level=48):
    """How many pixels differ by more than `level` (all when the sizes do)."""
    if a.size != b.size:
        return max(a.width * a.height, b.width * b.height)
    return ImageChops.difference(a, b).convert("L").point(lambda v: 255 if v > level else 0).histogram()[255]


def differs(a, b):
    """The share of pixels that differ."""
    return differing_pixels(a, b) / (a.width * a.height)


def new_window_picture(session, show, what):
    """What `show()` puts on the screen as a window of its own (a tooltip,
    a menu), cropped to that window: the largest new one, as a toolkit may
    map small windows of its own beside it."""
    before = set(session.windows())
    show()

    def shown():
        found = []
        for wid in set(session.windows()) - before:
            with contextlib.suppress(E2EError):  # gone since it was listed
                window = Window(session, wid)
                found.append((window.geometry(), window))
        return max(((g, w) for g, w in found if g[2] > 8 and g[3] > 8), default=None, key=lambda f: f[0][2] * f[0][3])
    (x, y, width, height), window = wait_until(shown, 10, what)
    time.sleep(0.5)  # drawn a moment after it is mapped
    return session.screenshot().crop((x, y, x + width, y + height)), window


def hover(session, x, y):
    # Qt starts its tooltip's wait at a move inside the window, not at the entry.
    session.x(["xdotool", "mousemove", str(x + 2), str(y), "sleep", "0.1", "mousemove", str(x + 1), str(y),
               "sleep", "0.1", "mousemove", "--sync", str(x), str(y)])


def bus_without_tray(session):
    """The environment of a session bus where no status notifier watcher
    runs, Qt's cue to take the XEmbed tray; a stand-in there names the
    session's accessibility bus, as at-spi's launcher does on a desktop's."""
    bus = SessionBus(session, name="dbus-daemon-without-watcher")
    connection = dbus.bus.BusConnection(bus.address)
    session.spawn([sys.executable, "-m", "dbusmock", "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus"],
                  name="a11y-bus-name", env=bus.env())
    wait_until(lambda: connection.name_has_owner("org.a11y.Bus"), 20, "the accessibility bus's stand-in name")
    dbus.Interface(connection.get_object("org.a11y.Bus", "/org/a11y/bus"), "org.freedesktop.DBus.Mock").AddMethod(
        "org.a11y.Bus", "GetAddress", "", "s", f"ret = {session.a11y.address!r}")
    return bus.env()


def embedded_windows(session, pid, panel):
    """The windows of process `pid` that lie inside the panel's window."""
    parents = session.xserver.parents()

    def inside(wid):
        while wid in parents:
            wid = parents[wid]
            if wid == panel.window.id:
                return True
        return False
    return [w for w in session.xserver.search(pid=pid) if inside(w)]


def check_qt_tooltip(session, shown, clockface, expected):
    """The tooltip Qt draws for the icon says `expected`, and nothing more, in Qt's own font."""
    out = os.path.join(session.dir, "tooltip")
    os.makedirs(out, exist_ok=True)
    session.run([clockface, *qt_default_font(session), out, expected])
    drawing = load_picture(os.path.join(out, "0.ppm"))
    ink = ImageChops.difference(drawing, Image.new("RGB", drawing.size, drawing.getpixel((0, 0)))).getbbox()
    # The tooltip's frame and margins take a few pixels beside the text.
    spare = shown.width - (ink[2] - ink[0])
    if find_drawing(shown, drawing, margin=(2, 1)) is None or not 0 < spare < 16:
        raise E2EError(f"the icon's tooltip ({shown.width} px wide, {ink[2] - ink[0]} px for the text) "
                       f"does not say {expected!r}")
    return spare


def reference_tooltip(session, text):
    """The tooltip GTK draws for `text` in a window of its own."""
    proc = session.spawn(["gjs", GTK_TOOLTIP, text], name="gtk-tooltip")
    window = session.wait_window("Tooltip", pid=proc.pid)
    x, y, width, height = window.geometry()
    picture, _ = new_window_picture(session, lambda: hover(session, x + width // 2, y + height // 2),
                                    "the reference tooltip")
    proc.terminate()
    proc.wait(timeout=10)
    return picture


def panel_case(args):
    xembed = args.case.endswith("-xembed")
    with Session(args.program, window_manager="xfwm4", tz=ZONE, notifications=True, sound=True) as session, \
            session.screenshot_on_failure(f"e2e_tray_{args.case}"):
        panel = XfcePanel(session)
        bare = panel.picture()
        app = session.start_program(env=bus_without_tray(session) if xembed else None)
        session.wait_window(MAIN_TITLE, pid=app.pid)
        second = int(time.time()) + LEAD
        main = set_alarm(session, app, second)
        session.a11y.choose_menu(app.pid, SETUP_MENU, TRAY_ITEM)

        if xembed:
            icons = wait_until(lambda: embedded_windows(session, app.pid, panel), 15,
                               "a window of the clock's inside the panel")
            print(f"the clock's XEmbed icon 0x{icons[0]:x} lies inside the panel's window")
        else:
            items = wait_until(lambda: panel.items_of(app.pid), 15, "the panel's watcher to hold the clock's item")
            print(f"the panel's watcher holds {items}")
        x0, y0, x1, y1 = wait_until(lambda: ImageChops.difference(bare, panel.picture()).getbbox(), 10,
                                    "the icon in the panel")
        px, py, _, _ = panel.window.geometry()
        icon_box = (x0, y0, x1, y1)
        idle = panel.picture().crop(icon_box)
        cx, cy = px + (x0 + x1) // 2, py + (y0 + y1) // 2
        print(f"the icon shows at {icon_box} in the panel ({x1 - x0}x{y1 - y0} px)")

        session.click_at(cx, cy)
        session.wait_window_gone(main)
        # Past the double-click time (Qt's is 0.4 s): a second click as quick is a double click.
        time.sleep(1)
        session.click_at(cx, cy)
        main = session.wait_window(MAIN_TITLE, pid=app.pid, timeout=10)
        print("a click on the icon hid the main window, a second brought it back")

        expected = f"Будильник 1 сработает {time.strftime('%d.%m.%Y', time.gmtime(second + ZONE_OFFSET))} " \
                   f"в {clock_text(second)}, меньше чем через минуту"
        # From a bare spot, once the toolkit has taken down any tooltip shown: then it is a new window.
        hover(session, px + 600, py + 300)
        time.sleep(1)
        shown, tip = new_window_picture(session, lambda: hover(session, cx, cy), "the icon's tooltip")
        hover(session, px + 600, py + 300)
        session.wait_window_gone(tip)
        if xembed:
            spare = check_qt_tooltip(session, shown, args.clockface, expected)
            print(f"the icon's tooltip ({shown.width}x{shown.height}, {spare} px beside the text) says "
                  f"{expected!r} as Qt draws it")
        else:
            drawn = reference_tooltip(session, expected)
            # A digit apart makes some 40 pixels differ; the corners over what lies below, a few.
            apart = differing_pixels(shown, drawn)
            print(f"the panel's tooltip ({shown.width}x{shown.height}) against GTK's for {expected!r} "
                  f"({drawn.width}x{drawn.height}): {apart} pixels differ")
            if apart > 8:
                drawn.save(os.path.abspath(f"e2e_tray_{args.case}-tooltip-expected.png"))
                raise E2EError(f"the panel's tooltip does not say {expected!r}")

        if time.time() > second - 3:
            raise E2EError(f"the steps before the alarm took too long: it rings in {second - time.time():.1f} s")
        main.activate()
        session.key("alt+F4")
        session.wait_window_gone(main)
        # A clock that answers after the window went did not quit with it.
        status, said, _ = command(session, "--next")
        if status != 0 or app.poll() is not None or clock_text(second) not in said:
            raise E2EError(f"Alt+F4 with the icon in the panel: the program's status {app.poll()}, "
                           f"--next's {status}, saying {said!r}")
        print(f"Alt+F4: the main window hidden, the program runs on; --next says {said.strip()!r}")

        session.wait_window(REMINDER_TITLE, pid=app.pid, timeout=second - time.time() + 20)
        session.sound.wait_for_sound(timeout=10)
        print(f"the alarm rang {time.time() - second:+.1f} s from its second: reminder and tone")
        ringing = wait_until(lambda: (lambda p: differs(p, idle) > 0.05 and p)(panel.picture().crop(icon_box)),
                             10, "the icon to change its look while ringing")
        print(f"while ringing {differs(ringing, idle):.0%} of the icon differs from its look at rest")

        # The icon's menu while ringing: Показать часы, Я проснулся!,
        # Отложить на N мин, Пропустить ближайший, Выход.
        menu, _ = new_window_picture(session, lambda: session.click_at(cx, cy, button=3), "the icon's menu")
        # What a person sees then: the icon ringing, its menu, the reminder.
        session.screenshot(os.path.abspath(f"e2e_tray_{args.case}-ringing.png"))
        session.key("Down", "Down", "Return")
        session.sound.wait_for_silence(timeout=10)
        wait_until(lambda: differs(panel.picture().crop(icon_box), idle) < 0.01, 10, "the icon's look at rest")
        print("Я проснулся! in the icon's menu: silence, the icon at rest")

        rest_menu, _ = new_window_picture(session, lambda: session.click_at(cx, cy, button=3), "the icon's menu")
        print(f"the icon's menu is {menu.height} px high while ringing, {rest_menu.height} px at rest")
        if rest_menu.height >= menu.height:
            raise E2EError("the icon's menu shows no more items while ringing than at rest")
        session.key("Up", "Return")
        status = session.wait_exit(app, timeout=15)
        print(f"Выход in the icon's menu: ended with status {status}")
        if status != 0:
            raise E2EError(f"quillbell ended with status {status}")


CASES = ("xfce4-panel", "xfce4-panel-xembed")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("case", choices=CASES)
    parser.add_argument("--program", required=True)
    parser.add_argument("--clockface", required=True)
    args = parser.parse_args()
    panel_case(args)
    print(f"e2e tray {args.case}: passed")


if __name__ == "__main__":
    main()
