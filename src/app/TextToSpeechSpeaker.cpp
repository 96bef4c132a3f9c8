#include "TextToSpeechSpeaker.h"

#include <QDeadlineTimer>
#include <QLocale>
#include <QThread>

TextToSpeechSpeaker::TextToSpeechSpeaker(QObject *parent)
    : Speaker(parent)
    , m_thread(new QThread(this))
    , m_voice(new QObject)
{
    m_voice->moveToThread(m_thread);
    m_thread->start();
    QMetaObject::invokeMethod(m_voice, [this] { open(); });
}

TextToSpeechSpeaker::~TextToSpeechSpeaker()
{
    m_thread->quit();
    // A speech-dispatcher that never answered holds the thread in its open:
    // the program's end does not wait for it, and the thread is left to the
    // process's exit rather than destroyed while it runs.
    if (!m_thread->wait(QDeadlineTimer(2000))) {
        m_thread->setParent(nullptr);
        return;
    }
    delete m_voice;
}

void TextToSpeechSpeaker::open()
{
    bool available = QTextToSpeech::availableEngines().contains(QStringLiteral("speechd"));
    if (available) {
        m_speech = new QTextToSpeech(QStringLiteral("speechd"), m_voice);
        m_speech->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        connect(m_speech, &QTextToSpeech::stateChanged, m_voice, [this](QTextToSpeech::State state) {
            QMetaObject::invokeMethod(this, [this, state] { engineState(state); });
        });
        available = m_speech->state() != QTextToSpeech::Error;
    }
    QMetaObject::invokeMethod(this, [this, available] { opened(available); });
}

void TextToSpeechSpeaker::opened(bool available)
{
    m_available = available;
    m_opening = false;
    emit availabilityChanged();
}

// A stop's own return to Ready comes before the next speech has begun, and
// ends nothing.
void TextToSpeechSpeaker::engineState(QTextToSpeech::State state)
{
    if (state == QTextToSpeech::Error && m_available) {
        m_available = false;
        emit availabilityChanged();
    }
    if (state == QTextToSpeech::Speaking && m_phase == Phase::Asked)
        m_phase = Phase::Speaking;
    const bool over = state == QTextToSpeech::Error
            || (state == QTextToSpeech::Ready && m_phase == Phase::Speaking);
    if (over && m_phase != Phase::Quiet) {
        m_phase = Phase::Quiet;
        emit finished();
    }
}

bool TextToSpeechSpeaker::isAvailable() const
{
    return m_available;
}

bool TextToSpeechSpeaker::isOpening() const
{
    return m_opening;
}

void TextToSpeechSpeaker::say(const QString &text)
{
    if (!m_available) {
        emit finished();
        return;
    }
    m_phase = Phase::Asked;
    QMetaObject::invokeMethod(m_voice, [this, text] { m_speech->say(text); });
}

void TextToSpeechSpeaker::stop()
{
    m_phase = Phase::Quiet;
    if (m_available)
        QMetaObject::invokeMethod(m_voice, [this] { m_speech->stop(); });
}
