"""What a person does with the clock, step by step, and what each step must
show: set alarms in the options window, wait for the reminder and the
sound, dismiss them."""

import json
import math
import os
import subprocess
import time

from .constants import (ACTIVE, ALARM_ITEM, GUARD, LOUD, MAIN_TITLE, OPTIONS_TITLE, QUIET, REMINDER_RECT,
                        REMINDER_TITLE, SETUP_MENU, TEXT_ONLY, WOKE, YES, ZONE_OFFSET)
from .core import E2EError, monotonic_of, wait_until
from .pictures import overlap, yellow_share
from .sound import write_tone
from .system_bus import FakeClock, SystemBus
from .xwindows import WindowMaps, stacking

# set_alarm sets its alarm this far ahead; typing it must leave at least MIN_LEAD.
LEAD, MIN_LEAD = 7, 2
# The same for set_slots and arm, which fill several slots.
ARM_LEAD, ARM_MIN_LEAD = 12, 3


def clock_text(second):
    t = time.gmtime(second + ZONE_OFFSET)
    return f"{t.tm_hour:02d}:{t.tm_min:02d}:{t.tm_sec:02d}"


def iso(second):
    """The second as --next names it, in ZONE."""
    t = time.gmtime(second + ZONE_OFFSET)
    return f"{t.tm_year:04d}-{t.tm_mon:02d}-{t.tm_mday:02d}T{t.tm_hour:02d}:{t.tm_min:02d}:{t.tm_sec:02d}+05:45"


def command(session, *args, env=None, timeout=10):
    """Runs `quillbell ARGS` in the session beside the running clock;
    returns its status, stdout and stderr."""
    started = time.monotonic()
    done = subprocess.run([session.program, *args], env=session.env(env), capture_output=True,
                          timeout=timeout, stdin=subprocess.DEVNULL)
    took = time.monotonic() - started
    print(f"quillbell {' '.join(args)}: status {done.returncode} after {took:.2f} s")
    return done.returncode, done.stdout.decode(), done.stderr.decode()


class Slot:
    """One alarm's controls in the options window, found through the
    accessibility bus: its group box " Будильник N ", in it the two boxes
    by their texts and the two unnamed fields, the time's first."""

    def __init__(self, session, app, number):
        self.group = session.a11y.find(app.pid, "panel", f" Будильник {number} ")
        self.active = self.group.find("check box", ACTIVE)
        self.text_only = self.group.find("check box", TEXT_ONLY)
        fields = [c for c in self.group.children() if c.role() == "text"]
        if len(fields) != 2:
            raise E2EError(f"alarm {number}'s group holds {len(fields)} fields, not its time and file")
        self.time, self.file = fields


def press(session, app, role, name):
    session.a11y.find(app.pid, role, name).press()


def open_options(session, app):
    main = session.wait_window(MAIN_TITLE, pid=app.pid)
    session.a11y.choose_menu(app.pid, SETUP_MENU, ALARM_ITEM)
    options = session.wait_window(OPTIONS_TITLE, pid=app.pid)
    session.wait_window_gone(main)
    return options


def set_alarm_in_an_hour(session, app):
    """Slot 1 on, with a tone, an hour from now, set in the options window;
    the main window once it is back, and the alarm's time."""
    options = open_options(session, app)
    wave_path = os.path.join(session.dir, "tone.wav")
    write_tone(wave_path)
    alarm = clock_text(time.time() + 3600)
    slot = Slot(session, app, 1)
    slot.active.press()
    slot.file.set_text(wave_path)
    slot.time.set_text(alarm)
    press(session, app, "push button", YES)
    session.wait_window_gone(options)
    return session.wait_window(MAIN_TITLE, pid=app.pid), alarm


def set_alarm(session, app, wave_path, text_only):
    """Ticks slot 1, gives it the file and a time LEAD s ahead; returns the
    alarm's second (wall clock)."""
    slot = Slot(session, app, 1)
    slot.active.press()
    if text_only:
        slot.text_only.press()
    slot.file.set_text(wave_path)
    return set_time_ahead([slot], LEAD, MIN_LEAD)


def set_slots(session, app, files):
    """Ticks each slot in `files` ({slot: file}), gives it its file and one
    time ARM_LEAD s ahead; returns the alarm's second (wall clock)."""
    slots = {number: Slot(session, app, number) for number in files}
    for number, path in files.items():
        slots[number].active.press()
        slots[number].file.set_text(path)
    return set_time_ahead(slots.values(), ARM_LEAD, ARM_MIN_LEAD)


def set_time_ahead(slots, lead, min_lead):
    """Types one time `lead` s ahead into each slot, later ones again while
    the typing left less than `min_lead` s; returns the alarm's second."""
    for extra in (0, 5, 15):
        second = math.ceil(time.time()) + lead + extra
        for slot in slots:
            slot.time.set_text(clock_text(second))
        if second - time.time() >= min_lead:
            print(f"alarm set for {clock_text(second)}, {second - time.time():.1f} s ahead")
            return second
    raise E2EError("setting the alarm time took too long, three times")


def arm(session, app, files):
    """Sets the slots of `files` (as set_slots) through the options window;
    returns the main window, back, and the alarm's second."""
    session.wait_window(MAIN_TITLE, pid=app.pid)
    session.a11y.choose_menu(app.pid, SETUP_MENU, ALARM_ITEM)
    options = session.wait_window(OPTIONS_TITLE, pid=app.pid)
    second = set_slots(session, app, files)
    press(session, app, "push button", YES)
    session.wait_window_gone(options)
    return session.wait_window(MAIN_TITLE, pid=app.pid), second


def preset_alarms(session, seconds):
    """Remembered settings with slot 1 and 2 on, text only, at `seconds`."""
    folder = os.path.join(session.env()["XDG_CONFIG_HOME"], "quillbell")
    os.makedirs(folder, exist_ok=True)
    slots = [{"active": True, "time": clock_text(second), "textOnly": True, "file": ""} for second in seconds]
    with open(os.path.join(folder, "quillbell.json"), "w") as f:
        json.dump({"slots": slots}, f)


def wait_reminder(session, app, maps, second):
    """The reminder once it is mapped, and the monotonic time it was."""
    reminder = session.wait_window(REMINDER_TITLE, pid=app.pid, timeout=second - time.time() + 30)
    shown = wait_until(lambda: maps.mapped(reminder, after=monotonic_of(second) - 1), 10,
                       "the reminder's map to be reported")[0]
    print(f"reminder shown {(shown - monotonic_of(second)) * 1000:.0f} ms after the alarm's second")
    return reminder, shown


def wait_sound(session, second):
    onset = wait_until(lambda: session.sound.first_sound(QUIET, start=monotonic_of(second) - 1), 30,
                       "the alarm's sound")
    wait_until(lambda: session.sound.levels(onset + 0.7), 30, "the alarm's sound to go on")
    loud = session.sound.rms(onset + 0.2, onset + 0.7)
    if loud < LOUD:
        raise E2EError(f"the alarm plays too softly: RMS {loud:.3f}")
    print(f"alarm heard: RMS {loud:.3f}")
    return onset


def check_on_top(session, reminder, other, when):
    """The reminder is the top window and shows yellow on the screen where
    `other` lies under it."""
    if overlap(other.geometry(), REMINDER_RECT) < 100 * 100:
        raise E2EError(f"{other!r} at {other.geometry()} hardly lies under the reminder; "
                       f"cannot tell what is on top ({when})")
    order = stacking(session)
    if not order or order[-1] != reminder.id:
        raise E2EError(f"the reminder 0x{reminder.id:x} is not the top window {when}: "
                       f"stacking bottom to top {[hex(w) for w in order]}")
    share = yellow_share(session.screenshot(), REMINDER_RECT)
    x, y, w, h = REMINDER_RECT
    # Only the button, a twentieth of it, is not yellow.
    if share < 0.9:
        raise E2EError(f"only {share:.0%} of the reminder's {w * h} pixels are yellow on the "
                       f"screen {when}")
    print(f"reminder on top {when}: {share:.0%} of its place yellow")


def wait_live(session, app, shown, name=WOKE):
    """The reminder's button `name` once it comes live: it is disabled in
    the reminder's first second, and must be live by GUARD + 0.2 s after
    `shown`, when the reminder was seen."""
    button = session.a11y.find(app.pid, "push button", name)
    wait_until(lambda: "enabled" in button.states(), max(0.0, shown + GUARD + 0.2 - time.monotonic()),
               f"{name} to come live after the reminder's first second")
    return button


def wake_by_click(session, app, reminder, shown):
    """Clicks "Я проснулся!" once its first second is over; the reminder must
    go and the sound stop."""
    button = wait_live(session, app, shown)
    pressed = time.monotonic()
    session.click_at(*button.centre())
    expect_silenced(session, reminder, pressed, "one click on Я проснулся!")


def wake_by_key(session, app, reminder, shown, key="space"):
    """Presses a key once the first second is over, with no Tab first: the
    button has the keyboard by then."""
    wait_live(session, app, shown)
    pressed = time.monotonic()
    session.key(key)
    expect_silenced(session, reminder, pressed, f"{key} after the first second")


def expect_silenced(session, reminder, since, how):
    try:
        session.wait_window_gone(reminder, timeout=5)
        quiet = session.sound.wait_for_silence(QUIET, timeout=5)
    except E2EError as error:
        raise E2EError(f"{how} did not dismiss the alarm: {error}") from None
    wait_until(lambda: session.sound.levels(quiet + 1.5), 30, "the recording")
    after = max(r for _, r in session.sound.levels(quiet, quiet + 1.5))
    if after > QUIET:
        raise E2EError(f"sound again after {how}: RMS {after:.3f}")
    print(f"{how}: reminder gone, silent {(quiet - since) * 1000:.0f} ms later")


def sleep_across_alarm(session):
    """Starts the clock beside a stand-in login manager on a wall clock the
    test shifts, sets a text-only alarm a few seconds ahead and sleeps
    across it: sleep is announced, the wall clock moves two hours on and the
    resume is announced away from the tick. Returns the program, the
    reminder, the alarm's second, and how long after the resume the reminder
    was mapped and the next tick was due (s)."""
    maps = WindowMaps(session)
    bus = SystemBus(session)
    logind = bus.start_logind()
    clock = FakeClock(session)
    app = session.start_program(env={**bus.env(), **clock.env()})
    options = open_options(session, app)
    second = set_alarm(session, app, "None.", True)
    press(session, app, "push button", YES)
    session.wait_window_gone(options)

    logind.prepare_for_sleep(True)
    # Away from the tick, which comes just after each second begins.
    wait_until(lambda: 0.25 < math.modf(time.time())[0] < 0.45, 2, "a quiet moment", interval=0.005)
    if time.time() > second - 0.1:
        raise E2EError("the alarm second came before the sleep could begin")
    clock.set_offset(2 * 3600)
    woken, woken_wall = time.monotonic(), time.time()
    # The offset is whole seconds: the ticks keep their place in the second.
    until_tick = math.ceil(woken_wall) - woken_wall
    logind.prepare_for_sleep(False)

    reminder = session.wait_window(REMINDER_TITLE, pid=app.pid, timeout=10)
    shown = wait_until(lambda: maps.mapped(reminder, after=woken), 10, "the reminder's map")[0]
    return app, reminder, second, shown - woken, until_tick
