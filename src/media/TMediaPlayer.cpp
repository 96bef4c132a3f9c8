#include "TMediaPlayer.h"

#include "EMCIDeviceError.h"
#include "GstHandles.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <gst/gst.h>

#include <optional>

namespace {

// An alarm file is local, so a file that is not ready by then never will be.
constexpr GstClockTime openTimeout = 5 * GST_SECOND;

const QString unknownError = QStringLiteral("Unknown error code");

constexpr gdouble alarmSynthGain = 0.8;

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

// Waits until the pipeline, set to PAUSED, holds its first data; returns
// GStreamer's reason when it never will.
std::optional<QString> prerollError(GstElement *pipeline, GstBus *bus)
{
    switch (gst_element_set_state(pipeline, GST_STATE_PAUSED)) {
    case GST_STATE_CHANGE_FAILURE: {
        const GstMessagePtr message(gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR));
        return message ? errorText(message.get()) : unknownError;
    }
    case GST_STATE_CHANGE_ASYNC: {
        const GstMessagePtr message(gst_bus_timed_pop_filtered(
                bus, openTimeout, GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR)));
        if (!message)
            return unknownError;
        if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR)
            return errorText(message.get());
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

void ensureGStreamer()
{
    static const bool initialized = [] {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
        // playbin tries every window sink until one opens. Where no X11 or
        // Wayland sink can (no display), DirectFB's crashes the process and
        // GTK-Wayland's waits for the main loop that Open() is blocking.
        for (const char *name : { "dfbvideosink", "gtkwaylandsink" }) {
            const GstPluginFeaturePtr sink(
                    gst_registry_lookup_feature(gst_registry_get(), name));
            if (sink)
                gst_plugin_feature_set_rank(sink.get(), GST_RANK_NONE);
        }
        return true;
    }();
    Q_UNUSED(initialized);
}

// FluidSynth's default gain is meant for mixing; an alarm tune must be
// heard across a bedroom.
void louderSynthesiser(GstBin *, GstBin *, GstElement *element, gpointer)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    if (factory && g_str_equal(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "fluiddec"))
        g_object_set(element, "synth-gain", alarmSynthGain, nullptr);
}

} // namespace

class TMediaPlayer::Private
{
public:
    explicit Private(TMediaPlayer *q) : q(q) { }

    GstElementPtr createPipeline(const QString &fileName) const;
    void release();
    void forgetPendingMessages();
    void handleBusMessages();

    TMediaPlayer *const q;
    QString fileName;
    SinkFactory audioSinkFactory;
    SinkFactory videoSinkFactory;
    GstElementPtr pipeline;
    GstBusPtr bus;
    std::unique_ptr<QSocketNotifier> busNotifier;
    bool playing = false;
};

GstElementPtr TMediaPlayer::Private::createPipeline(const QString &name) const
{
    // Reading a pipe or a device never ends, and GStreamer would block in it.
    const QFileInfo file(name);
    if (file.exists() && !file.isFile() && !file.isDir())
        throw EMCIDeviceError(unknownError);

    GError *rawError = nullptr;
    const GCharPtr uri(gst_filename_to_uri(QFile::encodeName(name).constData(), &rawError));
    const GErrorPtr uriError(rawError);
    if (!uri)
        throw EMCIDeviceError(errorText(uriError.get()));

    GstElementPtr playbin(gst_element_factory_make("playbin", nullptr));
    if (!playbin)
        throw EMCIDeviceError(unknownError);
    gst_object_ref_sink(playbin.get());

    g_object_set(playbin.get(), "uri", uri.get(), nullptr);
    g_signal_connect(playbin.get(), "deep-element-added", G_CALLBACK(louderSynthesiser), nullptr);
    if (audioSinkFactory) {
        if (GstElement *sink = audioSinkFactory())
            g_object_set(playbin.get(), "audio-sink", sink, nullptr);
    }
    if (videoSinkFactory) {
        if (GstElement *sink = videoSinkFactory())
            g_object_set(playbin.get(), "video-sink", sink, nullptr);
    }
    return playbin;
}

void TMediaPlayer::Private::release()
{
    busNotifier.reset();
    bus.reset();
    if (pipeline)
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    pipeline.reset();
    playing = false;
}

// Messages not yet handled tell of the run that Play() or Stop() replaces:
// its end must not end the next one.
void TMediaPlayer::Private::forgetPendingMessages()
{
    while (GstMessagePtr(gst_bus_pop(bus.get()))) {
    }
}

void TMediaPlayer::Private::handleBusMessages()
{
    while (bus) {
        const GstMessagePtr message(gst_bus_pop(bus.get()));
        if (!message)
            return;
        switch (GST_MESSAGE_TYPE(message.get())) {
        case GST_MESSAGE_EOS:
            playing = false;
            // Last, and nothing after it: a slot may close or delete the player.
            emit q->finished();
            return;
        case GST_MESSAGE_ERROR:
            // READY stops the streaming threads but keeps the file open;
            // Play() prerolls again from the beginning.
            gst_element_set_state(pipeline.get(), GST_STATE_READY);
            playing = false;
            break;
        default:
            break;
        }
    }
}

TMediaPlayer::TMediaPlayer(QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(this))
{
    ensureGStreamer();
}

TMediaPlayer::~TMediaPlayer()
{
    d->release();
}

QString TMediaPlayer::FileName() const
{
    return d->fileName;
}

void TMediaPlayer::setFileName(const QString &fileName)
{
    d->fileName = fileName;
}

void TMediaPlayer::Open()
{
    Close();

    GstElementPtr pipeline = d->createPipeline(d->fileName);
    GstBusPtr bus(gst_element_get_bus(pipeline.get()));

    if (const std::optional<QString> error = prerollError(pipeline.get(), bus.get())) {
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        throw EMCIDeviceError(*error);
    }

    GPollFD pollFd;
    gst_bus_get_pollfd(bus.get(), &pollFd);
    d->busNotifier = std::make_unique<QSocketNotifier>(pollFd.fd, QSocketNotifier::Read);
    connect(d->busNotifier.get(), &QSocketNotifier::activated, this,
            [this] { d->handleBusMessages(); });

    d->pipeline = std::move(pipeline);
    d->bus = std::move(bus);
}

void TMediaPlayer::Play()
{
    if (!d->pipeline)
        throw EMCIDeviceError(QStringLiteral("No MCI device open"));
    d->forgetPendingMessages();
    // Fails harmlessly after an error left the pipeline in READY, where
    // going to PLAYING starts from the beginning anyway.
    gst_element_seek_simple(d->pipeline.get(), GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0);
    gst_element_set_state(d->pipeline.get(), GST_STATE_PLAYING);
    d->playing = true;
}

void TMediaPlayer::Stop()
{
    if (!d->pipeline)
        throw EMCIDeviceError(QStringLiteral("No MCI device open"));
    gst_element_set_state(d->pipeline.get(), GST_STATE_PAUSED);
    d->forgetPendingMessages();
    d->playing = false;
}

void TMediaPlayer::Close()
{
    d->release();
}

bool TMediaPlayer::isOpen() const
{
    return d->pipeline != nullptr;
}

bool TMediaPlayer::isPlaying() const
{
    return d->playing;
}

void TMediaPlayer::setAudioSinkFactory(SinkFactory factory)
{
    d->audioSinkFactory = std::move(factory);
}

void TMediaPlayer::setVideoSinkFactory(SinkFactory factory)
{
    d->videoSinkFactory = std::move(factory);
}
