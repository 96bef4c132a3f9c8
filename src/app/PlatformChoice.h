#pragma once

#include <QByteArray>
#include <QProcessEnvironment>

// Which window system the clock uses. Its windows place themselves (the
// reminder, the strip at the top edge) and stay above others, which X11
// window managers allow and Wayland compositors mostly do not: on a Wayland
// session that runs Xwayland the clock goes through X11, unless the person
// chose a platform with QT_QPA_PLATFORM.
class PlatformChoice
{
public:
    // The platform to ask Qt for in this environment; empty to leave Qt's
    // own choice.
    static QByteArray platformFor(const QProcessEnvironment &environment);
    // Sets QT_QPA_PLATFORM for this process, before QApplication is made.
    static void apply();
};
