#include "ActivationToken.h"

#include <algorithm>
#include <limits>

QByteArray ActivationToken::fromEnvironment(const QProcessEnvironment &environment)
{
    for (const char *name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        // As UTF-8: Latin-1 would turn what it cannot hold into '?', which
        // passes for an ASCII token.
        const QByteArray token = accepted(environment.value(QString::fromLatin1(name)).toUtf8());
        if (!token.isEmpty())
            return token;
    }
    return {};
}

QByteArray ActivationToken::accepted(const QByteArray &token)
{
    // Quotes and backslashes would need escaping in an X11 startup message,
    // and a space would end the socket request's argument.
    const bool fits = !token.isEmpty() && token.size() <= maxLength
            && std::all_of(token.begin(), token.end(),
                           [](char c) { return c > ' ' && c < 0x7f && c != '"' && c != '\\'; });
    return fits ? token : QByteArray();
}

quint32 ActivationToken::startupTime(const QByteArray &startupId)
{
    // The last marker counts, as the id's earlier text may contain the same letters:
    // "a_TIME_b_TIME42" gives 42.
    const QByteArray marker = QByteArrayLiteral("_TIME");
    const qsizetype at = startupId.lastIndexOf(marker);
    if (at < 0)
        return 0;
    const QByteArray digits = startupId.mid(at + marker.size());
    // Checked first because toULongLong() would also take a sign or surrounding spaces.
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    bool ok = false;
    const qulonglong time = digits.toULongLong(&ok);
    return ok && time <= std::numeric_limits<quint32>::max() ? quint32(time) : 0;
}
