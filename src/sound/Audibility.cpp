/*
 * Turns a snapshot of the sound output and the alarm's stream into one verdict, and that verdict
 * into Russian text for the person. The verdict comes first and is then passed to the other
 * functions, with the same snapshot where names or volumes are quoted. Nothing is stored.
 */
#include "Audibility.h"

#include <cmath>

namespace {

QString percent(double volume)
{
    // Rounds to the nearest whole percent: 0.244 becomes "24 %".
    return QStringLiteral("%1 %").arg(std::lround(volume * 100));
}

QString outputName(const OutputState &state)
{
    return state.outputDescription.isEmpty() ? state.outputName : state.outputDescription;
}

}

// The first match wins, from the widest cause to the narrowest: an output muted at volume 0.1 is
// reported as muted, not as low. A volume of exactly quietBelow passes.
Audibility::Problem Audibility::judge(const OutputState &state)
{
    if (!state.known)
        return Problem::None;
    if (!state.serverReachable)
        return Problem::NoServer;
    if (!state.outputPresent)
        return Problem::NoOutput;
    if (state.outputMuted)
        return Problem::OutputMuted;
    if (state.outputVolume < quietBelow)
        return Problem::OutputLow;
    if (state.streamMuted)
        return Problem::StreamMuted;
    if (state.streamVolume < quietBelow)
        return Problem::StreamLow;
    return Problem::None;
}

QString Audibility::summary(Problem problem, int slot, const QString &time)
{
    const QString what = problem == Problem::NoServer ? QStringLiteral("Нет звукового сервера")
                                                      : QStringLiteral("Звук выключен");
    // One arg() call with several strings fills all places in a single pass, so a percent sign
    // inside a value is not taken for a place.
    return QStringLiteral("%1: будильник %2 в %3 не будет слышен").arg(what, QString::number(slot), time);
}

QString Audibility::reason(Problem problem, const OutputState &state)
{
    switch (problem) {
    case Problem::None:
        return {};
    case Problem::NoServer:
        return QStringLiteral("Звуковой сервер (PulseAudio или PipeWire) не отвечает.");
    case Problem::NoOutput:
        return QStringLiteral("Нет устройства вывода звука.");
    case Problem::OutputMuted:
        return QStringLiteral("Выход «%1» выключен.").arg(outputName(state));
    case Problem::OutputLow:
        return QStringLiteral("Громкость выхода «%1»: %2.").arg(outputName(state), percent(state.outputVolume));
    case Problem::StreamMuted:
        return QStringLiteral("Звук будильника выключен в микшере.");
    case Problem::StreamLow:
        return QStringLiteral("Громкость будильника в микшере: %1.").arg(percent(state.streamVolume));
    }
    return {};
}

bool Audibility::canBeFixed(Problem problem)
{
    // Without a server or an output there is nothing to unmute or raise.
    return problem == Problem::OutputMuted || problem == Problem::OutputLow || problem == Problem::StreamMuted
            || problem == Problem::StreamLow;
}
