#pragma once

#include "MediaBackend.h"

#include <atomic>

// The media backend over GStreamer, which this module links.
class GStreamerBackend : public MediaBackend
{
public:
    void load() override;
    bool isLoaded() const override;
    std::unique_ptr<PlayerEngine> createPlayer(PlayerEngine::Listener *listener) override;
    std::unique_ptr<ToneEngine> createTone() override;

private:
    std::atomic<bool> m_loaded = false;
};
