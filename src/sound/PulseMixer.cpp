#include "PulseMixer.h"

#include "PulseLibrary.h"

#include <QCoreApplication>
#include <QList>

#include <algorithm>

namespace {

// The stand-in output the server makes itself when it has no device
// (PulseAudio's module-always-sink, wireplumber's fallback sink): it plays
// into nothing.
constexpr char dummyOutput[] = "auto_null";
// What the server remembers for the next stream of the alarm's role.
constexpr char alarmRestoreKey[] = "sink-input-by-media-role:alarm";

// Only called once start() has found the library.
const PulseLibrary &pa()
{
    return *PulseLibrary::instance();
}

// The loudest channel stands for the whole: channels at half and at full PA_VOLUME_NORM give 1.0,
// and an amplified one gives more than 1.
double fraction(const pa_cvolume &volume)
{
    return double(pa().cvolume_max(&volume)) / PA_VOLUME_NORM;
}

QString propertyOf(const pa_proplist *properties, const char *key)
{
    const char *value = properties ? pa().proplist_gets(properties, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

// Lets go of the request without cancelling it or waiting for it. libpulse returns null for one it
// could not send, hence the test.
void dropOperation(pa_operation *operation)
{
    if (operation)
        pa().operation_unref(operation);
}

// Locks libpulse's thread out for a scope of the owner's thread.
class LoopLock
{
public:
    // The lock must not be taken inside a libpulse callback, where it is already held, nor be held
    // while the loop is stopped, as stopping waits for the thread to end.
    explicit LoopLock(pa_threaded_mainloop *loop) : m_loop(loop) { pa().threaded_mainloop_lock(m_loop); }
    ~LoopLock() { pa().threaded_mainloop_unlock(m_loop); }
    LoopLock(const LoopLock &) = delete;
    LoopLock &operator=(const LoopLock &) = delete;

private:
    pa_threaded_mainloop *m_loop;
};

}

// Copied out of the library's record, whose strings last only for the callback. refresh() fills
// the fields by position, so their order counts.
struct PulseMixer::Sink
{
    quint32 index = 0;
    QString name;
    QString description;
    bool muted = false;
    pa_cvolume volume{};
};

struct PulseMixer::Stream
{
    quint32 index = 0;
    // PA_INVALID_INDEX while the stream is still being made: PipeWire shows
    // it so, without its volume yet, for a few milliseconds.
    quint32 sink = 0;
    bool muted = false;
    pa_cvolume volume{};
};

// One complete reading of the server: started by any change, finished when
// its queries have answered.
struct PulseMixer::Round
{
    QString defaultSink;
    QList<Sink> sinks;
    QList<Stream> alarmStreams;
    int pending = 0;
};

void PulseMixer::Deleters::operator()(pa_threaded_mainloop *loop) const
{
    pa().threaded_mainloop_stop(loop);
    pa().threaded_mainloop_free(loop);
}

// The callbacks go first: disconnecting turns the state to PA_CONTEXT_TERMINATED, which would
// otherwise reach serverLost() and be taken for a failure. The caller holds the lock or has
// stopped the thread.
void PulseMixer::Deleters::operator()(pa_context *context) const
{
    pa().context_set_state_callback(context, nullptr, nullptr);
    pa().context_set_subscribe_callback(context, nullptr, nullptr);
    pa().context_disconnect(context);
    pa().context_unref(context);
}

PulseMixer::PulseMixer(QObject *parent)
    : QObject(parent)
{
    m_reconnect.setSingleShot(true);
    connect(&m_reconnect, &QTimer::timeout, this, &PulseMixer::connectToServer);
    m_idleStop.setSingleShot(true);
    m_idleStop.setInterval(idleStopMs);
    connect(&m_idleStop, &QTimer::timeout, this, &PulseMixer::stop);
    m_answer.setSingleShot(true);
    m_answer.setInterval(answerMs);
    connect(&m_answer, &QTimer::timeout, this, &PulseMixer::serverLost);
}

PulseMixer::~PulseMixer()
{
    stop();
}

void PulseMixer::setReconnectInterval(int milliseconds)
{
    m_reconnectMs = milliseconds;
    if (!m_reconnect.isActive())
        m_reconnectWaitMs = m_reconnectMs;
}

void PulseMixer::setIdleStop(int milliseconds)
{
    m_idleStop.setInterval(milliseconds);
}

void PulseMixer::setAnswerWait(int milliseconds)
{
    m_answer.setInterval(milliseconds);
}

// `by` is only a key and counts once however often it asks, so a single false withdraws it. It has
// to be withdrawn before its object is destroyed, or the mixer stays wanted.
void PulseMixer::setWanted(const QObject *by, bool wanted)
{
    if (wanted)
        m_wantedBy.insert(by);
    else
        m_wantedBy.remove(by);
    if (!m_wantedBy.isEmpty()) {
        m_idleStop.stop();
        if (!m_loop)
            start();
    } else if (m_loop && !m_idleStop.isActive()) {
        // A countdown under way is left alone: told false at 0 ms and again at 1500 ms, the mixer
        // still stops at 2000 ms.
        m_idleStop.start();
    }
}

void PulseMixer::start()
{
    ++m_generation;
    if (PulseLibrary::instance()) {
        m_loop.reset(pa().threaded_mainloop_new());
        // Named before it starts: named later, libpulse names the caller's thread.
        if (m_loop)
            pa().threaded_mainloop_set_name(m_loop.get(), "quillbell-mixer");
        if (m_loop && pa().threaded_mainloop_start(m_loop.get()) >= 0) {
            connectToServer();
            return;
        }
        m_loop.reset();
    }
    // Without libpulse or its thread, as without a server.
    m_state = OutputState{};
    m_state.known = true;
    emit stateChanged();
}

void PulseMixer::stop()
{
    m_idleStop.stop();
    m_answer.stop();
    m_reconnect.stop();
    m_reconnectWaitMs = m_reconnectMs;
    if (!m_loop)
        return;
    pa().threaded_mainloop_stop(m_loop.get());
    m_context.reset();
    m_round.reset();
    m_last.reset();
    m_placedStreams.clear();
    m_correcting.clear();
    m_refreshing = false;
    m_dirty = false;
    m_loop.reset();
    // What the stopped thread posted is stale.
    ++m_generation;
    m_state = OutputState{};
}

OutputState PulseMixer::state() const
{
    return m_state;
}

void PulseMixer::check()
{
    if (!m_loop || m_reconnect.isActive())
        return;
    {
        LoopLock lock(m_loop.get());
        refresh();
    }
    if (!m_answer.isActive())
        m_answer.start();
}

void PulseMixer::connectToServer()
{
    LoopLock lock(m_loop.get());
    m_context.reset();
    m_refreshing = false;
    m_dirty = false;
    m_round.reset();
    m_last.reset();
    m_placedStreams.clear();
    m_correcting.clear();

    pa_proplist *properties = pa().proplist_new();
    pa().proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Quillbell");
    pa().proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "quillbell");
    pa().proplist_sets(properties, PA_PROP_APPLICATION_ID, "quillbell");
    m_context.reset(pa().context_new_with_proplist(pa().threaded_mainloop_get_api(m_loop.get()), "Quillbell",
                                                 properties));
    pa().proplist_free(properties);
    if (!m_context) {
        serverLost();
        return;
    }
    pa().context_set_state_callback(m_context.get(), &PulseMixer::contextStateChanged, this);
    m_answer.start();
    // Never start a server of our own: the person's is the one that plays.
    if (pa().context_connect(m_context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        serverLost();
}

// Called on either thread; the state is posted to the owner's.
void PulseMixer::serverLost()
{
    QMetaObject::invokeMethod(this, [this, generation = m_generation] {
        if (generation != m_generation)
            return;
        // One failure may be told twice: by the connect call and by the
        // context's state.
        if (m_reconnect.isActive())
            return;
        m_answer.stop();
        const bool changed = !m_state.known || m_state.serverReachable;
        m_state = OutputState{};
        m_state.known = true;
        // Seldom, once the server has stayed away a while: an idle clock
        // should not keep waking for it.
        m_reconnect.start(m_reconnectWaitMs);
        m_reconnectWaitMs = std::min(m_reconnectWaitMs * 2, longestReconnectMs);
        if (changed)
            emit stateChanged();
    }, Qt::QueuedConnection);
}

void PulseMixer::contextStateChanged(pa_context *context, void *self)
{
    auto *mixer = static_cast<PulseMixer *>(self);
    switch (pa().context_get_state(context)) {
    case PA_CONTEXT_READY:
        mixer->contextReady();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        mixer->serverLost();
        break;
    default:
        break;
    }
}

void PulseMixer::contextReady()
{
    pa_context *context = m_context.get();
    pa().context_set_subscribe_callback(
            context,
            [](pa_context *, pa_subscription_event_type_t, uint32_t, void *self) {
                static_cast<PulseMixer *>(self)->refresh();
            },
            this);
    const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SINK_INPUT
                                             | PA_SUBSCRIPTION_MASK_SERVER);
    dropOperation(pa().context_subscribe(context, mask, nullptr, nullptr));
    forgetAlarmLevel();
    refresh();
}

// The server (module-stream-restore, wireplumber) gives a new stream what
// the last one of its role was left at: a mute or a low volume of an earlier
// ring, or the volume rise's level where it was dismissed, would make the
// next ring silent. Said before any ring and after each: the person's mixer
// is obeyed for the ring it was changed in.
void PulseMixer::forgetAlarmLevel()
{
    pa_ext_stream_restore_info entry{};
    entry.name = alarmRestoreKey;
    entry.channel_map.channels = 1;
    entry.channel_map.map[0] = PA_CHANNEL_POSITION_MONO;
    pa().cvolume_set(&entry.volume, 1, PA_VOLUME_NORM);
    entry.mute = 0;
    dropOperation(pa().ext_stream_restore_write(m_context.get(), PA_UPDATE_REPLACE, &entry, 1, 1, nullptr, nullptr));
}

void PulseMixer::refresh()
{
    if (m_refreshing) {
        m_dirty = true;
        return;
    }
    pa_context *context = m_context.get();
    if (!context || pa().context_get_state(context) != PA_CONTEXT_READY)
        return;
    m_refreshing = true;
    m_dirty = false;
    m_round = std::make_unique<Round>();
    m_round->pending = 1;
    startStep(pa().context_get_server_info(
            context,
            [](pa_context *context, const pa_server_info *info, void *self) {
                auto *mixer = static_cast<PulseMixer *>(self);
                Round &round = *mixer->m_round;
                if (info && info->default_sink_name)
                    round.defaultSink = QString::fromUtf8(info->default_sink_name);
                round.pending += 2;
                mixer->startStep(pa().context_get_sink_info_list(
                        context,
                        [](pa_context *, const pa_sink_info *info, int eol, void *self) {
                            auto *mixer = static_cast<PulseMixer *>(self);
                            if (eol) {
                                mixer->roundStepDone();
                                return;
                            }
                            mixer->m_round->sinks.append(Sink{info->index, QString::fromUtf8(info->name),
                                                              QString::fromUtf8(info->description),
                                                              info->mute != 0, info->volume});
                        },
                        self));
                mixer->startStep(pa().context_get_sink_input_info_list(
                        context,
                        [](pa_context *, const pa_sink_input_info *info, int eol, void *self) {
                            auto *mixer = static_cast<PulseMixer *>(self);
                            if (eol) {
                                mixer->roundStepDone();
                                return;
                            }
                            // Only this process's alarm streams, not its preview or another clock's.
                            if (propertyOf(info->proplist, PA_PROP_MEDIA_ROLE) != u"alarm"
                                || propertyOf(info->proplist, PA_PROP_APPLICATION_PROCESS_ID)
                                        != QString::number(QCoreApplication::applicationPid()))
                                return;
                            mixer->m_round->alarmStreams.append(
                                    Stream{info->index, info->sink, info->mute != 0, info->volume});
                        },
                        self));
                mixer->roundStepDone();
            },
            this));
}

// A query the library would not even send never answers: counted as done.
void PulseMixer::startStep(pa_operation *operation)
{
    // Giving up the reference does not cancel the query: its callback still comes and counts the
    // step as done.
    if (operation)
        pa().operation_unref(operation);
    else
        roundStepDone();
}

void PulseMixer::roundStepDone()
{
    if (!m_round || --m_round->pending > 0)
        return;
    const std::unique_ptr<Round> previous = std::move(m_last);
    m_last = std::move(m_round);
    m_refreshing = false;
    ownNewStreams();
    if (previous && !previous->alarmStreams.isEmpty() && m_last->alarmStreams.isEmpty())
        forgetAlarmLevel();
    // Only a real output that was not there before: not the stand-in, nor
    // every output at the first reading.
    bool added = false;
    if (previous) {
        for (const Sink &sink : std::as_const(m_last->sinks)) {
            added = added
                    || (sink.name != QLatin1String(dummyOutput)
                        && std::none_of(previous->sinks.cbegin(), previous->sinks.cend(),
                                        [&sink](const Sink &before) { return before.index == sink.index; }));
        }
    }
    QMetaObject::invokeMethod(this, [this, state = stateOfRound(), added, generation = m_generation] {
        if (generation != m_generation)
            return;
        m_answer.stop();
        m_reconnect.stop();
        m_reconnectWaitMs = m_reconnectMs;
        const bool lost = m_state.outputPresent && !state.outputPresent;
        m_state = state;
        emit stateChanged();
        if (lost)
            emit outputLost();
        if (added)
            emit outputAdded();
    }, Qt::QueuedConnection);
    if (m_dirty)
        refresh();
}

// What an alarm stream of ours has as it reaches an output was given it by
// the server as it was made, not by the person: wireplumber gives a new
// stream the mute and volume its role was last left at, whatever the stream
// asked for. It is set to the program's own: unmuted at full volume (the
// rise is in the pipeline, not in the stream). Until that is read back it
// counts as set.
void PulseMixer::ownNewStreams()
{
    // Asked before this reading was: read back in it.
    m_correcting.clear();
    QSet<quint32> placed;
    for (const Stream &stream : std::as_const(m_last->alarmStreams)) {
        if (stream.sink == PA_INVALID_INDEX)
            continue;
        placed.insert(stream.index);
        if (m_placedStreams.contains(stream.index))
            continue;
        pa_context *context = m_context.get();
        if (stream.muted)
            dropOperation(pa().context_set_sink_input_mute(context, stream.index, 0, nullptr, nullptr));
        pa_cvolume volume = stream.volume;
        if (pa().cvolume_max(&volume) != PA_VOLUME_NORM) {
            pa().cvolume_set(&volume, volume.channels, PA_VOLUME_NORM);
            dropOperation(pa().context_set_sink_input_volume(context, stream.index, &volume, nullptr, nullptr));
        }
        m_correcting.insert(stream.index);
    }
    m_placedStreams = placed;
}

// The pointer leads into m_last and is good only while the lock is held, since the next finished
// round replaces that reading. Null before the first reading, or when no sink bears the default's
// name.
const PulseMixer::Sink *PulseMixer::defaultSink() const
{
    if (!m_last)
        return nullptr;
    const auto found = std::find_if(m_last->sinks.cbegin(), m_last->sinks.cend(),
                                    [this](const Sink &sink) { return sink.name == m_last->defaultSink; });
    return found == m_last->sinks.cend() ? nullptr : &*found;
}

OutputState PulseMixer::stateOfRound() const
{
    OutputState state;
    state.known = true;
    state.serverReachable = true;
    if (const Sink *sink = defaultSink(); sink && sink->name != QLatin1String(dummyOutput)) {
        state.outputPresent = true;
        state.outputName = sink->name;
        state.outputDescription = sink->description;
        state.outputMuted = sink->muted;
        state.outputVolume = fraction(sink->volume);
    }
    // A stream is judged once it plays into an output; one that the server
    // moved to its stand-in plays into nothing. A stream the server is still
    // making has no mute or volume of its own yet, and the next one starts
    // unmuted at full volume.
    for (const Stream &stream : std::as_const(m_last->alarmStreams)) {
        if (stream.sink == PA_INVALID_INDEX)
            continue;
        const auto sink = std::find_if(m_last->sinks.cbegin(), m_last->sinks.cend(),
                                       [&stream](const Sink &sink) { return sink.index == stream.sink; });
        if (sink != m_last->sinks.cend() && sink->name == QLatin1String(dummyOutput))
            state.outputPresent = false;
        if (!m_correcting.contains(stream.index)) {
            state.streamMuted = stream.muted;
            state.streamVolume = fraction(stream.volume);
        }
        break;
    }
    return state;
}

OutputLevel PulseMixer::outputLevel() const
{
    if (!m_loop)
        return {};
    LoopLock lock(m_loop.get());
    // Taken from the last reading: a change just asked for shows only after the server's event has
    // led to a new round.
    const Sink *sink = defaultSink();
    if (!sink || sink->name == QLatin1String(dummyOutput))
        return {};
    OutputLevel level{sink->name, sink->muted, {}};
    for (quint8 i = 0; i < sink->volume.channels; ++i)
        level.channels.append(sink->volume.values[i]);
    return level;
}

bool PulseMixer::raiseOutput(double volume)
{
    if (!m_loop)
        return false;
    LoopLock lock(m_loop.get());
    const Sink *sink = defaultSink();
    if (!sink || sink->name == QLatin1String(dummyOutput))
        return false;
    pa_context *context = m_context.get();
    const QByteArray name = sink->name.toUtf8();
    dropOperation(pa().context_set_sink_mute_by_name(context, name.constData(), 0, nullptr, nullptr));
    // An output that is loud enough keeps its volume. Scaling brings the loudest channel to the
    // target and keeps the ratios: with volume 0.8, channels at 0.2 and 0.4 become 0.4 and 0.8.
    if (fraction(sink->volume) < volume) {
        pa_cvolume raised = sink->volume;
        pa().cvolume_scale(&raised, pa_volume_t(volume * PA_VOLUME_NORM));
        dropOperation(pa().context_set_sink_volume_by_name(context, name.constData(), &raised, nullptr, nullptr));
    }
    return true;
}

bool PulseMixer::unmuteAndRaise(double volume)
{
    if (!raiseOutput(volume))
        return false;
    LoopLock lock(m_loop.get());
    pa_context *context = m_context.get();
    for (const Stream &stream : std::as_const(m_last->alarmStreams)) {
        if (stream.sink == PA_INVALID_INDEX || (!stream.muted && fraction(stream.volume) >= volume))
            continue;
        pa_cvolume full = stream.volume;
        pa().cvolume_set(&full, full.channels, PA_VOLUME_NORM);
        dropOperation(pa().context_set_sink_input_mute(context, stream.index, 0, nullptr, nullptr));
        dropOperation(pa().context_set_sink_input_volume(context, stream.index, &full, nullptr, nullptr));
    }
    return true;
}

bool PulseMixer::setOutputLevel(const OutputLevel &level)
{
    if (!m_loop || !level.isValid() || level.channels.size() > PA_CHANNELS_MAX)
        return false;
    LoopLock lock(m_loop.get());
    if (!m_last)
        return false;
    const auto sink = std::find_if(m_last->sinks.cbegin(), m_last->sinks.cend(),
                                   [&level](const Sink &sink) { return sink.name == level.sink; });
    if (sink == m_last->sinks.cend() || sink->volume.channels != level.channels.size())
        return false;
    pa_cvolume volume{};
    volume.channels = quint8(level.channels.size());
    for (int i = 0; i < level.channels.size(); ++i)
        volume.values[i] = std::min<quint32>(level.channels.at(i), PA_VOLUME_MAX);
    const QByteArray name = level.sink.toUtf8();
    pa_context *context = m_context.get();
    dropOperation(pa().context_set_sink_volume_by_name(context, name.constData(), &volume, nullptr, nullptr));
    // The server carries out a client's requests in order: the second one's
    // answer says both are done.
    dropOperation(pa().context_set_sink_mute_by_name(context, name.constData(), level.muted,
                                                     &PulseMixer::outputLevelSetOnServer, this));
    return true;
}

void PulseMixer::outputLevelSetOnServer(pa_context *, int success, void *self)
{
    auto *mixer = static_cast<PulseMixer *>(self);
    if (!success)
        return;
    QMetaObject::invokeMethod(mixer, [mixer, generation = mixer->m_generation] {
        if (generation == mixer->m_generation)
            emit mixer->outputLevelSet();
    });
}
