#pragma once

#include "PlayerEngine.h"

// The alarm's own sound, made by the media backend: two short beeps a
// second, without end until stopped.
class ToneEngine
{
public:
    virtual ~ToneEngine() = default;

    virtual void setSinkFactory(PlayerEngine::SinkFactory factory) = 0;
    // Makes now whatever the tone needs, its sink's connection included, so
    // that start() asks for nothing more: a process that can open no more
    // files by then still sounds. Cheap once done; made again after an
    // error. False where the tone cannot be made.
    virtual bool prepare() = 0;
    // False where the tone cannot be made or played.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isSounding() const = 0;
    // The amplitude factor, 0..1, from now on.
    virtual void setVolume(double gain) = 0;
};
