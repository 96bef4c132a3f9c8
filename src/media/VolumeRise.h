#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <vector>

// An alarm that starts gently: from 30 dB below full volume it rises evenly
// in decibels, as loudness is heard, to full volume over 30 s. It never
// starts from silence, which would be an alarm nobody hears at first.
// Inline: the media module, which plays it, shares it with the program.
class VolumeRise
{
public:
    static constexpr qint64 durationMs = 30 * 1000;
    static constexpr double startDecibels = -30.0;
    // Between points this close a straight line in amplitude strays less
    // than 0.004 dB from the even rise in decibels.
    static constexpr qint64 pointSpacingMs = 500;

    struct Point
    {
        qint64 atMs;
        double gain;
    };

    // The amplitude factor, 0..1, this long after the rise began.
    static double gainAt(qint64 elapsedMs)
    {
        const double progress = std::clamp(double(elapsedMs) / durationMs, 0.0, 1.0);
        return std::pow(10.0, startDecibels * (1.0 - progress) / 20.0);
    }

    // The rest of the rise from fromMs into it, as points to join by
    // straight lines, timed from that moment: the first at 0, the last at
    // full volume. Empty once the rise is over.
    static std::vector<Point> pointsFrom(qint64 fromMs)
    {
        std::vector<Point> points;
        if (fromMs >= durationMs)
            return points;
        points.push_back({ 0, gainAt(fromMs) });
        for (qint64 at = (fromMs / pointSpacingMs + 1) * pointSpacingMs; at <= durationMs; at += pointSpacingMs)
            points.push_back({ at - fromMs, gainAt(at) });
        return points;
    }
};
