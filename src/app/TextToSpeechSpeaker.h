#pragma once

#include "Speaker.h"

#include <QPointer>
#include <QTextToSpeech>

class QThread;
class QTimer;

// Speaks in Russian through Qt's speech-dispatcher engine. The engine
// lives on a thread of its own: opening it starts speech-dispatcher and
// waits for it, which the GUI thread must not.
class TextToSpeechSpeaker : public Speaker
{
    Q_OBJECT

public:
    // How long the service may take to open before it is taken for absent:
    // a speech-dispatcher that never answers must not hold every ring back.
    static constexpr int openBoundMs = 10 * 1000;
    // How long the end waits for an open still under way before leaving
    // its thread to the process's exit.
    static constexpr int exitWaitMs = 2000;

    explicit TextToSpeechSpeaker(QObject *parent = nullptr);
    ~TextToSpeechSpeaker() override;

    // exitWaitMs unless set.
    void setExitWait(int milliseconds);

    bool isAvailable() const override;
    bool isOpening() const override;
    void say(const QString &text) override;
    void stop() override;

private:
    enum class Phase { Quiet, Asked, Speaking };

    // On the engine's thread, touching only what lives there: the speaker
    // may be gone by the time speech-dispatcher answers.
    static void open(QObject *voice, const QPointer<TextToSpeechSpeaker> &speaker);
    // On the GUI thread, as the engine reports.
    void opened(bool available);
    void openTimedOut();
    void engineState(QTextToSpeech::State state);

    QThread *m_thread;
    // The engine's thread's own: its context, with the engine as its child.
    QObject *m_voice;
    QTimer *m_openBound;
    bool m_available = false;
    bool m_opening = true;
    int m_exitWaitMs = exitWaitMs;
    Phase m_phase = Phase::Quiet;
};
