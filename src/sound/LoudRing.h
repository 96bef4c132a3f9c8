#pragma once

#include "OutputLevel.h"

#include <QObject>
#include <QPointer>
#include <QString>

class PulseMixer;

// "Ring loud": while an alarm rings, an output that is muted or quieter
// than loudVolume is unmuted and raised to it; afterwards the person's own
// mute and volume come back exactly. What is to come back is kept in a file
// of the runtime folder while the alarm rings, so that a start after the
// program died mid-ring puts it back too.
class LoudRing : public QObject
{
    Q_OBJECT

public:
    static constexpr double loudVolume = 0.7;
    static constexpr qint64 largestSavedFile = 4096;
    // How long the end of the run waits for a raised output to be put back.
    static constexpr int exitWaitMs = 1000;

    // folder: a private runtime folder of the user's; empty, nothing
    // survives a crash.
    LoudRing(PulseMixer *mixer, const QString &folder, QObject *parent = nullptr);

    // An alarm began to ring. Whether the output is loud now, or is being
    // made so; false when there is no output to raise, or its level cannot
    // be saved to be put back.
    bool begin();
    // Its ringing ended: dismissed, snoozed, or rung long enough.
    void end();
    bool isRaised() const;
    // How long the end of the run waits from now on: exitWaitMs unless set.
    void setExitWait(int milliseconds) { m_exitWaitMs = milliseconds; }

    static QString savedPath(const QString &folder);
    static QByteArray toJson(const OutputLevel &level);
    // Invalid for anything but what toJson() wrote.
    static OutputLevel fromJson(const QByteArray &json);

private:
    void restoreLeftover();
    void endAtExit();
    void forget();

    QPointer<PulseMixer> m_mixer;
    QString m_path;
    OutputLevel m_saved;
    // A level from a run that died while ringing waits to be put back.
    bool m_leftover = false;
    int m_exitWaitMs = exitWaitMs;
};
