#!/usr/bin/env python3
"""Being heard, against the test's own sound server (PulseAudio, or PipeWire
with --sound-server pipewire): its null sink muted, turned down or removed,
as a person's mixer or an unplugged device would.

    test_audible.py warning --program P
        The output is muted at 10 % when slot 1 is switched on: a
        notification says "Звук выключен: будильник 1 в … не будет слышен"
        and the options window shows the same line; ten minutes before the
        ring it comes again. Its action "Включить звук" unmutes the output
        and raises it to 50 %, and the line goes.
        Turned down to 10 % again, the warning is back; with the output
        removed it says there is none; "Только текст" withdraws it.
    test_audible.py loud --program P
        Установка → "Будить громко": the muted output at 30 % is unmuted and
        raised to 70 % at the ring, and put back exactly at dismissal. The
        alarm's stream muted in the mixer while it rings is warned about,
        and the action unmutes it. The clock killed with -9 while ringing,
        the next start puts the output's level back.
    test_audible.py lost-output --program P
        The output playing the alarm is removed: the alarm goes on through
        the other one. With none left for 8 s, it sounds again within 2 s of
        one appearing, and the reminder stays meanwhile.
    test_audible.py lost-output-ended --program P
        The only output goes for 8 s while a short file rings, which ends
        meanwhile (PipeWire plays it into its stand-in output, PulseAudio ends
        its stream): the built-in tone sounds within 2 s of an output
        appearing.

    test_audible.py remembered --program P
        The output at 100 %: the ring is heard and warned of by nothing. The
        person mutes the ringing stream and turns it down in the mixer: warned
        of, and obeyed for that ring. The next ring starts unmuted at full
        volume, heard, without a warning, though the server (PulseAudio's
        module-stream-restore, wireplumber) remembers the mute by role.
"""

import argparse
import math
import os
import re
import signal
import sys
import time

sys.dont_write_bytecode = True
from harness.constants import (ALARM_ITEM, OPTIONS_TITLE, REMINDER_TITLE, SETUP_MENU, WOKE,  # noqa: E402
                               YES, ZONE)
from harness.core import E2EError, wait_until  # noqa: E402
from harness.flows import ARM_LEAD, Slot, arm, clock_text, press, wait_live  # noqa: E402
from harness.session import Session  # noqa: E402
from harness.sound import SINK, SOUND_SERVERS, SoundRecorder, pitch, write_tone  # noqa: E402

NORM = 0x10000
LOUD_ITEM = "Будить громко"
UNMUTE = ["unmute", "Включить звук"]
AHEAD_OF_TEN = 12
STREAM_MUTED = "Звук будильника выключен в микшере."
NO_OUTPUT, BACK_WITHIN = 8, 2.0
# Ends while there is no output.
SHORT_FILE = 5
# How long into a ring no warning may come.
RING_WATCH = 4
QUIET, LOUD = 0.01, 0.1


def pactl(session, *args):
    return session.run(["pactl", *args]).decode(errors="replace")


def sink_level(session, sink=SINK):
    """(muted, [each channel's raw volume]) of a sink, as the server holds it."""
    muted = "yes" in pactl(session, "get-sink-mute", sink)
    return muted, [int(v) for v in re.findall(r":\s*(\d+)\s*/", pactl(session, "get-sink-volume", sink))]


def set_level(session, volume, muted, sink=SINK):
    pactl(session, "set-sink-volume", sink, volume)
    pactl(session, "set-sink-mute", sink, "1" if muted else "0")


def module_of(session, sink):
    for line in pactl(session, "list", "short", "modules").splitlines():
        if f"sink_name={sink}" in line:
            return line.split()[0]
    raise E2EError(f"no module loads the sink {sink}")


def alarm_streams(session):
    """{index: muted} of the alarm streams playing."""
    found = {}
    for block in pactl(session, "list", "sink-inputs").split("Sink Input #")[1:]:
        if 'media.role = "alarm"' in block:
            found[int(block.split()[0])] = bool(re.search(r"^\s*Mute: yes", block, re.M))
    return found


def playing_on(session, sink):
    """Whether an alarm stream plays (is not corked) on the named sink."""
    index = next((line.split()[0] for line in pactl(session, "list", "short", "sinks").splitlines()
                  if line.split()[1:2] == [sink]), None)
    return index is not None and any(
        'media.role = "alarm"' in block and re.search(rf"^\s*Sink: {index}$", block, re.M)
        and re.search(r"^\s*Corked: no", block, re.M)
        for block in pactl(session, "list", "sink-inputs").split("Sink Input #")[1:])


def mute_alarm_stream(session):
    """Mutes the alarm's stream as a mixer would; its index, or None while
    there is none. The player may replace its first stream as it starts."""
    for stream in sorted(alarm_streams(session), reverse=True):
        try:
            pactl(session, "set-sink-input-mute", str(stream), "1")
            return stream
        except E2EError:
            pass
    return None


def stream_level(session, stream):
    """(muted, [each channel's raw volume]) of a playing stream."""
    for block in pactl(session, "list", "sink-inputs").split("Sink Input #")[1:]:
        if int(block.split()[0]) == stream:
            volumes = re.search(r"^\s*Volume:(.*)$", block, re.M).group(1)
            return (bool(re.search(r"^\s*Mute: yes", block, re.M)),
                    [int(v) for v in re.findall(r":\s*(\d+)\s*/", volumes)])
    return None


def line_shown(session, app, text):
    """Whether the options window shows `text` as a line."""
    try:
        return any(a.role() == "label" and a.name() == text and "showing" in a.states()
                   for a in session.a11y.application(app.pid).descendants())
    except session.a11y._dbus.DBusException:
        return False


def wait_level(session, expected, what, timeout=5):
    wait_until(lambda: sink_level(session) == expected, timeout,
               f"{what}: the output at {expected} (it is at {sink_level(session)})")
    print(f"{what}: muted {expected[0]}, volumes {expected[1]}")


def warning(args):
    with Session(args.program, sound=True, record=False, tz=ZONE, notifications=True,
                 sound_server=args.sound_server) as session:
        with session.screenshot_on_failure("e2e_audible_warning"):
            bus = session.bus
            set_level(session, "10%", muted=True)
            app = session.start_program()
            session.a11y.choose_menu(app.pid, SETUP_MENU, ALARM_ITEM)
            session.wait_window(OPTIONS_TITLE, pid=app.pid)
            slot = Slot(session, app, 1)
            slot.active.press()
            # Ten minutes and a few seconds ahead: the warning comes again
            # ten minutes before.
            rings = math.ceil(time.time()) + 600 + AHEAD_OF_TEN
            when = clock_text(rings)
            slot.time.set_text(when)
            summary = f"Звук выключен: будильник 1 в {when} не будет слышен"

            number, notice = bus.wait_notice(summary)
            if notice[5] != UNMUTE or not notice[4].endswith("выключен."):
                raise E2EError(f"the warning's body and actions: {notice[4]!r} {notice[5]}")
            wait_until(lambda: line_shown(session, app, summary), 5, "the line under slot 1")
            print(f"muted: {summary!r} ({notice[4]}), with its action and the line in the window")
            # The slot's forecast ("Будильник 1 сработает …") comes a second
            # after its time is set, and may come after this count.
            warned = len(bus.notices())
            number, notice = wait_until(
                lambda: next((n for n in bus.notices()[warned:] if n[1][3] == summary), None),
                rings - 600 - time.time() + 5, "the warning ten minutes ahead")
            early = rings - 600 - time.time()
            if early > 1:
                raise E2EError(f"warned again {early:.1f} s before ten minutes ahead")
            print(f"ten minutes ahead, {-early:+.2f} s from then: warned again")

            bus.invoke_action(number, "unmute")
            wait_level(session, (False, [NORM // 2, NORM // 2]), "after Включить звук")
            wait_until(lambda: not line_shown(session, app, summary), 5, "the line to go")

            warned = len(bus.notices())
            pactl(session, "set-sink-volume", SINK, "10%")
            changed = time.monotonic()
            _, notice = wait_until(lambda: bus.notices()[warned:] and bus.notices()[-1], 5, "a new warning")
            if notice[3] != summary or "10 %" not in notice[4]:
                raise E2EError(f"turned down, the warning says {notice[3]!r}: {notice[4]!r}")
            print(f"turned down to 10 %: warned {time.monotonic() - changed:.2f} s later ({notice[4]})")

            warned = len(bus.notices())
            pactl(session, "unload-module", module_of(session, SINK))
            number, notice = wait_until(lambda: bus.notices()[warned:] and bus.notices()[-1], 5,
                                        "the warning of no output")
            if notice[3] != summary or notice[4] != "Нет устройства вывода звука." or notice[5]:
                raise E2EError(f"without an output the warning is {notice[3:6]}")
            print(f"output removed: {notice[4]}")

            slot.text_only.press()
            wait_until(lambda: any(call[0][1] == number for call in bus.calls("CloseNotification")), 5,
                       f"the warning {number} to be withdrawn (closed: {bus.calls('CloseNotification')})")
            wait_until(lambda: not line_shown(session, app, summary), 5, "the line to go")
            print("text only: the warning is withdrawn")


def ring(session, app, wave=None):
    """Slot 1 rings a few seconds from now: switched on with `wave`, or
    only set to a new time."""
    if wave:
        _, second = arm(session, app, {1: wave})
    else:
        session.a11y.choose_menu(app.pid, SETUP_MENU, ALARM_ITEM)
        options = session.wait_window(OPTIONS_TITLE, pid=app.pid)
        second = math.ceil(time.time()) + ARM_LEAD
        Slot(session, app, 1).time.set_text(clock_text(second))
        press(session, app, "push button", YES)
        session.wait_window_gone(options)
    reminder = session.wait_window(REMINDER_TITLE, pid=app.pid, timeout=second - time.time() + 30)
    return reminder, time.monotonic()


def loud(args):
    with Session(args.program, sound=True, record=False, tz=ZONE, notifications=True,
                 sound_server=args.sound_server) as session:
        with session.screenshot_on_failure("e2e_audible_loud"):
            wave = os.path.join(session.dir, "tone.wav")
            write_tone(wave, seconds=30)
            set_level(session, "30%", muted=True)
            before = sink_level(session)
            app = session.start_program()
            session.a11y.choose_menu(app.pid, SETUP_MENU, LOUD_ITEM)

            reminder, shown = ring(session, app, wave)
            loud_level = (False, [int(0.7 * NORM)] * 2)
            wait_level(session, loud_level, "ringing loud")
            stream = wait_until(lambda: mute_alarm_stream(session), 5, "the alarm's stream to be muted")
            number, notice = wait_until(
                lambda: next((n for n in session.bus.notices() if n[1][4] == STREAM_MUTED), None), 5,
                f"a warning {STREAM_MUTED!r} (sent: {[n[1][3:5] for n in session.bus.notices()]})")
            if not notice[3].startswith("Звук выключен: будильник 1 в") or notice[5] != UNMUTE:
                raise E2EError(f"the alarm's stream muted: the warning is {notice[3:6]}")
            session.bus.invoke_action(number, "unmute")
            wait_until(lambda: alarm_streams(session) == {stream: False}, 5, "the alarm's stream to be unmuted")
            print("the alarm's stream muted in the mixer: warned, and unmuted by the action")
            wait_live(session, app, shown).press()
            session.wait_window_gone(reminder, timeout=5)
            wait_level(session, before, "dismissed: the person's level back")

            reminder, _ = ring(session, app)
            wait_level(session, loud_level, "ringing loud again")
            app.send_signal(signal.SIGKILL)
            session.wait_exit(app)
            if sink_level(session) != loud_level:
                raise E2EError(f"the level changed before the new start: {sink_level(session)}")
            session.start_program()
            wait_level(session, before, "killed while ringing, started again: the level back", timeout=10)


def lost_output(args, ended=False):
    with Session(args.program, sound=True, tz=ZONE, sound_server=args.sound_server) as session:
        with session.screenshot_on_failure("e2e_audible_lost-output"):
            wave = os.path.join(session.dir, "long.wav")
            write_tone(wave, seconds=SHORT_FILE if ended else 120)
            if not ended:
                pactl(session, "load-module", "module-null-sink", "sink_name=spare",
                      "sink_properties=device.description=spare")
                spare = SoundRecorder(session, "spare.monitor")
            app = session.start_program()
            reminder, _ = ring(session, app, wave)
            session.sound.wait_for_sound(timeout=10)

            if not ended:
                removed = time.monotonic()
                pactl(session, "unload-module", module_of(session, SINK))
                heard = spare.wait_for_sound(timeout=10)
                print(f"the playing output removed: heard on the other {heard - removed:.2f} s later")

            pactl(session, "unload-module", module_of(session, SINK if ended else "spare"))
            time.sleep(NO_OUTPUT)
            if not session.windows(pid=app.pid) or reminder.id not in session.windows(pid=app.pid):
                raise E2EError("the reminder went with the last output")
            added = time.monotonic()
            pactl(session, "load-module", "module-null-sink", "sink_name=fresh",
                  "sink_properties=device.description=fresh")
            # The recorder may start later than the alarm's stream does.
            back = wait_until(lambda: playing_on(session, "fresh") and time.monotonic(), 10,
                              "the alarm's stream to play on the new output")
            fresh = SoundRecorder(session, "fresh.monitor")
            heard = fresh.wait_for_sound(timeout=10)
            # Within the first beep of the tone, which is silent between its beeps.
            wait_until(lambda: fresh.levels(heard + 0.2), 5, "the sound to go on")
            heard_pitch = pitch(fresh.samples(heard + 0.02, heard + 0.1), fresh.rate)
            print(f"no output for {NO_OUTPUT} s, then a new one: the alarm plays on it {back - added:.2f} s "
                  f"later, heard {heard - added:.2f} s later at {heard_pitch:.0f} Hz "
                  f"({'the tone' if heard_pitch > 600 else 'the file'})")
            if ended and heard_pitch < 600:
                raise E2EError(f"the file ended, yet {heard_pitch:.0f} Hz is heard, not the tone")
            if back - added > BACK_WITHIN:
                raise E2EError(f"the alarm came back {back - added:.2f} s after the output, not within {BACK_WITHIN} s")
            if reminder.id not in session.windows(pid=app.pid):
                raise E2EError("the reminder is gone")


def silence_warnings(session, since=0):
    """The silence warnings sent after the first `since` notifications."""
    return [n[1][3:5] for n in session.bus.notices()[since:] if n[1][3].endswith("не будет слышен")]


def heard_unwarned(session, app, reminder, shown, what, since=0):
    """The ringing alarm is heard loud, from the full-volume stream, and
    nothing warned of silence in its first seconds (of the notifications
    after the first `since`)."""
    session.sound.wait_for_sound(timeout=10)
    time.sleep(max(0.0, shown + RING_WATCH - time.monotonic()))
    now = time.monotonic()
    loud = session.sound.rms(now - 1, now)
    streams = alarm_streams(session)
    levels = [stream_level(session, stream) for stream in streams]
    if loud < LOUD or any(level != (False, [NORM] * len(level[1])) for level in levels):
        raise E2EError(f"{what}: RMS {loud:.3f}, the alarm's streams at {levels}")
    if silence_warnings(session, since):
        raise E2EError(f"{what}: warned at a ring that is heard: {silence_warnings(session, since)}")
    print(f"{what}: heard (RMS {loud:.3f}), its stream unmuted at 100 %, no warning in {RING_WATCH} s")
    return streams


def remembered(args):
    with Session(args.program, sound=True, tz=ZONE, notifications=True,
                 sound_server=args.sound_server) as session:
        with session.screenshot_on_failure("e2e_audible_remembered"):
            wave = os.path.join(session.dir, "tone.wav")
            write_tone(wave, seconds=60)
            set_level(session, "100%", muted=False)
            app = session.start_program()
            reminder, shown = ring(session, app, wave)
            streams = heard_unwarned(session, app, reminder, shown, "the first ring")

            for stream in streams:
                pactl(session, "set-sink-input-volume", str(stream), "10%")
                pactl(session, "set-sink-input-mute", str(stream), "1")
            wait_until(lambda: silence_warnings(session), 5, "a warning of the muted stream")
            muted = time.monotonic()
            time.sleep(2)
            levels = [stream_level(session, stream) for stream in streams]
            loud = session.sound.rms(muted + 0.5, time.monotonic())
            if loud > QUIET or any(level is None or not level[0] for level in levels):
                raise E2EError(f"the person's mute undone within the ring: RMS {loud:.3f}, streams {levels}")
            print(f"muted and turned down by the person: warned ({silence_warnings(session)[-1]}), obeyed")
            press(session, app, "push button", WOKE)
            session.wait_window_gone(reminder, timeout=5)

            sent = len(session.bus.notices())
            reminder, shown = ring(session, app)
            if silence_warnings(session, sent):
                raise E2EError(f"warned ahead of the next ring: {silence_warnings(session, sent)}")
            heard_unwarned(session, app, reminder, shown, "the next ring", since=sent)


def main():
    cases = {"warning": warning, "loud": loud, "lost-output": lost_output,
             "lost-output-ended": lambda args: lost_output(args, ended=True), "remembered": remembered}
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("case", choices=sorted(cases))
    parser.add_argument("--program", required=True)
    parser.add_argument("--sound-server", choices=SOUND_SERVERS, default=SOUND_SERVERS[0])
    args = parser.parse_args()
    cases[args.case](args)
    print(f"e2e audible {args.case} on {args.sound_server}: passed")


if __name__ == "__main__":
    main()
