#pragma once

#include "GstHandles.h"
#include "PipelineRetirer.h"
#include "PipelineThread.h"
#include "PlayerEngine.h"

#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <memory>

// Plays one alarm file with a playbin. Whatever may wait for the output
// runs on the pipeline's own thread; the bus is read on the event loop's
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
    void setRise(bool on) override;
    void setVideoSinkFactory(SinkFactory factory) override;
    void setOpenTimeout(int milliseconds) override;

private:
    GstElementPtr createPipeline(const QString &fileName);
    void release();
    void fail(const QString &text);
    // ASYNC_DONE, ELEMENT and the pipeline thread's own news (a run begun,
    // the streams found, a state reached) mean the same whenever they are
    // read; true if the message was one of them.
    bool handleProgress(GstMessage *message);
    void forgetPendingMessages();
    void handleBusMessages();
    void prerolled();
    bool playsWithoutSound() const;
    GstElement *pipeline() const;

    Listener *const m_listener;
    SinkFactory m_audioSinkFactory;
    bool m_alarmStream = false;
    bool m_rise = false;
    SinkFactory m_videoSinkFactory;
    std::unique_ptr<PipelineThread> m_thread;
    GstBusPtr m_bus;
    std::unique_ptr<QSocketNotifier> m_busNotifier;
    QTimer m_openTimer;
    PipelineRetirer m_retirer;
    bool m_opening = false;
    bool m_failureWanted = true;
    bool m_playing = false;
    // Each Play() is a run; an end heard before its run began is an
    // earlier run's.
    quint64 m_run = 0;
    quint64 m_runBegun = 0;
    // The open file's audio streams, once it is ready; -1 before.
    int m_audioStreams = -1;
    bool m_silenceTold = false;
    bool m_openTold = false;
    // The open pipeline's audio filter, which runs the rise.
    GstElementPtr m_gain;
};
