#include "TMediaPlayer.h"

#include "EMCIDeviceError.h"
#include "GstHandles.h"
#include "LocalFileGuard.h"
#include "PipelineRetirer.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <gst/gst.h>

#include <QThreadPool>

#include <atomic>
#include <mutex>

namespace {

// An alarm file is local, so a file that is not ready by then never will be.
constexpr int openTimeoutMs = 5000;

const QString unknownError = QStringLiteral("Unknown error code");

constexpr gdouble alarmSynthGain = 0.8;

const char audioCountKey[] = "quillbell-audio-buffers";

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

std::once_flag gstreamerLoaded;

void loadGStreamerOnce()
{
    std::call_once(gstreamerLoaded, [] {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
        // playbin tries every window sink until one opens. Where no X11 or
        // Wayland sink can (no display), DirectFB's crashes the process and
        // GTK-Wayland's waits for a GLib main loop that never runs here.
        for (const char *name : { "dfbvideosink", "gtkwaylandsink" }) {
            const GstPluginFeaturePtr sink(
                    gst_registry_lookup_feature(gst_registry_get(), name));
            if (sink)
                gst_plugin_feature_set_rank(sink.get(), GST_RANK_NONE);
        }
        LocalFileGuard::excludeStreamingDecoders();
    });
}

// FluidSynth's default gain is meant for mixing; an alarm tune must be
// heard across a bedroom.
void louderSynthesiser(GstBin *, GstBin *, GstElement *element, gpointer)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    if (factory && g_str_equal(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "fluiddec"))
        g_object_set(element, "synth-gain", alarmSynthGain, nullptr);
}

GstPadProbeReturn countAudio(GstPad *, GstPadProbeInfo *info, gpointer counter)
{
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (buffer && gst_buffer_get_size(buffer) > 0 && !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_GAP))
        ++*static_cast<std::atomic<int> *>(counter);
    return GST_PAD_PROBE_OK;
}

void deleteCounter(gpointer counter)
{
    delete static_cast<std::atomic<int> *>(counter);
}

std::atomic<int> &audioBuffers(GstElement *pipeline)
{
    return *static_cast<std::atomic<int> *>(g_object_get_data(G_OBJECT(pipeline), audioCountKey));
}

} // namespace

class TMediaPlayer::Private
{
public:
    explicit Private(TMediaPlayer *q) : q(q) { }

    GstElementPtr createPipeline(const QString &fileName) const;
    void release();
    void fail(const QString &text);
    // ASYNC_DONE and ELEMENT mean the same whenever they are read; true if
    // the message was one of them.
    bool handleProgress(GstMessage *message);
    void forgetPendingMessages();
    void handleBusMessages();
    void prerolled();

    TMediaPlayer *const q;
    QString fileName;
    SinkFactory audioSinkFactory;
    SinkFactory videoSinkFactory;
    GstElementPtr pipeline;
    GstBusPtr bus;
    std::unique_ptr<QSocketNotifier> busNotifier;
    QTimer openTimer;
    PipelineRetirer retirer;
    bool opening = false;
    bool failureWanted = true;
    bool playing = false;
};

GstElementPtr TMediaPlayer::Private::createPipeline(const QString &name) const
{
    // Reading a pipe or a device never ends, and GStreamer would block in it.
    const QFileInfo file(name);
    if (file.exists() && !file.isFile() && !file.isDir())
        throw EMCIDeviceError(unknownError);

    GError *rawError = nullptr;
    const QByteArray localName = QFile::encodeName(name);
    const GCharPtr uri(gst_filename_to_uri(localName.constData(), &rawError));
    const GErrorPtr uriError(rawError);
    if (!uri)
        throw EMCIDeviceError(errorText(uriError.get()));
    GCharPtr path(g_filename_from_uri(uri.get(), nullptr, nullptr));

    GstElementPtr playbin(gst_element_factory_make("playbin", nullptr));
    if (!playbin || !path)
        throw EMCIDeviceError(unknownError);
    gst_object_ref_sink(playbin.get());

    LocalFileGuard::install(playbin.get(), path.get());
    g_object_set(playbin.get(), "uri", uri.get(), nullptr);
    g_signal_connect(playbin.get(), "deep-element-added", G_CALLBACK(louderSynthesiser), nullptr);

    GstElement *audioSink = audioSinkFactory ? audioSinkFactory()
                                             : gst_element_factory_make("autoaudiosink", nullptr);
    if (audioSink) {
        auto *counter = new std::atomic<int>(0);
        g_object_set_data_full(G_OBJECT(playbin.get()), audioCountKey, counter, deleteCounter);
        const GstPadPtr input(gst_element_get_static_pad(audioSink, "sink"));
        if (input)
            gst_pad_add_probe(input.get(), GST_PAD_PROBE_TYPE_BUFFER, countAudio, counter, nullptr);
        g_object_set(playbin.get(), "audio-sink", audioSink, nullptr);
    }
    GstElement *videoSink = nullptr;
    if (videoSinkFactory)
        videoSink = videoSinkFactory();
    else if (const char *sinkName = videoSinkName())
        videoSink = gst_element_factory_make(sinkName, nullptr);
    if (videoSink)
        g_object_set(playbin.get(), "video-sink", videoSink, nullptr);
    return playbin;
}

void TMediaPlayer::Private::release()
{
    openTimer.stop();
    busNotifier.reset();
    bus.reset();
    retirer.retire(std::move(pipeline));
    opening = false;
    playing = false;
}

void TMediaPlayer::Private::fail(const QString &text)
{
    const bool wanted = failureWanted;
    release();
    if (wanted)
        emit q->failed(text);
}

// Messages not yet handled tell of the run that Play() or Stop() replaces:
// its end must not end the next one. Those of a pending open stay its own.
bool TMediaPlayer::Private::handleProgress(GstMessage *message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ASYNC_DONE:
        if (opening)
            prerolled();
        return true;
    case GST_MESSAGE_ELEMENT:
        LocalFileGuard::inspect(pipeline.get(), message);
        return true;
    default:
        return false;
    }
}

void TMediaPlayer::Private::forgetPendingMessages()
{
    while (GstMessagePtr message{gst_bus_pop(bus.get())}) {
        if (handleProgress(message.get()))
            continue;
        if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR && opening) {
            // Handled from the event loop, as if it had come a moment later.
            gst_bus_post(bus.get(), message.release());
            return;
        }
    }
}

void TMediaPlayer::Private::prerolled()
{
    opening = false;
    openTimer.stop();
}

void TMediaPlayer::Private::handleBusMessages()
{
    while (bus) {
        const GstMessagePtr message(gst_bus_pop(bus.get()));
        if (!message)
            return;
        if (handleProgress(message.get()))
            continue;
        switch (GST_MESSAGE_TYPE(message.get())) {
        case GST_MESSAGE_EOS: {
            playing = false;
            const bool silent = audioBuffers(pipeline.get()) == 0;
            // Last, and nothing after it: a slot may close or delete the player.
            const QPointer<TMediaPlayer> alive(q);
            if (silent)
                emit q->soundFailed();
            if (alive)
                emit q->finished();
            return;
        }
        case GST_MESSAGE_ERROR: {
            if (opening) {
                fail(LocalFileGuard::refused(pipeline.get()) || LocalFileGuard::looksLikePlaylist(fileName)
                             ? LocalFileGuard::refusalText()
                             : errorText(message.get()));
                return;
            }
            // READY stops the streaming threads but keeps the file open;
            // Play() prerolls again from the beginning.
            gst_element_set_state(pipeline.get(), GST_STATE_READY);
            const bool wasPlaying = playing;
            playing = false;
            if (wasPlaying) {
                emit q->soundFailed();
                return;
            }
            break;
        }
        default:
            break;
        }
    }
}

TMediaPlayer::TMediaPlayer(QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(this))
{
    d->openTimer.setSingleShot(true);
    d->openTimer.setInterval(openTimeoutMs);
    connect(&d->openTimer, &QTimer::timeout, this, [this] { d->fail(unknownError); });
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

void TMediaPlayer::loadGStreamer()
{
    loadGStreamerOnce();
}

void TMediaPlayer::loadGStreamerInBackground()
{
    static std::once_flag started;
    std::call_once(started, [] { QThreadPool::globalInstance()->start(loadGStreamerOnce); });
}

void TMediaPlayer::Open()
{
    Close();
    loadGStreamerOnce();

    GstElementPtr pipeline = d->createPipeline(d->fileName);
    GstBusPtr bus(gst_element_get_bus(pipeline.get()));

    const GstStateChangeReturn change = gst_element_set_state(pipeline.get(), GST_STATE_PAUSED);
    if (change == GST_STATE_CHANGE_FAILURE) {
        const GstMessagePtr message(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR));
        const QString text = !message ? unknownError
                : LocalFileGuard::refused(pipeline.get()) ? LocalFileGuard::refusalText()
                                                          : errorText(message.get());
        d->retirer.retire(std::move(pipeline));
        throw EMCIDeviceError(text);
    }

    GPollFD pollFd;
    gst_bus_get_pollfd(bus.get(), &pollFd);
    d->busNotifier = std::make_unique<QSocketNotifier>(pollFd.fd, QSocketNotifier::Read);
    connect(d->busNotifier.get(), &QSocketNotifier::activated, this,
            [this] { d->handleBusMessages(); });

    d->pipeline = std::move(pipeline);
    d->bus = std::move(bus);
    d->failureWanted = true;
    d->opening = change == GST_STATE_CHANGE_ASYNC;
    if (d->opening)
        d->openTimer.start();
}

void TMediaPlayer::Play()
{
    if (!d->pipeline)
        throw EMCIDeviceError(QStringLiteral("No MCI device open"));
    d->forgetPendingMessages();
    audioBuffers(d->pipeline.get()) = 0;
    // While the file is still being opened the pipeline goes on to play
    // once it is ready, from the beginning.
    if (!d->opening) {
        // Fails harmlessly after an error left the pipeline in READY, where
        // going to PLAYING starts from the beginning anyway.
        gst_element_seek_simple(d->pipeline.get(), GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0);
    }
    gst_element_set_state(d->pipeline.get(), GST_STATE_PLAYING);
    d->playing = true;
}

void TMediaPlayer::Stop()
{
    if (!d->pipeline)
        throw EMCIDeviceError(QStringLiteral("No MCI device open"));
    gst_element_set_state(d->pipeline.get(), GST_STATE_PAUSED);
    d->forgetPendingMessages();
    d->failureWanted = false;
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
