#pragma once

#include "Speaker.h"

class QTextToSpeech;

// Speaks in Russian through Qt's speech-dispatcher engine.
class TextToSpeechSpeaker : public Speaker
{
    Q_OBJECT

public:
    explicit TextToSpeechSpeaker(QObject *parent = nullptr);

    bool isAvailable() const override;
    void say(const QString &text) override;
    void stop() override;

private:
    QTextToSpeech *m_speech = nullptr;
    bool m_speaking = false;
};
