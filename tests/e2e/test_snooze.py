#!/usr/bin/env python3
"""Snooze, against the real program, its wall clock moved by libfaketime
(so no test switch is needed in the program), a stand-in notification
server on the session bus and the controls pressed through the
accessibility bus.

    test_snooze.py button-and-notification --program P
        "на 5 мин" is chosen; the alarm rings; "Отложить на 5 мин" after the
        first second stops the sound and hides the reminder, and a
        notification says until when. Five minutes on, the alarm rings again
        and says it was snoozed once. The alarm notification's snooze action
        snoozes it again; the pending notification's "Я проснулся!" ends the
        snooze, and nothing rings when its moment comes.
    test_snooze.py skip --program P
        "Пропустить ближайший" lists the slot's next ring; pressed, that
        second passes in silence: no reminder, no sound.
    test_snooze.py restart --program P
        With "Запоминать настройки" ticked, a pending snooze outlives
        kill -9: the next start shows the pending notification again and
        rings at the snooze's moment.
    test_snooze.py restart-late --program P
        The same, but the clock is started again two minutes after the
        snooze's moment: it rings at once, saying how late, and --next then
        names tomorrow's ring, no longer the snooze.
    test_snooze.py restart-missed --program P
        Started again an hour after the snooze's moment: the reminder says
        it was missed, in silence, and the snooze is over.
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True
from harness.constants import HEARD_WITHIN, REMINDER_TITLE, ZONE, ZONE_OFFSET  # noqa: E402
from harness.core import E2EError, monotonic_of, wait_until, wall_of  # noqa: E402
from harness.flows import arm, clock_text, expect_silenced, iso, wait_live, wait_sound  # noqa: E402
from harness.session import Session  # noqa: E402
from harness.sound import write_tone  # noqa: E402
from harness.system_bus import FakeClock  # noqa: E402

SNOOZE_ITEM, SNOOZE_BUTTON = "на 5 мин", "Отложить на 5 мин"
REMEMBER_ITEM = "Запоминать настройки"
SETUP_MENU, SKIP_MENU = "Установка", "Пропустить ближайший"
SNOOZED = re.compile(r"Будильник 1 отложен до (\d\d:\d\d:\d\d)")


def rings_again(session, app, clock, minutes, since):
    """Moves the wall clock on by `minutes`: the reminder comes back and is
    heard within a few seconds."""
    clock.set_offset(clock.offset + minutes * 60)
    moved = time.monotonic()
    reminder = session.wait_window(REMINDER_TITLE, pid=app.pid, timeout=10)
    onset = wait_until(lambda: session.sound.first_sound(0.01, start=moved), 10, "the snoozed alarm's sound")
    print(f"{minutes} min on: rang again {onset - moved:.2f} s after the clock moved")
    session.a11y.find(app.pid, "label", re.compile(r"(?s).*Отложен 1 раз.*"))
    return reminder, onset


def snooze_by_button(session, app, reminder, shown):
    button = wait_live(session, app, shown, SNOOZE_BUTTON)
    pressed = time.monotonic()
    button.press()
    expect_silenced(session, reminder, pressed, "the snooze button")


def ring_and_snooze(session, *items):
    """Starts the clock on a wall clock the test moves, presses the menu
    items, sets an alarm, and snoozes it by the button once it rings.
    Returns the program, its clock and when the reminder first showed."""
    clock = FakeClock(session)
    wave_path = os.path.join(session.dir, "tone.wav")
    write_tone(wave_path)
    app = session.start_program(env=clock.env())
    for item in items:
        session.a11y.find(app.pid, "menu item", item).press()
    _, second = arm(session, app, {1: wave_path})
    reminder = session.wait_window(REMINDER_TITLE, pid=app.pid, timeout=second - time.time() + 30)
    shown = time.monotonic()
    wait_sound(session, second)
    snooze_by_button(session, app, reminder, shown)
    return app, clock, shown


def button_and_notification(args):
    with Session(args.program, sound=True, tz=ZONE, notifications=True) as session:
        with session.screenshot_on_failure("e2e_snooze_button"):
            app, clock, shown = ring_and_snooze(session, SNOOZE_ITEM)
            _, pending = session.bus.wait_notice(SNOOZED)
            labels = dict(zip(pending[5][::2], pending[5][1::2]))
            if pending[6].get("urgency") != ("Byte", 1) or list(labels.values()) != ["Я проснулся!"]:
                raise E2EError(f"the snooze notice is not of normal urgency with Я проснулся!: {pending}")

            reminder, onset = rings_again(session, app, clock, 5, shown)
            # The alarm's new notification offers the snooze too.
            alarm_id, alarm = wait_until(
                lambda: next((n for n in reversed(session.bus.notices()) if "snooze" in n[1][5]), None), 10,
                "an alarm notification with the snooze action")
            if dict(zip(alarm[5][::2], alarm[5][1::2]))["snooze"] != SNOOZE_BUTTON:
                raise E2EError(f"the notification's snooze action is not named {SNOOZE_BUTTON!r}: {alarm[5]}")
            invoked = time.monotonic()
            session.bus.invoke_action(alarm_id, "snooze")
            expect_silenced(session, reminder, invoked, "the notification's snooze action")
            snoozes = [n for n in session.bus.notices() if SNOOZED.fullmatch(n[1][3])]
            pending_id = snoozes[-1][0]

            # "Я проснулся!" on the pending notice ends the snooze.
            session.bus.invoke_action(pending_id, "cancel-snooze")
            wait_until(lambda: any(args[0][1] == pending_id for args in session.bus.calls("CloseNotification")),
                       10, f"the pending notification {pending_id} to be closed")
            clock.set_offset(clock.offset + 6 * 60)
            time.sleep(3)
            if session.find_windows(REMINDER_TITLE, pid=app.pid):
                raise E2EError("a snooze ended by its notification rang all the same")
            print("the snooze ended by the notification's Я проснулся! stayed silent")


def skip(args):
    with Session(args.program, sound=True, tz=ZONE) as session:
        with session.screenshot_on_failure("e2e_snooze_skip"):
            wave_path = os.path.join(session.dir, "tone.wav")
            write_tone(wave_path)
            app = session.start_program()
            _, second = arm(session, app, {1: wave_path})
            day = time.strftime("%d.%m.%Y", time.gmtime(second + ZONE_OFFSET))
            # The items name the rings as the menu opens.
            session.a11y.find(app.pid, "menu item", SETUP_MENU).do("ShowMenu")
            session.a11y.find(app.pid, "menu item", SKIP_MENU).do("ShowMenu")
            session.a11y.find(app.pid, "menu item", f"Будильник 1 — {day} {clock_text(second)}").press()
            session.key("Escape", "Escape")
            if time.time() > second - 1:
                raise E2EError("the skip came too late to be tested")
            # The skip is spent as its second is judged, when a ring would start.
            tomorrow = f"1 {iso(second + 86400)} on\n"
            wait_until(lambda: time.time() >= second and command(session, "--next")[1] == tomorrow,
                       second - time.time() + 10,
                       f"--next to name tomorrow's ring once {clock_text(second)} was judged", interval=0.1)
            judged = time.monotonic()
            wait_until(lambda: session.sound.levels(judged + HEARD_WITHIN), 30, "the recording")
            if session.find_windows(REMINDER_TITLE, pid=app.pid):
                raise E2EError("a skipped ring showed the reminder")
            heard = session.sound.first_sound(0.01, start=monotonic_of(second) - 1)
            if heard is not None:
                raise E2EError("a skipped ring was heard")
            print(f"the skipped ring of {clock_text(second)} passed in silence, judged "
                  f"{wall_of(judged) - second:.2f} s after it began")


def restart(args):
    with Session(args.program, sound=True, tz=ZONE, notifications=True) as session:
        with session.screenshot_on_failure("e2e_snooze_restart"):
            app, clock, shown = ring_and_snooze(session, REMEMBER_ITEM, SNOOZE_ITEM)
            session.bus.wait_notice(SNOOZED)
            os.kill(app.pid, signal.SIGKILL)
            app.wait()
            before = len(session.bus.notices())

            again = session.start_program(env=clock.env())
            wait_until(lambda: any(SNOOZED.fullmatch(n[1][3]) for n in session.bus.notices()[before:]), 10,
                       "the pending snooze's notification after the restart")
            print("after kill -9 and a new start: the snooze is pending again")
            rings_again(session, again, clock, 5, shown)


def command(session, *args):
    done = subprocess.run([session.program, *args], env=session.env(), capture_output=True, timeout=10,
                          stdin=subprocess.DEVNULL)
    return done.returncode, done.stdout.decode()


def restart_past(args, late_minutes):
    """Snoozed for 5 minutes, killed, and started again late_minutes after
    the snooze's moment."""
    with Session(args.program, sound=True, tz=ZONE, notifications=True) as session:
        with session.screenshot_on_failure(f"e2e_snooze_restart_{late_minutes}"):
            app, clock, _ = ring_and_snooze(session, REMEMBER_ITEM, SNOOZE_ITEM)
            _, pending = session.bus.wait_notice(SNOOZED)
            snoozed_to = SNOOZED.fullmatch(pending[3]).group(1)
            os.kill(app.pid, signal.SIGKILL)
            app.wait()
            clock.set_offset(clock.offset + (5 + late_minutes) * 60)

            started = time.monotonic()
            again = session.start_program(env=clock.env())
            session.wait_window(REMINDER_TITLE, pid=again.pid, timeout=15)
            if late_minutes <= 10:
                session.a11y.find(again.pid, "label", re.compile(
                    rf"(?s).*Будильник 1 \({snoozed_to}\) опоздал на {late_minutes} мин.*Отложен 1 раз.*"))
                heard = wait_until(lambda: session.sound.first_sound(0.01, start=started), 10,
                                   "the late snooze's sound")
                print(f"{late_minutes} min after the snooze's moment: rang {heard - started:.2f} s after the start")
            else:
                session.a11y.find(again.pid, "label", re.compile(rf"(?s).*Пропущен будильник 1: {snoozed_to}.*"))
                time.sleep(2)
                heard = session.sound.first_sound(0.01, start=started)
                if heard is not None:
                    raise E2EError("a snooze reported missed was heard")
                print(f"{late_minutes} min after the snooze's moment: reported missed, in silence")
            status, out = command(session, "--next")
            if status != 0 or not re.fullmatch(r"1 \S+ on\n", out):
                raise E2EError(f"--next after the snooze was judged printed {out!r} (status {status}), "
                               "not the slot's own next ring")
            print(f"--next: {out.strip()}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("case", choices=["button-and-notification", "skip", "restart", "restart-late",
                                         "restart-missed"])
    parser.add_argument("--program", required=True)
    args = parser.parse_args()
    {"button-and-notification": button_and_notification, "skip": skip, "restart": restart,
     "restart-late": lambda args: restart_past(args, 2),
     "restart-missed": lambda args: restart_past(args, 60)}[args.case](args)
    print(f"e2e snooze ({args.case}): passed")


if __name__ == "__main__":
    main()
