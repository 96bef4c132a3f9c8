#pragma once

#include <QByteArray>
#include <QProcessEnvironment>

// What a launcher hands a program so that the desktop lets its window come
// forward: an X11 startup id (DESKTOP_STARTUP_ID) or a Wayland activation
// token (XDG_ACTIVATION_TOKEN). A later start passes it on to the running
// clock, which must not trust what arrives on its socket.
class ActivationToken
{
public:
    static constexpr qsizetype maxLength = 200;

    // The token this process was started with, the Wayland one first; empty
    // when there is none or it is not acceptable.
    static QByteArray fromEnvironment(const QProcessEnvironment &environment);
    // The token itself when it is 1 to maxLength printable ASCII characters
    // without spaces, quotes or backslashes; otherwise empty.
    static QByteArray accepted(const QByteArray &token);
    // The X server time of a startup id's "_TIME<n>" ending; 0 when it has
    // none that fits 32 bits.
    static quint32 startupTime(const QByteArray &startupId);
};
