#pragma once

#include "PlayerEngine.h"

#include <QElapsedTimer>

#include <functional>

// The alarm's own sound, made by the media backend: two short beeps a
// second, without end until stopped.
class ToneEngine
{
public:
    virtual ~ToneEngine() = default;

    enum class Preparation { Ready, Pending, Failed };

    virtual void setSinkFactory(PlayerEngine::SinkFactory factory) = 0;
    // Called, on the event loop's thread, once the tone started by start()
    // plays: at once for a prepared tone.
    virtual void setStartedHandler(std::function<void()> handler) = 0;
    // Makes whatever the tone needs, its sink's connection included, so
    // that start() asks for nothing more: a process that can open no more
    // files by then still sounds. Returns at once; Pending while the sink
    // waits for its output, which a sound server that does not answer
    // makes last. Cheap once done; made again after an error. Failed once
    // for each attempt that did not succeed.
    virtual Preparation prepare() = 0;
    // False where the tone cannot be made; a sink that cannot play is told
    // later, by no start and isSounding() going false.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isSounding() const = 0;
    // From its next start the tone rises as VolumeRise says from the moment
    // begun was started, on the stream's own time: a tone started 10 s
    // after it comes in 10 s into the rise, and one made again after a
    // failure where the rise has got to. An invalid timer: full volume.
    virtual void setRise(const QElapsedTimer &begun) = 0;
    // How long a tone that failed while sounding waits for its pipeline to
    // let go of the sound server before it is made again.
    virtual void setRemakeDelay(int milliseconds) = 0;
};
