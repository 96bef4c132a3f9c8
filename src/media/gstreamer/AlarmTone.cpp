/*
 * Plays a beeping sine through a GStreamer pipeline whose pad probe blanks the pauses. prepare()
 * builds the pipeline and leaves it in READY, play() sets it going, and release() takes it down
 * with its bus. Bus messages reach Qt's event loop through a socket notifier; an error there
 * releases the pipeline and, if the tone was sounding, makes it again once after a short delay.
 * m_sounding tells a sounding tone from one merely prepared.
 */
#include "AlarmTone.h"

#include "AudioOutput.h"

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
    // The offset counts samples and a slice is 44100 / 8 = 5512 of them, the same figure as
    // samplesperbuffer, so each buffer is one slice. Offset 16536 is slice 3, a beep; 27560 is
    // slice 5, a pause.
    const guint64 slice = GST_BUFFER_OFFSET(buffer) / (sampleRate / slicesPerSecond);
    if (beepSlices[slice % slicesPerSecond])
        return GST_PAD_PROBE_OK;
    // May return a copy and give up the old buffer, so the result must be put back into the probe
    // info below.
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
    // The timer itself is the context object, because AlarmTone is no QObject.
    QObject::connect(&m_remake, &QTimer::timeout, &m_remake, [this] { play(); });
}

AlarmTone::~AlarmTone()
{
    stop();
}

void AlarmTone::setSinkFactory(PlayerEngine::SinkFactory factory)
{
    m_sinkFactory = std::move(factory);
}

GstElementPtr AlarmTone::createPipeline() const
{
    GstElementPtr pipeline(gst_pipeline_new("alarm-tone"));
    // A new pipeline has a floating reference; this makes it a real one for the smart pointer to
    // own.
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
    // Takes in the stored gain, so a volume set while no pipeline existed still holds: a gain of
    // 0.5 gives 0.35.
    g_object_set(source, "wave", 0 /* sine */, "freq", 880.0, "volume", fullVolume * m_volume,
                 "samplesperbuffer", sampleRate / slicesPerSecond, nullptr);
    GstCaps *caps = gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, sampleRate,
                                        "channels", G_TYPE_INT, 1, nullptr);
    g_object_set(format, "caps", caps, nullptr);
    gst_caps_unref(caps);
    if (!gst_element_link_many(source, format, convert, resample, sink, nullptr))
        return nullptr;
    // The probe sits ahead of the resampler, where offsets still count at 44100 a second whatever
    // rate the sink takes.
    const GstPadPtr output(gst_element_get_static_pad(format, "src"));
    gst_pad_add_probe(output.get(), GST_PAD_PROBE_TYPE_BUFFER, shapeBeeps, nullptr, nullptr);
    return pipeline;
}

bool AlarmTone::prepare()
{
    if (m_pipeline)
        return true;
    GstElementPtr pipeline = createPipeline();
    if (!pipeline)
        return false;
    // Not PAUSED: a sink's paused stream has the sound server asked for its
    // timing, over and over, while nothing plays.
    if (gst_element_set_state(pipeline.get(), GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        m_retirer.retire(std::move(pipeline));
        return false;
    }
    m_bus.reset(gst_element_get_bus(pipeline.get()));
    GPollFD pollFd;
    // The bus offers a descriptor that becomes readable when messages wait, so no GLib main loop
    // is needed to hear of errors.
    gst_bus_get_pollfd(m_bus.get(), &pollFd);
    m_busNotifier = std::make_unique<QSocketNotifier>(pollFd.fd, QSocketNotifier::Read);
    QObject::connect(m_busNotifier.get(), &QSocketNotifier::activated, m_busNotifier.get(),
                     [this] { handleBusMessages(); });
    // Set last: a pipeline in m_pipeline always has its bus and notifier in place.
    m_pipeline = std::move(pipeline);
    return true;
}

bool AlarmTone::play()
{
    if (!prepare())
        return false;
    if (gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        release();
        return false;
    }
    m_sounding = true;
    return true;
}

bool AlarmTone::start()
{
    if (m_sounding)
        return true;
    // Each new start earns one fresh attempt at remaking the tone.
    m_remade = false;
    if (play())
        return true;
    // A prepared tone whose sound server has gone fails only now.
    m_remade = true;
    // The failed pipeline was released, so this builds a new one. With m_remade set, a later bus
    // error will not remake it again.
    return play();
}

void AlarmTone::release()
{
    // The notifier goes before the bus, which owns the descriptor it watches.
    m_busNotifier.reset();
    m_bus.reset();
    m_retirer.retire(std::move(m_pipeline));
    m_sounding = false;
}

void AlarmTone::handleBusMessages()
{
    bool failed = false;
    // Empties the bus, remembering whether an error was among the messages, before the pipeline is
    // touched.
    while (m_bus) {
        const GstMessagePtr message(gst_bus_pop(m_bus.get()));
        if (!message)
            break;
        failed = failed || GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR;
    }
    if (!failed)
        return;
    // Made again if it was sounding, once the failed pipeline has let go
    // of its sink's connection, which a new sink would share; else when
    // next needed.
    const bool wasSounding = m_sounding;
    release();
    if (wasSounding && !m_remade) {
        m_remade = true;
        // Counts as sounding through the 300 ms wait, so a start() meanwhile returns at once and
        // builds no second pipeline.
        m_sounding = true;
        m_remake.start();
    }
}

void AlarmTone::stop()
{
    // A pending remake would otherwise start the tone again after it was stopped. A tone merely
    // prepared is dropped here too, and the next prepare() or start() builds another.
    m_remake.stop();
    release();
}

void AlarmTone::setVolume(double gain)
{
    // Kept for the next pipeline; one that exists is changed at its source as well, while it
    // plays.
    m_volume = gain;
    if (!m_pipeline)
        return;
    const GstElementPtr source(gst_bin_get_by_name(GST_BIN(m_pipeline.get()), sourceName));
    if (source)
        g_object_set(source.get(), "volume", fullVolume * gain, nullptr);
}

bool AlarmTone::isSounding() const
{
    return m_sounding;
}
