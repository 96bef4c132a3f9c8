/*
 * Builds the long time pattern from three of the settings; the defaults give "h:mm:ss AMPM", with
 * ':' whatever timeSeparator holds.
 */
#include "FormatSettings.h"

QString FormatSettings::longTimePattern() const
{
    const QString hour = leadingZero != u"0" ? QStringLiteral("hh") : QStringLiteral("h");
    QString prefix;
    QString suffix;
    if (hourClock == u"0") {
        if (markPosition != u"0")
            prefix = QStringLiteral("AMPM ");
        else
            suffix = QStringLiteral(" AMPM");
    }
    return prefix + hour + QStringLiteral(":mm:ss") + suffix;
}
