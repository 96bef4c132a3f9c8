#pragma once

#include <QString>

// What the sound server says about the output an alarm would play through,
// and about the alarm's own stream as the mixer plays or remembers it.
// Volumes are fractions of the server's normal (100 %) volume.
struct OutputState
{
    // Nothing heard from the server yet: no judgement can be made.
    bool known = false;
    bool serverReachable = false;
    bool outputPresent = false;
    QString outputName;
    QString outputDescription;
    bool outputMuted = false;
    double outputVolume = 0.0;
    bool streamMuted = false;
    double streamVolume = 1.0;
};
