#pragma once

#include "PlayerEngine.h"
#include "ToneEngine.h"

#include <QString>

#include <memory>

// GStreamer and the libraries it brings take 2 MB of an idle clock's memory,
// and an alarm clock may sit for days without a sound. So the players are
// made by a module that is loaded on first use: when an alarm is set, the
// options window opens or a sound is due.
class MediaBackend
{
public:
    virtual ~MediaBackend() = default;

    // The loaded backend, loading it first if need be; null if it cannot be
    // loaded, and loadError() says why. First called on the event loop's
    // thread; safe from any thread after.
    static MediaBackend *instance();
    static QString loadError();
    // Loads the backend now and starts GStreamer on a worker thread, for a
    // sound that is likely to come: reading GStreamer's plugin registry (or
    // building it, in a new home folder) takes a clock's whole start again.
    static void loadInBackground();

    // Initialises GStreamer; blocks only while a load started in the
    // background has not finished. The players and the tone call it first.
    virtual void load() = 0;
    // Whether load() has finished, so that it would not block.
    virtual bool isLoaded() const = 0;
    virtual std::unique_ptr<PlayerEngine> createPlayer(PlayerEngine::Listener *listener) = 0;
    virtual std::unique_ptr<ToneEngine> createTone() = 0;
};
