/*
 * Keeps the player's settings and leaves the playing to an engine that the media backend makes at
 * the first Open(). The output, stream, rise and timeout setters store their value and also pass
 * it to an engine that exists; one made later gets the stored values, so they may be called before
 * or after Open(). The engine's reports come back through the listener methods and leave as
 * signals.
 */
#include "TMediaPlayer.h"

#include "EMCIDeviceError.h"
#include "MediaBackend.h"

#include <QPointer>

namespace {

const QString notOpen = QStringLiteral("No MCI device open");

}

TMediaPlayer::TMediaPlayer(QObject *parent)
    : QObject(parent)
{
}

TMediaPlayer::~TMediaPlayer() = default;

QString TMediaPlayer::FileName() const
{
    return m_fileName;
}

void TMediaPlayer::setFileName(const QString &fileName)
{
    m_fileName = fileName;
}

// Only Open() comes through here, so the other calls never load the backend.
PlayerEngine &TMediaPlayer::engine()
{
    if (!m_engine) {
        MediaBackend *backend = MediaBackend::instance();
        if (!backend)
            throw EMCIDeviceError(MediaBackend::loadError());
        m_engine = backend->createPlayer(this);
        m_engine->setAudioSinkFactory(m_audioSinkFactory);
        m_engine->setVideoSinkFactory(m_videoSinkFactory);
        m_engine->setAlarmStream(m_alarmStream);
        m_engine->setRise(m_rise);
        // Zero means nobody set a timeout, and the engine keeps its own.
        if (m_openTimeoutMs > 0)
            m_engine->setOpenTimeout(m_openTimeoutMs);
    }
    return *m_engine;
}

void TMediaPlayer::Open()
{
    // The engine is reused, so an earlier file is closed first. A name given to setFileName()
    // takes effect only here.
    Close();
    engine().open(m_fileName);
}

void TMediaPlayer::Play()
{
    if (!m_engine)
        throw EMCIDeviceError(notOpen);
    m_engine->play();
}

void TMediaPlayer::Stop()
{
    if (!m_engine)
        throw EMCIDeviceError(notOpen);
    m_engine->stop();
}

void TMediaPlayer::Close()
{
    if (m_engine)
        m_engine->close();
}

bool TMediaPlayer::isOpen() const
{
    return m_engine && m_engine->isOpen();
}

bool TMediaPlayer::isPlaying() const
{
    return m_engine && m_engine->isPlaying();
}

void TMediaPlayer::setAudioSinkFactory(SinkFactory factory)
{
    m_audioSinkFactory = std::move(factory);
    if (m_engine)
        m_engine->setAudioSinkFactory(m_audioSinkFactory);
}

void TMediaPlayer::setAlarmStream(bool alarm)
{
    m_alarmStream = alarm;
    if (m_engine)
        m_engine->setAlarmStream(alarm);
}

void TMediaPlayer::setRise(bool on)
{
    m_rise = on;
    if (m_engine)
        m_engine->setRise(on);
}

void TMediaPlayer::setVideoSinkFactory(SinkFactory factory)
{
    m_videoSinkFactory = std::move(factory);
    if (m_engine)
        m_engine->setVideoSinkFactory(m_videoSinkFactory);
}

void TMediaPlayer::setOpenTimeout(int milliseconds)
{
    m_openTimeoutMs = milliseconds;
    if (m_engine)
        m_engine->setOpenTimeout(milliseconds);
}

void TMediaPlayer::engineOpened(bool withoutSound)
{
    // A slot may close or delete the player.
    const QPointer<TMediaPlayer> alive(this);
    // A file without audio still counts as opened: soundFailed() goes out first, then opened().
    if (withoutSound)
        emit soundFailed();
    if (alive)
        emit opened();
}

void TMediaPlayer::engineFinished(bool gaveSound)
{
    // A slot may close or delete the player.
    const QPointer<TMediaPlayer> alive(this);
    if (!gaveSound)
        emit soundFailed();
    if (alive)
        emit finished();
}

void TMediaPlayer::engineFailed(const QString &text)
{
    emit failed(text);
}

void TMediaPlayer::engineLostSound()
{
    emit soundFailed();
}
