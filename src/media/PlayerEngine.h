#pragma once

#include <QString>

#include <functional>

typedef struct _GstElement GstElement;

// What plays one alarm file: made by the media backend, driven by
// TMediaPlayer. Failures known at once are thrown as EMCIDeviceError.
class PlayerEngine
{
public:
    using SinkFactory = std::function<GstElement *()>;

    // Told what happens to the open file, on the event loop's thread. Each
    // call is the engine's last act in its handler: the listener may
    // destroy the engine from it.
    class Listener
    {
    public:
        // The open file is ready to play; withoutSound: it plays now and
        // has no audio at all.
        virtual void engineOpened(bool withoutSound) = 0;
        virtual void engineFinished(bool gaveSound) = 0;
        virtual void engineFailed(const QString &text) = 0;
        virtual void engineLostSound() = 0;

    protected:
        ~Listener() = default;
    };

    virtual ~PlayerEngine() = default;

    virtual void open(const QString &fileName) = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual bool isPlaying() const = 0;
    virtual void setAudioSinkFactory(SinkFactory factory) = 0;
    // Files opened from now on go out as an alarm's sound, not a preview's.
    virtual void setAlarmStream(bool alarm) = 0;
    // On: each run of the open file and of those opened later rises as
    // VolumeRise says from its first sample, on the stream's own time, a
    // repeat from the beginning again. Off: full volume.
    virtual void setRise(bool on) = 0;
    virtual void setVideoSinkFactory(SinkFactory factory) = 0;
    // How long a file may take to be ready to play before its open fails.
    virtual void setOpenTimeout(int milliseconds) = 0;
};
