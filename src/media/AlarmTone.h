#pragma once

#include "GstHandles.h"
#include "PipelineRetirer.h"
#include "TMediaPlayer.h"

// The alarm's own sound, made by GStreamer: two short beeps a second,
// without end until stopped.
class AlarmTone
{
public:
    AlarmTone() = default;
    AlarmTone(const AlarmTone &) = delete;
    AlarmTone &operator=(const AlarmTone &) = delete;
    ~AlarmTone();

    void setSinkFactory(TMediaPlayer::SinkFactory factory);

    // False where GStreamer cannot make or play the tone.
    bool start();
    void stop();
    bool isSounding() const;

private:
    TMediaPlayer::SinkFactory m_sinkFactory;
    GstElementPtr m_pipeline;
    PipelineRetirer m_retirer;
};
