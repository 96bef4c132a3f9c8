#pragma once

#include "GstHandles.h"
#include "PipelineRetirer.h"
#include "ToneEngine.h"

#include <QSocketNotifier>
#include <QTimer>

#include <memory>

// The alarm's own sound, made by GStreamer: an 880 Hz sine cut into two
// short beeps a second. Prepared, it waits in READY: its sink is connected
// and holds no stream, so it costs the idle clock no wake-up.
class AlarmTone : public ToneEngine
{
public:
    AlarmTone();
    AlarmTone(const AlarmTone &) = delete;
    AlarmTone &operator=(const AlarmTone &) = delete;
    ~AlarmTone() override;

    void setSinkFactory(PlayerEngine::SinkFactory factory) override;
    bool prepare() override;
    bool start() override;
    void stop() override;
    bool isSounding() const override;
    void setVolume(double gain) override;

private:
    GstElementPtr createPipeline() const;
    bool play();
    void release();
    void handleBusMessages();

    PlayerEngine::SinkFactory m_sinkFactory;
    GstElementPtr m_pipeline;
    GstBusPtr m_bus;
    std::unique_ptr<QSocketNotifier> m_busNotifier;
    PipelineRetirer m_retirer;
    QTimer m_remake;
    double m_volume = 1.0;
    bool m_sounding = false;
    bool m_remade = false;
};
