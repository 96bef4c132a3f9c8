#pragma once

#include <QString>

// What one alarm slot is set to, as the options window's controls hold it.
struct AlarmSlotSettings
{
    bool enabled = false;
    QString timeText;
    bool textOnly = false;
    QString fileName;

    bool operator==(const AlarmSlotSettings &) const = default;
};
