#include "TextToSpeechSpeaker.h"

#include <QLocale>
#include <QTextToSpeech>

TextToSpeechSpeaker::TextToSpeechSpeaker(QObject *parent)
    : Speaker(parent)
{
    if (!QTextToSpeech::availableEngines().contains(QStringLiteral("speechd")))
        return;
    m_speech = new QTextToSpeech(QStringLiteral("speechd"), this);
    m_speech->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    connect(m_speech, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
        if (state == QTextToSpeech::Error)
            emit availabilityChanged();
        if (m_speaking && (state == QTextToSpeech::Ready || state == QTextToSpeech::Error)) {
            m_speaking = false;
            emit finished();
        }
    });
}

bool TextToSpeechSpeaker::isAvailable() const
{
    return m_speech && m_speech->state() != QTextToSpeech::Error;
}

void TextToSpeechSpeaker::say(const QString &text)
{
    if (!isAvailable()) {
        emit finished();
        return;
    }
    m_speaking = true;
    m_speech->say(text);
}

void TextToSpeechSpeaker::stop()
{
    m_speaking = false;
    if (m_speech)
        m_speech->stop();
}
