#!/usr/bin/env python3
"""The tray icon, shown to a stand-in status notifier watcher (the host KDE
Plasma and the tray extensions speak to), on the session's bus.

    test_tray.py --program P
        With an alarm set, Установка > "Значок в области уведомлений" puts
        an item on the watcher: its tooltip names the ring in the forecast's
        words, and its menu (dbusmenu) holds the items. Alt+F4 on the main
        window hides it and the program runs on; the menu's "Показать часы"
        brings the window back, and its "Выход" ends the program at once.
    test_tray.py --program P --no-watcher
        Without a tray the menu item says so, and Alt+F4 ends the program.
    test_tray.py --program P --hung-watcher
        A watcher that takes every question and never answers: the clock
        starts, its windows answer at once, and it counts as no tray, so
        the menu item says so and Alt+F4 ends the program.
"""

import argparse
import signal
import sys
import time

sys.dont_write_bytecode = True
import dbus  # noqa: E402
from harness.constants import MAIN_TITLE, SETUP_MENU, ZONE  # noqa: E402
from harness.core import E2EError, wait_until  # noqa: E402
from harness.flows import command, set_alarm_in_an_hour  # noqa: E402
from harness.session import Session  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
TRAY_ITEM = "Значок в области уведомлений"


def start_watcher(session):
    """A watcher with a host registered, as Qt asks before it shows an item there."""
    bus = dbus.bus.BusConnection(session.bus.address)
    proc = session.spawn([sys.executable, "-m", "dbusmock", WATCHER, WATCHER_PATH, WATCHER],
                         name="watcher", env=session.bus.env())
    wait_until(lambda: bus.name_has_owner(WATCHER), 20, "the stand-in watcher")
    mock = dbus.Interface(bus.get_object(WATCHER, WATCHER_PATH), "org.freedesktop.DBus.Mock")
    mock.AddProperties(WATCHER, {"IsStatusNotifierHostRegistered": True, "ProtocolVersion": dbus.Int32(0),
                                 "RegisteredStatusNotifierItems": dbus.Array([], signature="s")})
    mock.AddMethod(WATCHER, "RegisterStatusNotifierItem", "s", "", "")
    mock.AddMethod(WATCHER, "RegisterStatusNotifierHost", "s", "", "")
    return bus, mock, proc


def menu_items(bus, service, item):
    """{label without its mnemonic mark: (id, visible)} of the item's menu,
    submenus included."""
    menu_path = item.Get(ITEM_INTERFACE, "Menu")
    menu = dbus.Interface(bus.get_object(service, menu_path), "com.canonical.dbusmenu")
    _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"))
    found = {}

    def walk(node):
        node_id, properties, children = node
        if "label" in properties:
            found[str(properties["label"]).replace("_", "")] = (int(node_id),
                                                                bool(properties.get("visible", True)))
        for child in children:
            walk(child)
    walk(layout)
    return menu, found


def click(menu, item_id):
    menu.Event(dbus.Int32(item_id), "clicked", dbus.String("", variant_level=1), dbus.UInt32(0))


def with_watcher(args):
    with Session(args.program, tz=ZONE, notifications=True) as session:
        bus, mock, _ = start_watcher(session)
        app = session.start_program()
        main, alarm = set_alarm_in_an_hour(session, app)
        session.a11y.choose_menu(app.pid, SETUP_MENU, TRAY_ITEM)
        registered = wait_until(lambda: next((str(args_[0]) for _, name, args_ in mock.GetCalls()
                                              if name == "RegisterStatusNotifierItem"), None),
                                10, "the item's registration")
        service, _, path = registered.partition("/")
        item = dbus.Interface(bus.get_object(service, "/" + path if path else "/StatusNotifierItem"),
                              "org.freedesktop.DBus.Properties")
        tooltip = item.Get(ITEM_INTERFACE, "ToolTip")
        said = f"{tooltip[2]} {tooltip[3]}"
        print(f"item {registered}: status {item.Get(ITEM_INTERFACE, 'Status')}, tooltip {said!r}")
        if "Будильник 1 сработает" not in said or alarm not in said:
            raise E2EError(f"the tooltip {said!r} does not name the ring at {alarm}")

        menu, items = menu_items(bus, service, item)
        print(f"its menu: {items}")
        for wanted in ("Показать часы", "Пропустить ближайший", "Выход"):
            if not items.get(wanted, (0, False))[1]:
                raise E2EError(f"the item's menu shows no {wanted!r}: {items}")
        for ring_only in ("Я проснулся!", "Отложить на 10 мин"):
            if items.get(ring_only, (0, False))[1]:
                raise E2EError(f"the item's menu shows {ring_only!r} with nothing ringing")

        main.activate()
        session.key("alt+F4")
        session.wait_window_gone(main)
        # A clock that answers after the window went did not quit with it.
        status, _, _ = command(session, "--next")
        if status != 0 or app.poll() is not None:
            raise E2EError(f"Alt+F4 with the icon on ended the program (status {app.poll()}, --next {status})")
        print("Alt+F4: the main window hidden, the program runs on")
        click(menu, items["Показать часы"][0])
        session.wait_window(MAIN_TITLE, pid=app.pid)
        print("Показать часы: the main window is back")
        asked = time.monotonic()
        click(menu, items["Выход"][0])
        status = session.wait_exit(app, timeout=15)
        print(f"the menu's Выход: ended with status {status} after {time.monotonic() - asked:.2f} s")
        if status != 0:
            raise E2EError(f"quillbell ended with status {status}")


def without_watcher(args):
    with Session(args.program, tz=ZONE) as session:
        watcher = None
        if args.hung_watcher:
            _, _, watcher = start_watcher(session)
            watcher.send_signal(signal.SIGSTOP)
        try:
            no_tray(session)
        finally:
            if watcher:
                watcher.send_signal(signal.SIGCONT)


def no_tray(session):
    started = time.monotonic()
    app = session.start_program()
    main = session.wait_window(MAIN_TITLE, pid=app.pid)
    # The bus gives up on a question after 25 s: a clock that asked the hung
    # watcher and waited would show nothing until then.
    shown = time.monotonic() - started
    print(f"the main window is shown {shown:.2f} s after the start")
    if shown > 10:
        raise E2EError(f"the main window took {shown:.1f} s to show")
    main, _ = set_alarm_in_an_hour(session, app)
    session.a11y.choose_menu(app.pid, SETUP_MENU, TRAY_ITEM + " (области уведомлений нет: окно закрывает программу)")
    main.activate()
    session.key("alt+F4")
    status = session.wait_exit(app, timeout=15)
    print(f"no tray: Alt+F4 ended the program with status {status}")
    if status != 0:
        raise E2EError(f"quillbell ended with status {status}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--no-watcher", action="store_true")
    parser.add_argument("--hung-watcher", action="store_true")
    args = parser.parse_args()
    (without_watcher if args.no_watcher or args.hung_watcher else with_watcher)(args)
    print("e2e tray" + (" (no watcher)" if args.no_watcher else " (hung watcher)" if args.hung_watcher else "")
          + ": passed")


if __name__ == "__main__":
    main()
