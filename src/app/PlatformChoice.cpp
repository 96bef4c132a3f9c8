/*
 * Picks xcb when the environment shows both a Wayland session and an X display, and otherwise
 * leaves the choice to Qt.
 */
#include "PlatformChoice.h"

QByteArray PlatformChoice::platformFor(const QProcessEnvironment &environment)
{
    // Presence alone counts, so even an empty QT_QPA_PLATFORM is left as it is.
    if (environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        return {};
    const bool wayland = !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()
            || environment.value(QStringLiteral("XDG_SESSION_TYPE")) == u"wayland";
    const bool xwayland = !environment.value(QStringLiteral("DISPLAY")).isEmpty();
    return wayland && xwayland ? QByteArrayLiteral("xcb") : QByteArray();
}

void PlatformChoice::apply()
{
    const QByteArray platform = platformFor(QProcessEnvironment::systemEnvironment());
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
}
