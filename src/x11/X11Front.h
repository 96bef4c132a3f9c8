#pragma once

#include <QByteArray>

class QString;
class QWindow;

// Asks an X11 window manager to bring a mapped window to the front and keep
// it above the others, as a pager does for the user. Window managers refuse
// an application's own request to take the focus when it comes later than
// the user's last input elsewhere (a fullscreen video, a terminal), which is
// exactly when an alarm must be seen.
namespace X11Front {

// Does nothing and returns false off X11.
bool request(QWindow *window);

// Only the pager's request to bring the window to the front and give it the
// keyboard, for a window that must not stay above the others afterwards.
// With a launcher's startup id the request carries the launch's time, and
// the launcher hears that its start is complete. Does nothing and returns
// false off X11.
bool activate(QWindow *window, const QByteArray &startupId = QByteArray());

// The name the window manager gives itself on its check window; empty off
// X11 or when no manager runs.
QString managerName();

// Whether windows must bypass the manager named so (override-redirect) to be
// seen over a fullscreen window and to stand where they ask. The X11 manager
// of a wlroots compositor (sway) keeps no X11 window above a fullscreen one,
// turns requests for the focus into an urgency mark, and tiles or centres
// what it manages; what bypasses it is drawn above everything, where it asks.
bool mustBypass(const QString &managerName);

}
