#pragma once

#include "MediaBackend.h"

// The media backend over GStreamer, which this module links.
class GStreamerBackend : public MediaBackend
{
public:
    void load() override;
    std::unique_ptr<PlayerEngine> createPlayer(PlayerEngine::Listener *listener) override;
    std::unique_ptr<ToneEngine> createTone() override;
};
