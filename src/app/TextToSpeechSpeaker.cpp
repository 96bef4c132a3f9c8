#include "TextToSpeechSpeaker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocale>
#include <QThread>
#include <QTimer>

namespace {

QTextToSpeech *engineOf(QObject *voice)
{
    return voice->findChild<QTextToSpeech *>(QString(), Qt::FindDirectChildrenOnly);
}

}

TextToSpeechSpeaker::TextToSpeechSpeaker(QObject *parent)
    : Speaker(parent)
    , m_thread(new QThread(this))
    , m_voice(new QObject)
    , m_openBound(new QTimer(this))
{
    m_openBound->setObjectName(QStringLiteral("openBound"));
    m_openBound->setSingleShot(true);
    m_openBound->setInterval(openBoundMs);
    connect(m_openBound, &QTimer::timeout, this, &TextToSpeechSpeaker::openTimedOut);
    m_openBound->start();
    m_voice->moveToThread(m_thread);
    m_thread->start();
    QMetaObject::invokeMethod(m_voice, [voice = m_voice, speaker = QPointer<TextToSpeechSpeaker>(this)] {
        open(voice, speaker);
    });
}

TextToSpeechSpeaker::~TextToSpeechSpeaker()
{
    m_thread->quit();
    // A speech-dispatcher that never answered holds the thread in its open:
    // the program's end does not wait for it, and the thread and the
    // engine's context are left to the process's exit rather than destroyed
    // while they are in use.
    if (!m_thread->wait(QDeadlineTimer(m_exitWaitMs))) {
        m_thread->setParent(nullptr);
        return;
    }
    delete m_voice;
}

void TextToSpeechSpeaker::setExitWait(int milliseconds)
{
    m_exitWaitMs = milliseconds;
}

// What the engine tells is handed to the GUI thread through the application
// object, which outlives the speaker; the speaker is asked for there, where
// it is destroyed.
void TextToSpeechSpeaker::open(QObject *voice, const QPointer<TextToSpeechSpeaker> &speaker)
{
    bool available = QTextToSpeech::availableEngines().contains(QStringLiteral("speechd"));
    if (available) {
        auto *speech = new QTextToSpeech(QStringLiteral("speechd"), voice);
        speech->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        connect(speech, &QTextToSpeech::stateChanged, voice, [speaker](QTextToSpeech::State state) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [speaker, state] {
                if (speaker)
                    speaker->engineState(state);
            });
        });
        available = speech->state() != QTextToSpeech::Error;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), [speaker, available] {
        if (speaker)
            speaker->opened(available);
    });
}

void TextToSpeechSpeaker::opened(bool available)
{
    m_openBound->stop();
    m_available = available;
    m_opening = false;
    emit availabilityChanged();
}

// Taken for absent until it answers after all.
void TextToSpeechSpeaker::openTimedOut()
{
    if (!m_opening)
        return;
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
    QMetaObject::invokeMethod(m_voice, [voice = m_voice, text] { engineOf(voice)->say(text); });
}

void TextToSpeechSpeaker::stop()
{
    m_phase = Phase::Quiet;
    if (m_available)
        QMetaObject::invokeMethod(m_voice, [voice = m_voice] { engineOf(voice)->stop(); });
}
