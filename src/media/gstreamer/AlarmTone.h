#pragma once

#include "GstHandles.h"
#include "PipelineRetirer.h"
#include "ToneEngine.h"

// The alarm's own sound, made by GStreamer: an 880 Hz sine cut into two
// short beeps a second.
class AlarmTone : public ToneEngine
{
public:
    AlarmTone() = default;
    AlarmTone(const AlarmTone &) = delete;
    AlarmTone &operator=(const AlarmTone &) = delete;
    ~AlarmTone() override;

    void setSinkFactory(PlayerEngine::SinkFactory factory) override;
    bool start() override;
    void stop() override;
    bool isSounding() const override;

private:
    PlayerEngine::SinkFactory m_sinkFactory;
    GstElementPtr m_pipeline;
    PipelineRetirer m_retirer;
};
