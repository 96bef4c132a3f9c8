#include "WindowFront.h"

#include "ActivationToken.h"
#include "X11Front.h"

#include <QGuiApplication>
#include <QWidget>

void WindowFront::bringForward(QWidget *window, const QByteArray &token)
{
    if (window->isMinimized() || window->isHidden())
        window->showNormal();
    window->raise();
    const QByteArray accepted = ActivationToken::accepted(token);
    // Window managers refuse Qt's own request once the person has used
    // another window since the clock last heard from the X server.
    if (X11Front::activate(window->windowHandle(), accepted))
        return;
    // Qt's Wayland platform takes the token from here at the next request,
    // and removes it.
    if (!accepted.isEmpty() && QGuiApplication::platformName().startsWith(u"wayland"))
        qputenv("XDG_ACTIVATION_TOKEN", accepted);
    window->activateWindow();
}
