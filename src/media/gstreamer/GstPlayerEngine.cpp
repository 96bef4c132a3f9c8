#include "GstPlayerEngine.h"

#include "EMCIDeviceError.h"
#include "FrameSizeLimit.h"
#include "LocalFile.h"
#include "AudioOutput.h"
#include "LocalFileGuard.h"
#include "RiseControl.h"

#include <gst/gst.h>

#include <atomic>

namespace {

// An alarm file is local, so a file that is not ready by then never will be.
constexpr int defaultOpenTimeoutMs = 5000;

const QString unknownError = QStringLiteral("Unknown error code");

constexpr gdouble alarmSynthGain = 0.8;

const char outputRunKey[] = "quillbell-output-run";
const char runName[] = "quillbell-run";
const char streamsName[] = "quillbell-streams";

QString errorText(const GError *error)
{
    if (!error || !error->message || !*error->message)
        return unknownError;
    return QString::fromUtf8(error->message);
}

QString errorText(GstMessage *message)
{
    GError *raw = nullptr;
    gst_message_parse_error(message, &raw, nullptr);
    const GErrorPtr error(raw);
    return errorText(error.get());
}

// The window sink for video, chosen once instead of letting playbin try
// every sink there is (OpenGL, KMS...) at each open.
const char *videoSinkName()
{
    static const char *const name = []() -> const char * {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return nullptr;
        GstElementPtr xv(gst_element_factory_make("xvimagesink", nullptr));
        if (xv) {
            gst_object_ref_sink(xv.get());
            const bool usable = gst_element_set_state(xv.get(), GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS;
            gst_element_set_state(xv.get(), GST_STATE_NULL);
            if (usable)
                return "xvimagesink";
        }
        return "ximagesink";
    }();
    return name;
}

// FluidSynth's default gain is meant for mixing; an alarm tune must be
// heard across a bedroom.
void louderSynthesiser(GstBin *, GstBin *, GstElement *element, gpointer)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    if (factory && g_str_equal(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "fluiddec"))
        g_object_set(element, "synth-gain", alarmSynthGain, nullptr);
}

// What the output has had of the run under way. A rewound run begins at
// the flush its seek sends down: every end posted before that is the
// earlier run's, every buffer after it this run's, however soon a short
// file reaches the output whole and its end the bus.
struct OutputRun
{
    std::atomic<int> buffers{0};
    std::atomic<guint64> run{0};
    // Set by the rewind, taken by the first flush to reach the output, or
    // by the rewind itself where none did.
    std::atomic<bool> awaited{false};
};

void postRunBegun(GstElement *element, guint64 run)
{
    gst_element_post_message(element, gst_message_new_application(
            GST_OBJECT(element), gst_structure_new(runName, "run", G_TYPE_UINT64, run, nullptr)));
}

void beginRun(OutputRun &output, GstElement *element)
{
    if (!output.awaited.exchange(false))
        return;
    output.buffers = 0;
    postRunBegun(element, output.run);
}

// Whichever output the rewind's flush reaches first, the picture's for a
// file without sound, begins the run.
GstPadProbeReturn watchFlush(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (event && GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
        if (const GstElementPtr sink{gst_pad_get_parent_element(pad)})
            beginRun(*static_cast<OutputRun *>(data), sink.get());
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn watchOutput(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    auto &output = *static_cast<OutputRun *>(data);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (buffer && gst_buffer_get_size(buffer) > 0 && !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_GAP))
            ++output.buffers;
    } else {
        watchFlush(pad, info, data);
    }
    return GST_PAD_PROBE_OK;
}

void deleteOutputRun(gpointer data)
{
    delete static_cast<OutputRun *>(data);
}

OutputRun *outputRun(GstElement *pipeline)
{
    return static_cast<OutputRun *>(g_object_get_data(G_OBJECT(pipeline), outputRunKey));
}

// A pipeline that has failed, as a refused file's does, is not started
// again before the event loop has heard of the failure: started from its
// beginning, it would read the file anew, past the refusal (a picture too
// large for memory was decoded so on one core).
bool startedAndFailed(GstElement *pipeline)
{
    GST_OBJECT_LOCK(pipeline);
    const bool failed = GST_STATE_RETURN(pipeline) == GST_STATE_CHANGE_FAILURE;
    GST_OBJECT_UNLOCK(pipeline);
    return failed;
}

} // namespace

GstElementPtr GstPlayerEngine::createPipeline(const QString &name)
{
    auto file = std::make_unique<LocalFile>(name);
    const GCharPtr uri(gst_filename_to_uri(file->path().constData(), nullptr));
    GstElementPtr playbin(gst_element_factory_make("playbin", nullptr));
    if (!playbin || !uri)
        throw EMCIDeviceError(unknownError);
    gst_object_ref_sink(playbin.get());

    g_object_set(playbin.get(), "uri", uri.get(), nullptr);
    // The rise is applied here, not by the output: playbin's own volume
    // would be the stream's volume in the sound server, each step of the
    // rise a round trip to it and a mixer change back.
    m_gain.reset(gst_element_factory_make("volume", nullptr));
    if (m_gain) {
        gst_object_ref_sink(m_gain.get());
        if (m_rise)
            RiseControl::apply(m_gain.get(), "volume", 1.0, 0);
        g_object_set(playbin.get(), "audio-filter", m_gain.get(), nullptr);
    }
    LocalFileGuard::install(playbin.get(), std::move(file));
    FrameSizeLimit::install(playbin.get());
    g_signal_connect(playbin.get(), "deep-element-added", G_CALLBACK(louderSynthesiser), nullptr);

    GstElement *audioSink = m_audioSinkFactory ? m_audioSinkFactory()
                                               : AudioOutput::create(m_alarmStream ? AudioOutput::Purpose::Alarm
                                                                                   : AudioOutput::Purpose::Preview);
    auto *output = new OutputRun;
    g_object_set_data_full(G_OBJECT(playbin.get()), outputRunKey, output, deleteOutputRun);
    if (audioSink) {
        const GstPadPtr input(gst_element_get_static_pad(audioSink, "sink"));
        if (input)
            gst_pad_add_probe(input.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                              watchOutput, output, nullptr);
        g_object_set(playbin.get(), "audio-sink", audioSink, nullptr);
    }
    GstElement *videoSink = nullptr;
    if (m_videoSinkFactory)
        videoSink = m_videoSinkFactory();
    else if (const char *sinkName = videoSinkName())
        videoSink = gst_element_factory_make(sinkName, nullptr);
    if (videoSink) {
        const GstPadPtr input(gst_element_get_static_pad(videoSink, "sink"));
        if (input)
            gst_pad_add_probe(input.get(), GST_PAD_PROBE_TYPE_EVENT_FLUSH, watchFlush, output, nullptr);
        g_object_set(playbin.get(), "video-sink", videoSink, nullptr);
    }
    return playbin;
}

GstElement *GstPlayerEngine::pipeline() const
{
    return m_thread ? m_thread->pipeline() : nullptr;
}

void GstPlayerEngine::release()
{
    m_openTimer.stop();
    m_busNotifier.reset();
    m_bus.reset();
    m_gain.reset();
    m_retirer.retire(std::move(m_thread));
    m_opening = false;
    m_playing = false;
}

void GstPlayerEngine::fail(const QString &text)
{
    const bool wanted = m_failureWanted;
    release();
    if (wanted)
        m_listener->engineFailed(text);
}

// Messages not yet handled tell of the run that Play() or Stop() replaces:
// its end must not end the next one. Those of a pending open stay its own.
bool GstPlayerEngine::handleProgress(GstMessage *message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ASYNC_DONE:
        if (m_opening)
            prerolled();
        return true;
    case GST_MESSAGE_ELEMENT:
        LocalFileGuard::inspect(pipeline(), message);
        return true;
    case GST_MESSAGE_APPLICATION:
        if (const auto outcome = PipelineThread::outcomeOf(message)) {
            if (outcome->result == GST_STATE_CHANGE_FAILURE)
                return false;
            if (outcome->state == GST_STATE_PAUSED && outcome->result == GST_STATE_CHANGE_SUCCESS && m_opening)
                prerolled();
        } else if (const GstStructure *run = gst_message_get_structure(message);
                   run && gst_structure_has_name(run, runName)) {
            guint64 begun = 0;
            gst_structure_get_uint64(run, "run", &begun);
            m_runBegun = begun;
        } else if (const GstStructure *streams = gst_message_get_structure(message);
                   streams && gst_structure_has_name(streams, streamsName)) {
            gst_structure_get_int(streams, "audio", &m_audioStreams);
        }
        return true;
    default:
        return false;
    }
}

void GstPlayerEngine::forgetPendingMessages()
{
    while (GstMessagePtr message{gst_bus_pop(m_bus.get())}) {
        if (handleProgress(message.get()))
            continue;
        // An error is no run's end: the pipeline is broken for the next
        // run too, and a repeat played from the end's handler must not
        // leave it untold. Handled from the event loop, as if it had come
        // a moment later.
        if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR
            || (m_opening && GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_APPLICATION)) {
            gst_bus_post(m_bus.get(), message.release());
            return;
        }
    }
}

// A file without sound, a video without an audio track, is known once it
// is ready: told as soon as it plays, not at its end.
void GstPlayerEngine::prerolled()
{
    m_opening = false;
    m_openTimer.stop();
    m_thread->post([](GstElement *pipeline) {
        gint audio = 0;
        g_object_get(pipeline, "n-audio", &audio, nullptr);
        gst_element_post_message(pipeline, gst_message_new_application(
                GST_OBJECT(pipeline), gst_structure_new(streamsName, "audio", G_TYPE_INT, audio, nullptr)));
    });
}

bool GstPlayerEngine::playsWithoutSound() const
{
    return m_audioStreams == 0 && m_playing && m_runBegun == m_run && !m_silenceTold;
}

void GstPlayerEngine::handleBusMessages()
{
    while (m_bus) {
        const GstMessagePtr message(gst_bus_pop(m_bus.get()));
        if (!message)
            return;
        if (handleProgress(message.get())) {
            // Told at the next message handled here, should Play() or
            // Stop() have taken the news from the bus.
            if (m_audioStreams >= 0 && !m_openTold) {
                m_openTold = true;
                const bool silent = playsWithoutSound();
                m_silenceTold = m_silenceTold || silent;
                m_listener->engineOpened(silent);
                return;
            }
            if (playsWithoutSound()) {
                m_silenceTold = true;
                m_listener->engineLostSound();
                return;
            }
            continue;
        }
        switch (GST_MESSAGE_TYPE(message.get())) {
        case GST_MESSAGE_EOS: {
            if (!m_playing || m_runBegun != m_run)
                break;
            m_playing = false;
            const bool gaveSound = outputRun(pipeline())->buffers > 0;
            // Last, and nothing after it: the listener may close or delete the player.
            m_listener->engineFinished(gaveSound);
            return;
        }
        case GST_MESSAGE_ERROR: {
            if (m_opening) {
                fail(LocalFileGuard::refused(pipeline()) || LocalFileGuard::looksLikePlaylist(pipeline())
                             ? LocalFileGuard::refusalText()
                             : errorText(message.get()));
                return;
            }
            // READY stops the streaming threads but keeps the file open;
            // Play() prerolls again from the beginning.
            m_thread->post([](GstElement *pipeline) { gst_element_set_state(pipeline, GST_STATE_READY); });
            const bool wasPlaying = m_playing;
            m_playing = false;
            if (wasPlaying) {
                m_listener->engineLostSound();
                return;
            }
            break;
        }
        case GST_MESSAGE_APPLICATION:
            // A failed change that no element explained.
            if (m_opening) {
                fail(unknownError);
                return;
            }
            break;
        default:
            break;
        }
    }
}

GstPlayerEngine::GstPlayerEngine(Listener *listener)
    : m_listener(listener)
{
    m_openTimer.setSingleShot(true);
    m_openTimer.setInterval(defaultOpenTimeoutMs);
    QObject::connect(&m_openTimer, &QTimer::timeout, &m_openTimer, [this] { fail(unknownError); });
}

GstPlayerEngine::~GstPlayerEngine()
{
    release();
}

// What the file is shows once the pipeline has read it, on its own thread:
// a failure then comes as an error on the bus, as any found while reading.
void GstPlayerEngine::open(const QString &fileName)
{
    close();

    GstElementPtr created = createPipeline(fileName);
    GstBusPtr bus(gst_element_get_bus(created.get()));
    GPollFD pollFd{-1, 0, 0};
    gst_bus_get_pollfd(bus.get(), &pollFd);
    if (pollFd.fd < 0) {
        m_gain.reset();
        m_retirer.retire(std::make_unique<PipelineThread>(std::move(created)));
        throw EMCIDeviceError(unknownError);
    }
    m_busNotifier = std::make_unique<QSocketNotifier>(pollFd.fd, QSocketNotifier::Read);
    QObject::connect(m_busNotifier.get(), &QSocketNotifier::activated, m_busNotifier.get(),
                     [this] { handleBusMessages(); });

    m_thread = std::make_unique<PipelineThread>(std::move(created));
    m_bus = std::move(bus);
    m_failureWanted = true;
    m_opening = true;
    m_audioStreams = -1;
    m_openTold = false;
    m_openTimer.start();
    m_thread->post([](GstElement *pipeline) { PipelineThread::changeState(pipeline, GST_STATE_PAUSED); });
}

void GstPlayerEngine::play()
{
    if (!m_thread)
        throw EMCIDeviceError(QStringLiteral("No MCI device open"));
    forgetPendingMessages();
    // While the file is still being opened the pipeline goes on to play
    // once it is ready, from the beginning.
    const bool rewind = !m_opening;
    const quint64 run = ++m_run;
    m_silenceTold = false;
    m_thread->post([rewind, run](GstElement *pipeline) {
        if (startedAndFailed(pipeline))
            return;
        OutputRun &output = *outputRun(pipeline);
        if (rewind) {
            output.run = run;
            output.awaited = true;
            // Fails harmlessly after an error left the pipeline in READY,
            // where going to PLAYING starts from the beginning anyway.
            gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0);
            // A seek that failed, or one whose flush reached no output of
            // ours: after the seek no end of the earlier run can come.
            beginRun(output, pipeline);
        } else {
            // The first run's count began with the pipeline: it holds the
            // buffer that readied it.
            postRunBegun(pipeline, run);
        }
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
    });
    m_playing = true;
}

void GstPlayerEngine::stop()
{
    if (!m_thread)
        throw EMCIDeviceError(QStringLiteral("No MCI device open"));
    m_thread->post([](GstElement *pipeline) { gst_element_set_state(pipeline, GST_STATE_PAUSED); });
    forgetPendingMessages();
    m_failureWanted = false;
    m_openTold = true;
    m_playing = false;
    ++m_run;
}

void GstPlayerEngine::close()
{
    release();
}

bool GstPlayerEngine::isOpen() const
{
    return m_thread != nullptr;
}

bool GstPlayerEngine::isPlaying() const
{
    return m_playing;
}

void GstPlayerEngine::setAudioSinkFactory(SinkFactory factory)
{
    m_audioSinkFactory = std::move(factory);
}

// The volume element's lock is only ever held for a buffer's worth of
// arithmetic, never while the output waits for the server.
void GstPlayerEngine::setRise(bool on)
{
    m_rise = on;
    if (!m_gain)
        return;
    if (on)
        RiseControl::apply(m_gain.get(), "volume", 1.0, 0);
    else
        RiseControl::remove(m_gain.get(), "volume", 1.0);
}

void GstPlayerEngine::setOpenTimeout(int milliseconds)
{
    m_openTimer.setInterval(milliseconds);
}

void GstPlayerEngine::setAlarmStream(bool alarm)
{
    m_alarmStream = alarm;
}

void GstPlayerEngine::setVideoSinkFactory(SinkFactory factory)
{
    m_videoSinkFactory = std::move(factory);
}
