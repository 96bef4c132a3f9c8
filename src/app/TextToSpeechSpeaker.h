#pragma once

#include "Speaker.h"

#include <QTextToSpeech>

class QThread;

// Speaks in Russian through Qt's speech-dispatcher engine. The engine
// lives on a thread of its own: opening it starts speech-dispatcher and
// waits for it, which the GUI thread must not.
class TextToSpeechSpeaker : public Speaker
{
    Q_OBJECT

public:
    explicit TextToSpeechSpeaker(QObject *parent = nullptr);
    ~TextToSpeechSpeaker() override;

    bool isAvailable() const override;
    bool isOpening() const override;
    void say(const QString &text) override;
    void stop() override;

private:
    enum class Phase { Quiet, Asked, Speaking };

    // On the engine's thread.
    void open();
    // On the GUI thread, as the engine reports.
    void opened(bool available);
    void engineState(QTextToSpeech::State state);

    QThread *m_thread;
    // The engine's thread's own: its context and the engine on it.
    QObject *m_voice;
    QTextToSpeech *m_speech = nullptr;
    bool m_available = false;
    bool m_opening = true;
    Phase m_phase = Phase::Quiet;
};
