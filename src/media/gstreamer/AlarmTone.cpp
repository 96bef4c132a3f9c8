/*
 * Plays the beeps through a GStreamer pipeline whose state changes are posted to its own thread,
 * while the flags here follow what it reports. prepare() and start() both reach make(), which
 * builds a pipeline if there is none and asks for READY; play() then asks for PLAYING. The results
 * return as bus messages, which handleBusMessages() turns into readiness, a call of the started
 * handler or a failure. A tone that fails while sounding is made again once, after a delay.
 */
#include "AlarmTone.h"

#include "AudioOutput.h"
#include "RiseControl.h"

#include <gst/gst.h>

namespace {

constexpr int sampleRate = 44100;
constexpr int remakeDelayMs = 300;
constexpr double fullVolume = 0.7;
const char sourceName[] = "tone-source";
// Eighths of a second: beep, beep, pause, beep, beep, pause, pause, pause.
constexpr int slicesPerSecond = 8;
constexpr bool beepSlices[slicesPerSecond] = { true, true, false, true, true, false, false, false };

// Silences the slices between the beeps.
GstPadProbeReturn shapeBeeps(GstPad *, GstPadProbeInfo *info, gpointer)
{
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer || !GST_BUFFER_OFFSET_IS_VALID(buffer))
        return GST_PAD_PROBE_OK;
    // The offset counts samples and a slice is 44100 / 8 = 5512 of them in whole numbers: a buffer
    // at 11024 is slice 2, a pause, and one at 44096 is slice 8, which wraps to 0, a beep.
    const guint64 slice = GST_BUFFER_OFFSET(buffer) / (sampleRate / slicesPerSecond);
    if (beepSlices[slice % slicesPerSecond])
        return GST_PAD_PROBE_OK;
    // This may hand back a copy in place of the buffer it was given, so the result has to be put
    // into info again below.
    buffer = gst_buffer_make_writable(buffer);
    gst_buffer_memset(buffer, 0, 0, gst_buffer_get_size(buffer));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    return GST_PAD_PROBE_OK;
}

} // namespace

AlarmTone::AlarmTone()
{
    m_remake.setSingleShot(true);
    m_remake.setInterval(remakeDelayMs);
    QObject::connect(&m_remake, &QTimer::timeout, &m_remake, [this] {
        // failed() left m_sounding true for the wait; it is cleared if no new tone can be made.
        if (!play())
            m_sounding = false;
    });
}

AlarmTone::~AlarmTone()
{
    stop();
}

void AlarmTone::setSinkFactory(PlayerEngine::SinkFactory factory)
{
    m_sinkFactory = std::move(factory);
}

void AlarmTone::setStartedHandler(std::function<void()> handler)
{
    m_startedHandler = std::move(handler);
}

GstElementPtr AlarmTone::createPipeline() const
{
    GstElementPtr pipeline(gst_pipeline_new("alarm-tone"));
    gst_object_ref_sink(pipeline.get());
    GstElement *source = gst_element_factory_make("audiotestsrc", sourceName);
    GstElement *format = gst_element_factory_make("capsfilter", nullptr);
    GstElement *convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement *resample = gst_element_factory_make("audioresample", nullptr);
    GstElement *sink = m_sinkFactory ? m_sinkFactory() : AudioOutput::create(AudioOutput::Purpose::Alarm);
    for (GstElement *element : { source, format, convert, resample, sink }) {
        if (!element)
            return nullptr;
        gst_bin_add(GST_BIN(pipeline.get()), element);
    }
    // Each buffer holds exactly one slice, so shapeBeeps can silence whole buffers.
    g_object_set(source, "wave", 0 /* sine */, "freq", 880.0, "volume", fullVolume,
                 "samplesperbuffer", sampleRate / slicesPerSecond, nullptr);
    GstCaps *caps = gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, sampleRate,
                                        "channels", G_TYPE_INT, 1, nullptr);
    g_object_set(format, "caps", caps, nullptr);
    gst_caps_unref(caps);
    if (!gst_element_link_many(source, format, convert, resample, sink, nullptr))
        return nullptr;
    // The probe sits ahead of the converters, where buffers still have the source's size, rate and
    // offsets that shapeBeeps counts by.
    const GstPadPtr output(gst_element_get_static_pad(format, "src"));
    gst_pad_add_probe(output.get(), GST_PAD_PROBE_TYPE_BUFFER, shapeBeeps, nullptr, nullptr);
    return pipeline;
}

bool AlarmTone::make()
{
    // A pipeline that exists is kept, ready or not. The members are filled only after both checks
    // below, so a failed attempt leaves nothing behind and the next call tries afresh.
    if (m_thread)
        return true;
    GstElementPtr pipeline = createPipeline();
    if (!pipeline)
        return false;
    GstBusPtr bus(gst_element_get_bus(pipeline.get()));
    GPollFD pollFd{-1, 0, 0};
    gst_bus_get_pollfd(bus.get(), &pollFd);
    if (pollFd.fd < 0) {
        // No descriptor was left for the bus: nothing it says would be read.
        m_retirer.retire(std::make_unique<PipelineThread>(std::move(pipeline)));
        return false;
    }
    m_busNotifier = std::make_unique<QSocketNotifier>(pollFd.fd, QSocketNotifier::Read);
    QObject::connect(m_busNotifier.get(), &QSocketNotifier::activated, m_busNotifier.get(),
                     [this] { handleBusMessages(); });
    m_bus = std::move(bus);
    m_thread = std::make_unique<PipelineThread>(std::move(pipeline));
    m_ready = false;
    // Not PAUSED: a sink's paused stream has the sound server asked for its
    // timing, over and over, while nothing plays.
    m_thread->post([](GstElement *pipeline) { PipelineThread::changeState(pipeline, GST_STATE_READY); });
    return true;
}

ToneEngine::Preparation AlarmTone::prepare()
{
    // A failure that arrived on the bus after an earlier call had returned Pending is told here,
    // once; the call after that makes a new attempt.
    if (m_preparationFailed) {
        m_preparationFailed = false;
        return Preparation::Failed;
    }
    if (!make())
        return Preparation::Failed;
    return m_ready ? Preparation::Ready : Preparation::Pending;
}

bool AlarmTone::play()
{
    const bool ready = m_thread && m_ready;
    if (!make())
        return false;
    // The source reads its volume at each buffer, on the pipeline's threads.
    if (const GstElementPtr source{gst_bin_get_by_name(GST_BIN(m_thread->pipeline()), sourceName)}) {
        if (m_riseBegun.isValid())
            RiseControl::apply(source.get(), "volume", fullVolume, m_riseBegun.elapsed());
        else
            RiseControl::remove(source.get(), "volume", fullVolume);
    }
    m_thread->post([](GstElement *pipeline) { PipelineThread::changeState(pipeline, GST_STATE_PLAYING); });
    m_sounding = true;
    // A tone that already waited in READY is told as started now; otherwise the PLAYING message
    // does it. m_sounding must be set by then, or started() returns without telling.
    if (ready)
        started();
    return true;
}

bool AlarmTone::start()
{
    if (m_sounding)
        return true;
    // Cleared here and not in play(), which the remake timer also calls: a remade tone neither
    // earns another remake nor calls the started handler twice.
    m_remade = false;
    m_startTold = false;
    return play();
}

void AlarmTone::started()
{
    if (!m_sounding || m_startTold)
        return;
    m_startTold = true;
    if (m_startedHandler)
        m_startedHandler();
}

void AlarmTone::release()
{
    // The notifier goes before the bus, whose descriptor it watches.
    m_busNotifier.reset();
    m_bus.reset();
    m_retirer.retire(std::move(m_thread));
    m_ready = false;
    m_sounding = false;
}

void AlarmTone::handleBusMessages()
{
    bool failure = false;
    bool ready = false;
    bool playing = false;
    // The queue is emptied before anything is acted on, and a failure outweighs a READY or PLAYING
    // read with it.
    while (m_bus) {
        const GstMessagePtr message(gst_bus_pop(m_bus.get()));
        if (!message)
            break;
        if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) {
            failure = true;
        } else if (const auto outcome = PipelineThread::outcomeOf(message.get())) {
            failure = failure || outcome->result == GST_STATE_CHANGE_FAILURE;
            ready = ready || outcome->state == GST_STATE_READY;
            playing = playing || outcome->state == GST_STATE_PLAYING;
        }
    }
    if (failure) {
        failed();
        return;
    }
    m_ready = m_ready || ready;
    if (playing)
        started();
}

// Made again if it was sounding, once the failed pipeline has let go of its
// sink's connection, which a new sink would share; else when next needed.
void AlarmTone::failed()
{
    // Read first, because release() clears it.
    const bool wasSounding = m_sounding;
    release();
    if (!wasSounding) {
        m_preparationFailed = true;
    } else if (!m_remade) {
        // Only one remake for each start(): after a second failure m_sounding stays false, as
        // release() left it.
        m_remade = true;
        // Set again so that isSounding() holds through the wait and a start() meanwhile does not
        // make a second tone.
        m_sounding = true;
        m_remake.start();
    }
}

void AlarmTone::stop()
{
    // Without this a remake still waiting would bring the tone back after the stop.
    m_remake.stop();
    release();
}

void AlarmTone::setRise(const QElapsedTimer &begun)
{
    m_riseBegun = begun;
}

void AlarmTone::setRemakeDelay(int milliseconds)
{
    m_remake.setInterval(milliseconds);
}

bool AlarmTone::isSounding() const
{
    return m_sounding;
}
