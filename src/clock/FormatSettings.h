#pragma once

#include <QString>

// The locale's time and date format settings, with the defaults used for
// any item the locale does not give.
struct FormatSettings
{
    QString timeSeparator = QStringLiteral(":");
    QString timeAMString = QStringLiteral("am");
    QString timePMString = QStringLiteral("pm");
    QString leadingZero = QStringLiteral("0");     // "0": no leading zero on hours
    QString hourClock = QStringLiteral("0");       // "0": 12-hour clock
    QString markPosition = QStringLiteral("0");    // "0": designator after the time
    QString dateSeparator = QStringLiteral("/");
    QString shortDatePattern = QStringLiteral("m/d/yy");

    QString longTimePattern() const;

    bool operator==(const FormatSettings &) const = default;
};
