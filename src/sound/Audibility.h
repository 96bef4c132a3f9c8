#pragma once

#include "OutputState.h"

#include <QString>

// Whether an alarm played now would be heard, and if not, why.
class Audibility
{
public:
    enum class Problem { None, NoServer, NoOutput, OutputMuted, OutputLow, StreamMuted, StreamLow };

    // Below this a sleeper is unlikely to hear anything.
    static constexpr double quietBelow = 0.25;

    static Problem judge(const OutputState &state);
    // The notification's title for slot (1 or 2) ringing at time.
    static QString summary(Problem problem, int slot, const QString &time);
    // Why, in a line: what the person can fix.
    static QString reason(Problem problem, const OutputState &state);
    // Whether unmuting and raising the output or the stream can help.
    static bool canBeFixed(Problem problem);
};
