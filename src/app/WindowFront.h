#pragma once

#include <QByteArray>

class QWidget;

// Brings one of the clock's windows to the front with the keyboard, on the
// window system it runs on, with what a launcher or a notification server
// handed over for that (an X11 startup id, a Wayland activation token).
namespace WindowFront {

// A Wayland compositor raises a window only for a token it issued; X11
// window managers take the pager's request, dated by a startup id's time.
void bringForward(QWidget *window, const QByteArray &token = QByteArray());

}
