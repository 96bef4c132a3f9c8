/*
 * Turns the time since a rise began into an amplitude factor.
 */
#include "VolumeRise.h"

#include <algorithm>
#include <cmath>

double VolumeRise::gainAt(qint64 elapsedMs)
{
    const double progress = std::clamp(double(elapsedMs) / durationMs, 0.0, 1.0);
    // At 15 s progress is 0.5: -15 dB, a factor of about 0.18.
    return std::pow(10.0, startDecibels * (1.0 - progress) / 20.0);
}
