#pragma once

#include <QtGlobal>

// An alarm that starts gently: from 30 dB below full volume it rises evenly
// in decibels, as loudness is heard, to full volume over 30 s. It never
// starts from silence, which would be an alarm nobody hears at first.
class VolumeRise
{
public:
    static constexpr qint64 durationMs = 30 * 1000;
    static constexpr double startDecibels = -30.0;

    // The amplitude factor, 0..1, this long after the rise began.
    static double gainAt(qint64 elapsedMs);
};
