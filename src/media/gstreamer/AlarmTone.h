#pragma once

#include "GstHandles.h"
#include "PipelineRetirer.h"
#include "PipelineThread.h"
#include "ToneEngine.h"

#include <QSocketNotifier>
#include <QTimer>

#include <memory>

// The alarm's own sound, made by GStreamer: an 880 Hz sine cut into two
// short beeps a second. Prepared, it waits in READY: its sink is connected
// and holds no stream, so it costs the idle clock no wake-up. Its states
// change on the pipeline's own thread.
class AlarmTone : public ToneEngine
{
public:
    AlarmTone();
    AlarmTone(const AlarmTone &) = delete;
    AlarmTone &operator=(const AlarmTone &) = delete;
    ~AlarmTone() override;

    void setSinkFactory(PlayerEngine::SinkFactory factory) override;
    void setStartedHandler(std::function<void()> handler) override;
    Preparation prepare() override;
    bool start() override;
    void stop() override;
    bool isSounding() const override;
    void setRise(const QElapsedTimer &begun) override;
    void setRemakeDelay(int milliseconds) override;

private:
    GstElementPtr createPipeline() const;
    bool make();
    bool play();
    void release();
    void handleBusMessages();
    void failed();
    void started();

    PlayerEngine::SinkFactory m_sinkFactory;
    std::function<void()> m_startedHandler;
    std::unique_ptr<PipelineThread> m_thread;
    GstBusPtr m_bus;
    std::unique_ptr<QSocketNotifier> m_busNotifier;
    PipelineRetirer m_retirer;
    QTimer m_remake;
    QElapsedTimer m_riseBegun;
    // The sink is connected and waits in READY.
    bool m_ready = false;
    bool m_preparationFailed = false;
    bool m_sounding = false;
    bool m_startTold = false;
    bool m_remade = false;
};
