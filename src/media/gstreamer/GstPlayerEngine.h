#pragma once

#include "GstHandles.h"
#include "PipelineRetirer.h"
#include "PlayerEngine.h"

#include <QSocketNotifier>
#include <QTimer>

#include <memory>

// Plays one alarm file with a playbin. The bus is read on the event loop's
// thread, when its descriptor shows a message.
class GstPlayerEngine : public PlayerEngine
{
public:
    explicit GstPlayerEngine(Listener *listener);
    ~GstPlayerEngine() override;

    void open(const QString &fileName) override;
    void play() override;
    void stop() override;
    void close() override;
    bool isOpen() const override;
    bool isPlaying() const override;
    void setAudioSinkFactory(SinkFactory factory) override;
    void setAlarmStream(bool alarm) override;
    void setVolume(double gain) override;
    void setVideoSinkFactory(SinkFactory factory) override;

private:
    GstElementPtr createPipeline(const QString &fileName) const;
    void release();
    void fail(const QString &text);
    // ASYNC_DONE and ELEMENT mean the same whenever they are read; true if
    // the message was one of them.
    bool handleProgress(GstMessage *message);
    void forgetPendingMessages();
    void handleBusMessages();
    void prerolled();

    Listener *const m_listener;
    SinkFactory m_audioSinkFactory;
    bool m_alarmStream = false;
    double m_volume = 1.0;
    SinkFactory m_videoSinkFactory;
    GstElementPtr m_pipeline;
    GstBusPtr m_bus;
    std::unique_ptr<QSocketNotifier> m_busNotifier;
    QTimer m_openTimer;
    PipelineRetirer m_retirer;
    bool m_opening = false;
    bool m_failureWanted = true;
    bool m_playing = false;
};
