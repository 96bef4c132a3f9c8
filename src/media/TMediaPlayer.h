#pragma once

#include "PlayerEngine.h"

#include <QObject>
#include <QString>

#include <memory>

// A hidden alarm player: opens the file named by FileName, plays it once in
// the background, stops and closes. Open() returns at once: what is known at
// once (a pipe, a device, a name that is no file name) raises
// EMCIDeviceError, what shows while the file is read is reported by
// failed(). Nothing waits for the file on the caller's thread.
class TMediaPlayer : public QObject, private PlayerEngine::Listener
{
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE setFileName)

public:
    explicit TMediaPlayer(QObject *parent = nullptr);
    ~TMediaPlayer() override;

    QString FileName() const;
    void setFileName(const QString &fileName);

    void Open();
    void Play();
    void Stop();
    void Close();

    bool isOpen() const;
    bool isPlaying() const;

    // Replaces the audio or video output of pipelines opened from now on;
    // the default lets GStreamer choose. Used by tests to capture output.
    using SinkFactory = PlayerEngine::SinkFactory;
    void setAudioSinkFactory(SinkFactory factory);
    // The next Open() plays an alarm's sound (true) or a preview (false),
    // which the mixer keeps apart.
    void setAlarmStream(bool alarm);
    // Each run of the open file and of those opened later rises in volume
    // from its first sample (PlayerEngine::setRise); off: full volume.
    void setRise(bool on);
    void setVideoSinkFactory(SinkFactory factory);
    // How long a file may take to be ready to play before failed() says
    // so; five seconds unless set.
    void setOpenTimeout(int milliseconds);

signals:
    // What Open() opened is read and ready to play. Not emitted once Stop()
    // or Close() came first.
    void opened();
    void finished();
    // The open could not be completed: the player is closed again. Not
    // emitted once Stop() or Close() came first.
    void failed(const QString &text);
    // The open file gives no sound: it has no audio at all (told as soon
    // as it plays), an error stopped it, or it played to its end without
    // any sound reaching the output.
    void soundFailed();

private:
    PlayerEngine &engine();
    void engineOpened(bool withoutSound) override;
    void engineFinished(bool gaveSound) override;
    void engineFailed(const QString &text) override;
    void engineLostSound() override;

    QString m_fileName;
    SinkFactory m_audioSinkFactory;
    bool m_alarmStream = false;
    bool m_rise = false;
    SinkFactory m_videoSinkFactory;
    int m_openTimeoutMs = 0;
    std::unique_ptr<PlayerEngine> m_engine;
};
