#!/usr/bin/env python3
"""No alarm is lost to a gap in the ticks, and one clock runs per session.

    test_never_lost.py stopped --program P --clockface C
        The program is stopped (SIGSTOP) across its alarm second for more
        than a minute: on SIGCONT it rings at once, and the reminder says
        how late.
    test_never_lost.py resume --program P --clockface C
        A stand-in login manager on a private system bus announces sleep,
        the wall clock moves two hours on (libfaketime), then it announces
        the resume: the reminder with the missed notice appears before the
        next tick could have found the alarm, so the announcement itself set
        it off; how long it took is printed (bench/resume-latency times it
        against its goal).
    test_never_lost.py remember --program P
        With "Запоминать настройки" ticked, an alarm is set and the program
        killed (SIGKILL) before it: started again after the alarm's second,
        the slot is back (its wake timer is armed for the next day, as root
        sees it in /proc/PID/fdinfo) and nothing goes off for the past.
    test_never_lost.py second-start --program P
        A second start brings the running clock's window to the front and
        ends at once.
    test_never_lost.py wake --program P
        With CAP_WAKE_ALARM (as root) a CLOCK_REALTIME_ALARM timer is armed
        60 s before the alarm, as /proc/PID/fdinfo shows; with the
        capability dropped (setpriv) none is armed.
    test_never_lost.py forgotten --program P
        With "Запоминать настройки" off, an alarm switched on gets a forecast
        notice that says so; after Файл > Выход the program is gone at once
        and the notification server holds the notice that the alarm will
        not ring.
    test_never_lost.py forgotten-logout --program P
        The same when the session ends the clock with SIGTERM, as a logout
        does.
"""

import argparse
import math
import os
import re
import signal
import sys
import time

sys.dont_write_bytecode = True
from harness.constants import (EXIT_ITEM, FILE_MENU, MAIN_TITLE, OPTIONS_TITLE, REMINDER_TITLE,  # noqa: E402
                               SETUP_MENU, YES, ZONE)
from harness.core import E2EError, wait_until  # noqa: E402
from harness.flows import (Slot, clock_text, open_options, press, set_alarm, set_alarm_in_an_hour,  # noqa: E402
                           sleep_across_alarm)
from harness.pictures import find_drawing, load_picture  # noqa: E402
from harness.session import Session  # noqa: E402
from harness.sound import write_tone  # noqa: E402
from harness.system_bus import timers, wake_timers  # noqa: E402
from harness.xwindows import Window, WindowMaps, stacking  # noqa: E402

# Where the notice lies in the reminder, in client pixels, and how it is drawn.
NOTICE_RECT = (16, 132, 272, 80)
NOTICE_FONT = ["Liberation Sans", "8", "normal", "#000000"]
STOPPED_PAST_ALARM = 65


def check_notice(session, reminder, clockface, text):
    out = os.path.join(session.dir, "notice")
    os.makedirs(out, exist_ok=True)
    session.run([clockface, *NOTICE_FONT, out, text])
    drawing = load_picture(os.path.join(out, "0.ppm"))
    # With a few pixels around, for the bare margin find_drawing wants.
    x, y, w, h = NOTICE_RECT
    shot = reminder.screenshot().crop((x - 8, y - 4, x + w + 8, y + h + 4))
    if find_drawing(shot, drawing) is None:
        path = os.path.abspath("e2e_never_lost-notice.png")
        reminder.screenshot(path)
        raise E2EError(f"the reminder does not say {text!r} (reminder: {path})")
    print(f"reminder says {text!r}")


def stopped(args):
    with Session(args.program, sound=True, tz=ZONE) as session:
        maps = WindowMaps(session)
        wave_path = os.path.join(session.dir, "tone.wav")
        write_tone(wave_path)
        app = session.start_program()
        options = open_options(session, app)
        second = set_alarm(session, app, wave_path, False)
        press(session, app, "push button", YES)
        session.wait_window_gone(options)
        if time.time() > second - 0.3:
            raise E2EError("the alarm second came before the program could be stopped")
        os.kill(app.pid, signal.SIGSTOP)
        print(f"stopped {second - time.time():.1f} s before {clock_text(second)}")
        time.sleep(second + STOPPED_PAST_ALARM - time.time())
        woken = time.monotonic()
        os.kill(app.pid, signal.SIGCONT)

        reminder = session.wait_window(REMINDER_TITLE, pid=app.pid, timeout=10)
        shown = wait_until(lambda: maps.mapped(reminder), 10, "the reminder's map")[0]
        print(f"reminder shown {(shown - woken) * 1000:.0f} ms after SIGCONT")
        onset = wait_until(lambda: session.sound.first_sound(0.01, start=woken), 15, "the alarm's sound")
        print(f"sound {(onset - woken) * 1000:.0f} ms after SIGCONT")
        check_notice(session, reminder, args.clockface,
                     f"Будильник 1 ({clock_text(second)}) опоздал на 1 мин")


def resume(args):
    with Session(args.program, tz=ZONE) as session:
        _, reminder, second, delay, until_tick = sleep_across_alarm(session)
        print(f"reminder shown {delay * 1000:.1f} ms after PrepareForSleep(false)")
        if delay >= until_tick:
            raise E2EError(f"the missed alarm was shown {delay * 1000:.0f} ms after the resume, "
                           f"not before the next tick {until_tick * 1000:.0f} ms after it")
        check_notice(session, reminder, args.clockface, f"Пропущен будильник 1: {clock_text(second)}")


REMEMBER_ITEM = "Запоминать настройки"


def remember(args):
    if os.geteuid() != 0:
        raise E2EError("the remember test reads the wake timer, which needs root")
    with Session(args.program, tz=ZONE) as session:
        app = session.start_program()
        session.wait_window(MAIN_TITLE, pid=app.pid)
        session.a11y.choose_menu(app.pid, SETUP_MENU, REMEMBER_ITEM)
        saved = os.path.join(session.dir, "home", ".config", "quillbell", "quillbell.json")
        wait_until(lambda: os.path.exists(saved), 10, "the settings file")
        options = open_options(session, app)
        second = set_alarm(session, app, "None.", True)
        press(session, app, "push button", YES)
        session.wait_window_gone(options)
        if time.time() > second - 0.3:
            raise E2EError("the alarm second came before the program could be killed")
        app.kill()
        app.wait()
        with open(saved) as f:
            print(f"saved before the kill: {f.read().strip()}")

        time.sleep(max(0, second + 2 - time.time()))
        again = session.start_program()
        session.wait_window(MAIN_TITLE, pid=again.pid)

        def armed_for_tomorrow():
            expected = second + 86400 - 60 - time.time()
            return any(t["it_value"] and abs(t["it_value"] - expected) < 2 for t in wake_timers(again.pid))
        try:
            wait_until(armed_for_tomorrow, 10, "the restored slot's wake timer")
        except E2EError:
            raise E2EError(f"the restored slot is not armed for tomorrow's {clock_text(second)}: "
                           f"{wake_timers(again.pid)}") from None
        print(f"restored: slot 1 active for {clock_text(second)}, wake timer armed for tomorrow")
        time.sleep(3)
        if session.find_windows(REMINDER_TITLE):
            raise E2EError(f"the reminder went off after the restart for {clock_text(second)}, "
                           "a second that passed while the program was not running")
        print(f"restarted {time.time() - second:.1f} s after {clock_text(second)}: nothing went off")


def second_start(args):
    with Session(args.program) as session:
        first = session.start_program()
        options = open_options(session, first)
        session.spawn(["xlogo", "-geometry", "900x600+0+0"], name="xlogo")
        # xlogo names its window only in WM_NAME.
        logo = wait_until(lambda: session.xserver.search(name="^xlogo$"), 20, "the xlogo window")
        logo = Window(session, logo[0])
        wait_until(lambda: stacking(session)[-1] == logo.id, 10, "the cover window on top")

        started = time.monotonic()
        second = session.start_program()
        status = session.wait_exit(second, timeout=15)
        print(f"second start ended with status {status} after {time.monotonic() - started:.2f} s")
        if status != 0:
            raise E2EError(f"the second start ended with status {status}")
        wait_until(lambda: stacking(session)[-1] == options.id, 5,
                   "the running clock's options window to come to the front")
        if first.poll() is not None:
            raise E2EError("the running clock ended")
        if len(session.find_windows(OPTIONS_TITLE)) != 1:
            raise E2EError("more than one options window")
        print("the running clock's window came to the front")


def wake(args):
    if os.geteuid() != 0:
        raise E2EError("the wake timer test needs root, which holds CAP_WAKE_ALARM")
    with Session(args.program, tz=ZONE) as session:
        for capable in (True, False):
            prefix = [] if capable else ["setpriv", "--inh-caps=-all", "--bounding-set=-wake_alarm"]
            env = {"LC_ALL": session.locale, "LANG": session.locale}
            app = session.spawn([*prefix, args.program], name="quillbell", env=env)
            open_options(session, app)
            alarm = math.ceil(time.time()) + 300
            slot = Slot(session, app, 1)
            slot.active.press()
            slot.time.set_text(clock_text(alarm))
            # The kernel's CLOCK_REALTIME timer of the clock-step watch shows
            # that fdinfo is read at all.
            wait_until(lambda: any(t["clockid"] == 0 for t in timers(app.pid)), 10,
                       "the clock-step timer in fdinfo")
            if capable:
                # Within a tick of the typing, the timer follows the new time.
                def armed_for_alarm():
                    found = [t for t in wake_timers(app.pid) if t["it_value"]]
                    expected = alarm - 60 - time.time()
                    return found and abs(found[0]["it_value"] - expected) < 2 and found[0]
                try:
                    found = wait_until(armed_for_alarm, 10, "a wake timer 60 s before the alarm")
                except E2EError:
                    raise E2EError(f"wake timers {wake_timers(app.pid)}, alarm "
                                   f"{alarm - time.time():.1f} s ahead") from None
                print(f"wake timer: clockid {found['clockid']}, {found['it_value']:.1f} s left, "
                      f"alarm {alarm - time.time():.1f} s ahead")
            else:
                time.sleep(2)
                if wake_timers(app.pid):
                    raise E2EError(f"a wake timer without the capability: {wake_timers(app.pid)}")
                print("without CAP_WAKE_ALARM: no wake timer")
            app.kill()
            app.wait()


def forgotten(args):
    with Session(args.program, tz=ZONE, notifications=True) as session:
        app = session.start_program()
        _, alarm = set_alarm_in_an_hour(session, app)
        _, forecast = session.bus.wait_notice(re.compile(f"Будильник 1 сработает .* в {alarm}, через .*"))
        hint = ("Настройки не запоминаются: после перезапуска будильник будет выключен "
                "(Установка → Запоминать настройки)")
        if forecast[4] != hint:
            raise E2EError(f"the first forecast notice's body is {forecast[4]!r}, not the hint")
        print(f"forecast notice: {forecast[3]!r} / {forecast[4]!r}")

        session.wait_window(MAIN_TITLE, pid=app.pid)
        asked = time.monotonic()
        if args.case == "forgotten-logout":
            how = "the session's SIGTERM"
            app.send_signal(signal.SIGTERM)
        else:
            how = "Файл > Выход"
            session.a11y.choose_menu(app.pid, FILE_MENU, EXIT_ITEM)
        status = session.wait_exit(app, timeout=15)
        print(f"ended with status {status} {time.monotonic() - asked:.2f} s after {how}")
        if status != 0:
            raise E2EError(f"quillbell ended with status {status} after {how}")
        _, warning = session.bus.wait_notice(f"Будильник 1 ({alarm}) не сработает: Quillbell закрыт", timeout=5)
        print(f"after the end the server holds: {warning[3]!r} / {warning[4]!r}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("case", choices=["stopped", "resume", "remember", "second-start", "wake",
                                                 "forgotten", "forgotten-logout"])
    parser.add_argument("--program", required=True)
    parser.add_argument("--clockface")
    args = parser.parse_args()
    cases = {"stopped": stopped, "resume": resume, "remember": remember, "second-start": second_start,
             "wake": wake, "forgotten": forgotten,
             "forgotten-logout": forgotten}
    cases[args.case](args)
    print(f"e2e never lost ({args.case}): passed")


if __name__ == "__main__":
    main()
