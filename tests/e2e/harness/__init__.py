"""The end-to-end tests' harness: runs the real Quillbell on a private X
server or a desktop's Wayland session, optionally with a window manager and
a sound server whose output is recorded, and drives it the way a person
would: finds windows by title and controls through the accessibility bus,
presses and types, clicks where the pointer matters, looks at the screen and
listens. Everything started here is stopped when the session ends, whatever
happened; the children also die with this process if it is killed.

    from harness.session import Session

    with Session(program, sound=True) as s:
        app = s.start_program()
        s.a11y.choose_menu(app.pid, "Установка", "Будильник")
        options = s.wait_window("Опции будильника", pid=app.pid)
        slot = s.a11y.find(app.pid, "panel", " Будильник 1 ")
        slot.find("check box", "Активизирован").press()
        ...
        s.a11y.find(app.pid, "push button", "Да...").press()
        rang_at = s.sound.wait_for_sound(timeout=90)
        s.sound.wait_for_silence()

Controls are found by role and name and pressed through their actions, the
same way on X11 and on Wayland; screenshots are Pillow images. Session(
program, window_manager="mutter") runs another window manager (see
session.WINDOW_MANAGERS).

    core            E2EError, wait_until, wall and monotonic times
    session         Session (Xvfb and a window manager), SessionBus, WaylandDesktopSession
    sway, gnome, kwin   the Wayland desktops' sessions
    accessibility   the accessibility bus: applications and their controls
    input           the tests' own pointer and keyboard on a headless Wayland output
    sound           the null sink's recorder, the test tone
    pictures        screenshots and drawings: ink, yellow, green digits
    xwindows        X11 windows, their properties, stacking and maps
    system_bus      a private system bus, a login manager stand-in, a movable wall clock
    desktop_bus     a stand-in notification server on the session bus
    speech          a speech-dispatcher with espeak-ng on the session's sound server
    media           wave, MIDI and video files made on the spot
    constants       the clock's texts and the cases' shared figures
    flows           a person's steps: set alarms, wait for the reminder and the sound, dismiss
    desktops        the cases run per desktop, and run_cases
"""
