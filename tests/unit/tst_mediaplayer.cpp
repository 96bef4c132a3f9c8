/*
 * Drives TMediaPlayer and AlarmSounds through GStreamer pipelines whose outputs are replaced by
 * probes, so that what would be heard or seen is counted. The media files are rendered once into a
 * temporary directory that becomes the current one; a test then sets sink factories, opens and
 * plays a file, and waits with the SOON macros. GStreamer's streaming threads fill the probes
 * while the test's thread runs the event loop that delivers the player's signals. Some tests talk
 * to a PulseAudio server started as a child process, or change state of the whole process such as
 * its descriptor limit, and put it back through guards and destructors.
 */
#include <QLocalServer>
#include <QLocalSocket>
#include <QTcpServer>
#include <QtTest>

#include "AlarmSounds.h"
#include "EMCIDeviceError.h"
#include "GstHandles.h"
#include "LocalFileGuard.h"
#include "Soon.h"
#include "TMediaPlayer.h"
#include "TestMedia.h"
#include "VolumeRise.h"

#include <gst/gst.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// What Play and Stop must raise when no file is open.
const QString noDevice = QStringLiteral("No MCI device open");

// GStreamer's own wording for an error, in the language it will speak.
QString gstreamerText(GQuark domain, gint code)
{
    // The function returns a newly allocated text that the caller has to free, hence the owning
    // pointer.
    const GCharPtr text(gst_error_get_message(domain, code));
    return QString::fromUtf8(text.get());
}

// A C major arpeggio of sixteenth notes at the default 120 beats per minute.
QByteArray arpeggio()
{
    QByteArray events;
    for (const char note : { 60, 64, 67 }) {
        // Each note is switched on at once and off 24 ticks (0x18) later. The lengths are given
        // because the first string begins with a zero byte, at which a plain C string would end.
        events.append("\x00\x90", 2).append(note).append(char(100));
        events.append("\x18\x80", 2).append(note).append(char(0));
    }
    return TestMedia::midiFile(events);
}

// Output sinks for a player that count what reaches them, in real time
// or, where only what arrives matters, as fast as it comes.
// The loudest sample of a buffer of floats; none where it cannot be read.
std::optional<float> peakOf(GstBuffer *buffer)
{
    GstMapInfo map;
    // The caller has to treat an unreadable buffer apart from a silent one, which gives 0.
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return std::nullopt;
    // Holds only for buffers behind the F32LE filter that both probes put before their sink.
    const auto *samples = reinterpret_cast<const float *>(map.data);
    float peak = 0;
    for (gsize i = 0; i < map.size / sizeof(float); ++i)
        peak = std::max(peak, std::abs(samples[i]));
    gst_buffer_unmap(buffer, &map);
    return peak;
}

// Callbacks on GStreamer's threads raise the counters and the test's thread reads them, hence the
// atomics. The settings for holding audio or video are plain members and take effect when a sink
// is made, so they must be set before the player opens its file. Declare a probe before the player
// that uses it, so that it is destroyed after it.
class OutputProbe
{
public:
    enum class Pace { RealTime, AsFastAsItComes };

    // In real time the sink waits for the clock before each buffer; otherwise it takes a buffer as
    // soon as it is there.
    explicit OutputProbe(Pace pace = Pace::RealTime)
        : m_sync(pace == Pace::RealTime)
    {
        // A GWeakRef has to be initialised before it is set and must not be copied as bytes, one
        // more reason why the probe cannot be copied.
        g_weak_ref_init(&m_lastCapture, nullptr);
    }
    // GStreamer holds the address of this very object in its callbacks; a copy would not be the
    // one they reach.
    OutputProbe(const OutputProbe &) = delete;
    OutputProbe &operator=(const OutputProbe &) = delete;
    // A pipeline's last elements may be let go by GStreamer's own threads a
    // moment after the pipeline is down, and their sinks tell this probe
    // as they go: it outlives them.
    ~OutputProbe()
    {
        const QDeadlineTimer deadline(5000);
        while (liveAudioSinks > 0 && !deadline.hasExpired())
            QThread::msleep(1);
        // Ends the program rather than return, as a sink still alive would go on calling into a
        // destroyed probe.
        if (liveAudioSinks > 0)
            qFatal("An audio sink outlived its player by 5 s");
        g_weak_ref_clear(&m_lastCapture);
    }

    // Makes the output that the audio sink factories hand to a player or a tone. Its buffers are
    // counted through the handoff signal, its end through an event probe on the pad, and its
    // destruction through a weak reference. Gives null if the description cannot be built, for
    // instance when an element is not installed.
    GstElement *audioSink()
    {
        GError *rawError = nullptr;
        const QByteArray description = QByteArray("audioconvert ! audio/x-raw,format=F32LE"
                                                  " ! fakesink name=capture signal-handoffs=true sync=")
                + (m_sync ? "true" : "false");
        // TRUE gives the bin a pad of its own for the unlinked input of audioconvert, so that it
        // can be linked like a single sink.
        GstElement *bin = gst_parse_bin_from_description(description.constData(), TRUE, &rawError);
        const GErrorPtr error(rawError);
        if (error) {
            qWarning() << error->message;
            return nullptr;
        }
        // The lookup returns a reference of its own, which must be dropped again, or the sink
        // would never be destroyed and the probe's destructor would wait in vain.
        const GstElementPtr capture(gst_bin_get_by_name(GST_BIN(bin), "capture"));
        g_signal_connect(capture.get(), "handoff", G_CALLBACK(&OutputProbe::audioHandoff), this);
        const GstPadPtr input(gst_element_get_static_pad(capture.get(), "sink"));
        gst_pad_add_probe(input.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
                          &OutputProbe::audioEvent, this, nullptr);
        // Counted before the callback that counts down is registered, so the number cannot fall
        // below zero.
        ++liveAudioSinks;
        g_object_weak_ref(G_OBJECT(capture.get()), &OutputProbe::audioSinkGone, this);
        // Only the newest sink is remembered, and weakly: the probe does not keep it alive after
        // its pipeline.
        g_weak_ref_set(&m_lastCapture, capture.get());
        // A blocking probe, asked about each buffer before the sink gets it.
        if (m_audioHeldAfter > 0)
            gst_pad_add_probe(input.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_BLOCK | GST_PAD_PROBE_TYPE_BUFFER),
                              &OutputProbe::holdAudio, this, nullptr);
        return bin;
    }

    // The audio sinks made from now on take that many buffers, then keep
    // the rest of the stream, playing, until their pipeline goes down.
    void holdAudioAfter(int buffers) { m_audioHeldAfter = buffers; }

    // The last audio sink made has paused: once it has, no buffer already
    // on its way is rendered any more, it is kept for the next run.
    bool audioPaused()
    {
        // Gives a real reference, or null once the sink is gone, which counts as not paused.
        const GstElementPtr capture(static_cast<GstElement *>(g_weak_ref_get(&m_lastCapture)));
        GstState state = GST_STATE_VOID_PENDING;
        // A timeout of 0 asks for the state as it is now without waiting, so a caller can poll
        // this from the event loop.
        return capture && gst_element_get_state(capture.get(), &state, nullptr, 0) != GST_STATE_CHANGE_FAILURE
                && state == GST_STATE_PAUSED;
    }

    // Needs no conversion in front of it, as frames are only counted and their content is not
    // looked at.
    GstElement *videoSink()
    {
        GstElement *sink = gst_element_factory_make("fakesink", nullptr);
        g_object_set(sink, "sync", m_sync, "signal-handoffs", TRUE, nullptr);
        g_signal_connect(sink, "handoff", G_CALLBACK(&OutputProbe::videoHandoff), this);
        if (m_holdVideo) {
            // The pad is kept along with the probe's id, since releaseVideo() needs both to take
            // the block away.
            m_heldVideo.reset(gst_element_get_static_pad(sink, "sink"));
            m_videoHold = gst_pad_add_probe(m_heldVideo.get(),
                                            GstPadProbeType(GST_PAD_PROBE_TYPE_BLOCK | GST_PAD_PROBE_TYPE_BUFFER),
                                            &OutputProbe::holdAfterFirstFrame, this, nullptr);
        }
        return sink;
    }

    // The video sinks made from now on show their first frame and keep the
    // rest, and so the stream's end, until releaseVideo().
    void holdVideo() { m_holdVideo = true; }
    // Taking the blocking probe away lets the waiting streaming thread go on, to the end of the
    // stream. Sinks made later are not held, and a second call finds no pad and does nothing.
    void releaseVideo()
    {
        m_holdVideo = false;
        if (m_heldVideo)
            gst_pad_remove_probe(m_heldVideo.get(), m_videoHold);
        m_heldVideo.reset();
    }

    // The next audio buffer rendered records its position in the stream.
    void markNextPosition() { nextPosition = -1; }

    // The counters only grow. A test that asks what an action brought takes the number before it
    // and compares.
    std::atomic<int> loudBuffers = 0;
    std::atomic<int> quietBuffers = 0;
    std::atomic<int> frames = 0;
    // The time stamp in nanoseconds of the first buffer since markNextPosition(), or -1 while none
    // has come. A run that starts over gives 0.
    std::atomic<qint64> nextPosition = -1;
    // Stays true once set, so it tells only of the first end that reached a sink.
    std::atomic<bool> audioEnded = false;
    // Audio sinks made and not yet destroyed with their pipeline: once none
    // is left, nothing more can reach this probe from them.
    std::atomic<int> liveAudioSinks = 0;

private:
    static void audioSinkGone(gpointer probe, GObject *)
    {
        // Runs while the sink is being destroyed, so the object passed along is not touched.
        --static_cast<OutputProbe *>(probe)->liveAudioSinks;
    }

    static void audioHandoff(GstElement *, GstBuffer *buffer, GstPad *, OutputProbe *probe)
    {
        // A local copy, because a failed exchange overwrites it with the value found. Only the
        // first buffer after the mark is stored; for the later ones the position is no longer -1.
        qint64 unmarked = -1;
        probe->nextPosition.compare_exchange_strong(unmarked, qint64(GST_BUFFER_PTS(buffer)));

        const std::optional<float> peak = peakOf(buffer);
        if (!peak)
            return;
        // -60 dBFS: above rounding noise, well below even FluidSynth's
        // cautious default gain.
        if (*peak > 0.001f)
            ++probe->loudBuffers;
        else
            ++probe->quietBuffers;
    }

    static GstPadProbeReturn audioEvent(GstPad *, GstPadProbeInfo *info, gpointer probe)
    {
        // Seen at the sink's input, which is earlier than the player can learn of the end through
        // the bus.
        if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS)
            static_cast<OutputProbe *>(probe)->audioEnded = true;
        return GST_PAD_PROBE_OK;
    }

    static void videoHandoff(GstElement *, GstBuffer *, GstPad *, OutputProbe *probe)
    {
        ++probe->frames;
    }

    static GstPadProbeReturn holdAudio(GstPad *, GstPadProbeInfo *, gpointer probe)
    {
        auto *self = static_cast<OutputProbe *>(probe);
        // PASS lets this one buffer through, while OK leaves the pad blocked. With a limit of 5
        // the count runs from 0 to 4 for those let through, and the sixth buffer stays.
        return self->m_audioLetThrough++ < self->m_audioHeldAfter ? GST_PAD_PROBE_PASS : GST_PAD_PROBE_OK;
    }

    static GstPadProbeReturn holdAfterFirstFrame(GstPad *, GstPadProbeInfo *, gpointer probe)
    {
        // The counter belongs to the probe and not to a sink, so only the very first frame passes,
        // even if a second sink is made.
        return static_cast<OutputProbe *>(probe)->m_framesLetThrough++ == 0 ? GST_PAD_PROBE_PASS : GST_PAD_PROBE_OK;
    }

    const gboolean m_sync;
    GWeakRef m_lastCapture;
    bool m_holdVideo = false;
    GstPadPtr m_heldVideo;
    // Valid only together with m_heldVideo, the pad it was given for.
    gulong m_videoHold = 0;
    std::atomic<int> m_framesLetThrough = 0;
    int m_audioHeldAfter = 0;
    std::atomic<int> m_audioLetThrough = 0;
};

// An output that takes each buffer as fast as it comes, not in real time,
// and keeps each one's level by the run of the stream it belongs to: a
// run begins where the stream's time goes back.
class LevelProbe
{
public:
    // One buffer: its span of the stream in nanoseconds and its loudest sample, where 1 is full
    // scale.
    struct Level
    {
        GstClockTime start;
        GstClockTime end;
        float peak;
    };

    // As fast as it comes: half a minute of stream has to pass within a moment, so the sink does
    // not follow the clock.
    GstElement *audioSink()
    {
        GstElement *bin = gst_parse_bin_from_description(
                "audioconvert ! audio/x-raw,format=F32LE ! fakesink name=capture sync=false signal-handoffs=true",
                TRUE, nullptr);
        const GstElementPtr capture(gst_bin_get_by_name(GST_BIN(bin), "capture"));
        g_signal_connect(capture.get(), "handoff", G_CALLBACK(&LevelProbe::handoff), this);
        const GstPadPtr input(gst_element_get_static_pad(capture.get(), "sink"));
        gst_pad_add_probe(input.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &LevelProbe::event, this, nullptr);
        return bin;
    }

    // The runs heard to their end, or to recordedNs into them.
    std::vector<std::vector<Level>> runs() const
    {
        const std::lock_guard lock(m_mutex);
        // Copied under the lock, so that a test can look through the runs while the stream goes
        // on.
        std::vector<std::vector<Level>> complete = m_runs;
        // The last run may still be growing. Those before it are over, since a later one has
        // begun.
        if (!complete.empty() && !m_lastComplete)
            complete.pop_back();
        return complete;
    }
    int completeRuns() const { return int(runs().size()); }

    // Where recording stops. It lies past the end of the rise, and it is the only way for a run of
    // the tone to be complete, as the tone goes on until it is silenced.
    static constexpr GstClockTime recordedNs = 32 * GST_SECOND;

private:
    static void handoff(GstElement *, GstBuffer *buffer, GstPad *, LevelProbe *probe)
    {
        const GstClockTime start = GST_BUFFER_PTS(buffer);
        // Without a time stamp a buffer belongs to no place in a run.
        if (!GST_CLOCK_TIME_IS_VALID(start))
            return;
        const std::optional<float> peak = peakOf(buffer);
        if (!peak)
            return;
        const std::lock_guard lock(probe->m_mutex);
        // The first buffer of all opens a run, and so does one that starts before its predecessor:
        // after 3.9 s a start at 0 is the file played again. Looking at the last run's last buffer
        // needs a run that is not empty; each gets its first entry right below, as its first
        // buffer starts before recordedNs.
        if (probe->m_runs.empty() || start < probe->m_runs.back().back().start) {
            probe->m_runs.emplace_back();
            probe->m_lastComplete = false;
        }
        // The buffer itself is left out; it only shows that the run was heard far enough.
        if (start >= recordedNs) {
            probe->m_lastComplete = true;
            return;
        }
        // Needs buffers that carry a duration, since the end of the span is worked out from it.
        probe->m_runs.back().push_back({ start, start + GST_BUFFER_DURATION(buffer), *peak });
    }

    static GstPadProbeReturn event(GstPad *, GstPadProbeInfo *info, gpointer probe)
    {
        if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS) {
            const std::lock_guard lock(static_cast<LevelProbe *>(probe)->m_mutex);
            // For a file shorter than recordedNs the end of the stream completes the run.
            static_cast<LevelProbe *>(probe)->m_lastComplete = true;
        }
        return GST_PAD_PROBE_OK;
    }

    // Guards the runs and the flag below, written on the streaming thread and read on the test's.
    // Mutable because runs() is const and has to lock too.
    mutable std::mutex m_mutex;
    std::vector<std::vector<Level>> m_runs;
    // Speaks of the last run only, and is reset when a new one begins.
    bool m_lastComplete = false;
};

// A mono 16-bit wave file whose every sample is the same: what reaches the
// output shows the gain applied to each.
bool writeSteadyWave(const QString &path, int seconds, qint16 value)
{
    // At this rate 4 seconds are 88200 samples, or 176400 bytes.
    constexpr int rate = 22050;
    QByteArray data;
    for (int i = 0; i < seconds * rate; ++i) {
        // Wave files hold their samples in little-endian order, whatever the machine's own is.
        const qint16 sample = qToLittleEndian(value);
        data.append(reinterpret_cast<const char *>(&sample), sizeof sample);
    }
    QFile file(path);
    const QByteArray header = TestMedia::waveHeader(quint32(data.size()), 1, rate);
    // True only if the header and all samples were written.
    return file.open(QIODevice::WriteOnly) && file.write(header + data) == header.size() + data.size();
}

// As a fraction of full scale 16000 / 32768 = 0.48828125, about -6.2 dB, a number a float holds
// exactly.
constexpr qint16 steadySample = 16000;

// A tone that failed while sounding is made again this long after, here
// rather than the 300 ms it waits for a real sound server.
constexpr int toneRemakeDelayMs = 20;

// How many of the process's descriptors hold the file at path.
int descriptorsOn(const QString &path)
{
    // The links under /proc/self/fd name absolute paths, so the relative name is made absolute
    // first. A file whose name has since been removed no longer matches.
    const QString target = QFileInfo(path).absoluteFilePath();
    int count = 0;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    // System is needed for links that lead to no plain file, such as sockets and pipes.
    for (const QFileInfo &entry : descriptors.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (entry.symLinkTarget() == target)
            ++count;
    }
    return count;
}

// The process's resident memory (VmRSS) or its peak (VmHWM), in kB.
qint64 residentKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The field is passed with its colon. Of "VmRSS:", a tab, blanks and "12345 kB", the name
        // and the tab are cut off, the blanks trimmed and the first word taken: 12345.
        if (line.startsWith(field))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts the peak over from the present resident memory.
bool resetPeakResident()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 makes Linux set the peak (VmHWM) back to the present size. Where that is not
    // allowed the result is false, and the caller has to do without the peak.
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// Takes every descriptor the process may still open, as a process that has
// them all open would, until destroyed.
class DescriptorsTaken
{
public:
    // Lowers the soft limit to 1024 at most, so that few files have to be opened, and then opens
    // /dev/null until the system refuses. The hard limit is left as it was, which allows the soft
    // one to be raised again afterwards.
    DescriptorsTaken()
    {
        getrlimit(RLIMIT_NOFILE, &m_limit);
        rlimit lower = m_limit;
        lower.rlim_cur = std::min<rlim_t>(m_limit.rlim_cur, 1024);
        setrlimit(RLIMIT_NOFILE, &lower);
        for (int taken; (taken = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            m_taken.push_back(taken);
        // EMFILE says that the process has reached its own limit; any other error would mean that
        // the opens failed for a different reason.
        m_exhausted = errno == EMFILE;
    }
    ~DescriptorsTaken()
    {
        // The descriptors are closed first, and then the limit found at the start is put back.
        for (const int taken : m_taken)
            ::close(taken);
        setrlimit(RLIMIT_NOFILE, &m_limit);
    }
    bool exhausted() const { return m_exhausted; }

private:
    rlimit m_limit;
    std::vector<int> m_taken;
    bool m_exhausted = false;
};

// Whether F32 samples received hold a sound above -20 dBFS.
bool loud(const QByteArray &samples)
{
    const auto *values = reinterpret_cast<const float *>(samples.constData());
    // The division drops a sample that was received only in part at the end.
    for (qsizetype i = 0; i < samples.size() / qsizetype(sizeof(float)); ++i) {
        if (std::abs(values[i]) > 0.1f)
            return true;
    }
    return false;
}

// A PulseAudio of the test's own on a null sink, whose output another
// process records. PULSE_SERVER names it while it lives.
class SoundServer
{
public:
    // Only looks up the programs and prepares the environment; start() launches them. The sound
    // server's home lies in a temporary directory, so the user's own PulseAudio and its settings
    // are not involved.
    SoundServer()
        : m_daemon(QStandardPaths::findExecutable(QStringLiteral("pulseaudio")))
        , m_recorder(QStandardPaths::findExecutable(QStringLiteral("parec")))
        , m_control(QStandardPaths::findExecutable(QStringLiteral("pactl")))
        , m_socket(m_home.filePath(QStringLiteral("native")))
    {
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("HOME"), m_home.path());
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        m_environment.insert(QStringLiteral("PULSE_SERVER"), address());
        m_server.setProcessEnvironment(m_environment);
        m_recording.setProcessEnvironment(m_environment);
        // For the test's own process, where GStreamer's pulsesink connects. Tone and player
        // outputs must therefore be made while this object lives.
        qputenv("PULSE_SERVER", address().toLocal8Bit());
    }
    ~SoundServer()
    {
        // The processes end before the temporary directory with their files is removed along with
        // the members.
        stop();
        qunsetenv("PULSE_SERVER");
    }

    // Lets a test skip itself where one of the three programs is not installed.
    bool available() const { return !m_daemon.isEmpty() && !m_recorder.isEmpty() && !m_control.isEmpty(); }
    QString address() const { return QStringLiteral("unix:") + m_socket; }
    qint64 processId() const { return m_server.processId(); }

    // Starts the server, then the recorder, and returns once the recorder is connected. A failed
    // QVERIFY only leaves this function, so the caller has to ask QTest::currentTestFailed()
    // before it goes on. May be called again after stop().
    void start()
    {
        QVERIFY(m_home.isValid());
        QFile config(m_home.filePath(QStringLiteral("server.pa")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // The null sink plays to nobody; what it is given can be recorded from its monitor.
        // Anonymous access spares the clients an authentication cookie.
        config.write("load-module module-native-protocol-unix auth-anonymous=1 socket=" + QFile::encodeName(m_socket)
                     + "\nload-module module-null-sink sink_name=alarm rate=44100 channels=1\nset-default-sink alarm\n");
        config.close();
        // Only this configuration is loaded, and the server does not detach: it stays the child
        // process, so processId() is the number to send signals to.
        m_server.start(m_daemon, { QStringLiteral("-n"), QStringLiteral("-F"), config.fileName(), QStringLiteral("--daemonize=no"),
                                   QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--system=false"),
                                   QStringLiteral("--disallow-exit"), QStringLiteral("--log-target=stderr") });
        // Up within some 15 ms: asked every few, not every 50 as QTRY asks.
        QVERIFY(QTest::qWaitFor([this] { return QFileInfo::exists(m_socket); }, 5000));
        // Mono 32-bit floats, the form loud() reads: a second of sound is 44100 * 4 = 176400
        // bytes.
        m_recording.start(m_recorder, { QStringLiteral("--device=alarm.monitor"), QStringLiteral("--format=float32le"),
                                        QStringLiteral("--channels=1"), QStringLiteral("--rate=44100"),
                                        QStringLiteral("--latency-msec=10"), QStringLiteral("--raw") });
        QVERIFY(m_recording.waitForStarted());
        // A new null sink renders its first two seconds in one block; woken
        // once the recorder is there, it keeps to the recorder's latency.
        QVERIFY(QTest::qWaitFor([this] {
            // The list names one line for each client that records, so it is empty until the
            // recorder has connected.
            return !control({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs") })
                            .trimmed()
                            .isEmpty();
        }, 5000));
        for (const char *suspended : { "1", "0" })
            control({ QStringLiteral("suspend-sink"), QStringLiteral("alarm"), QString::fromLatin1(suspended) });
    }

    void stop()
    {
        // The recorder goes first, as it depends on the server.
        m_recording.kill();
        m_recording.waitForFinished();
        m_server.terminate();
        m_server.waitForFinished();
        // start() takes the socket's existence as the sign that the server is up; one left behind
        // would let it go on too early.
        QFile::remove(m_socket);
    }

    // What was played since the last call.
    QByteArray recorded() { return m_recording.readAllStandardOutput(); }
    // No stream plays into the server.
    bool playsNothing()
    {
        return control({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs") })
                .trimmed()
                .isEmpty();
    }

private:
    // Runs pactl against this server and blocks until it has ended, so it must not be used while
    // the server is stopped by a signal or while gaps of the event loop are being measured
    // closely.
    QByteArray control(const QStringList &arguments)
    {
        QProcess pactl;
        pactl.setProcessEnvironment(m_environment);
        pactl.start(m_control, arguments);
        pactl.waitForFinished();
        return pactl.readAllStandardOutput();
    }

    // Stands before m_socket, whose path is made from it: members are initialised in the order
    // they are declared.
    QTemporaryDir m_home;
    const QString m_daemon;
    const QString m_recorder;
    const QString m_control;
    const QString m_socket;
    QProcessEnvironment m_environment;
    QProcess m_server;
    QProcess m_recording;
};

// What the player is brought to before the operation under test. Ended means played to its end,
// and the file is still open then.
enum class State { Closed, Open, Playing, Ended };
// SilentSocket replaces the server by a socket that takes connections and says nothing; the other
// two stop the real server with SIGSTOP, before or during the ring.
enum class Hang { SilentSocket, StoppedBeforeRing, StoppedMidRing };
enum class Operation { SetFileName, Open, Play, Stop, Close };
enum class NameChange { Removed, GivenToText, GivenToPipe };
enum class Ending { Close, Delete, OpenAnother, NotMedia };

} // namespace

// The tests share the temporary directory with the rendered files, which is also the current
// directory. Files that a test makes for itself are removed or replaced at its start, so each data
// row begins with its own.
class tst_MediaPlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void operations_data();
    void operations();
    void openNeverReadyFails_data();
    void openNeverReadyFails();
    void playlistsStayLocal_data();
    void playlistsStayLocal();
    void playsTheFileItOpened_data();
    void playsTheFileItOpened();
    void fileHeldWhileOpen_data();
    void fileHeldWhileOpen();
    void nameSwappedWithPipe();
    void largeFramesRefused_data();
    void largeFramesRefused();
    void builtInToneBeepsUntilSilenced();
    void videoWithoutSoundRingsTheTone_data();
    void videoWithoutSoundRingsTheTone();
    void toneSoundsWithoutDescriptors_data();
    void toneSoundsWithoutDescriptors();
    void hungSoundServerHoldsNothing_data();
    void hungSoundServerHoldsNothing();
    void soundAndPicture_data();
    void soundAndPicture();
    void filesPeopleHave_data();
    void filesPeopleHave();
    void stopSilences_data();
    void stopSilences();
    void playbackErrorStops_data();
    void playbackErrorStops();
    void endNotYetDeliveredIsDropped_data();
    void endNotYetDeliveredIsDropped();
    void finishedSlotMayUseOrDeletePlayer_data();
    void finishedSlotMayUseOrDeletePlayer();
    void shortFileRepeats_data();
    void shortFileRepeats();
    void riseRunsInThePipeline_data();
    void riseRunsInThePipeline();

private:
    // Brings a player to the given state with blip.wav; the spy must already listen to its
    // finished signal.
    void enterState(TMediaPlayer &player, QSignalSpy &finished, State state);

    // Removed with its content when the test object is destroyed.
    QTemporaryDir media;
    QString previousDirectory;
};

void tst_MediaPlayer::initTestCase()
{
    // Has to come before any other use of GStreamer, the lookup of its error texts included.
    gst_init(nullptr, nullptr);
    QVERIFY(media.isValid());
    // Every name below is relative, as the player must resolve it.
    previousDirectory = QDir::currentPath();
    QVERIFY(QDir::setCurrent(media.path()));
    QCOMPARE(mkfifo("pipe.wav", 0600), 0);

    // Ten buffers of 4410 samples at 44100 a second make one second of tone. An empty text from
    // render() means that it worked.
    QCOMPARE(TestMedia::render("audiotestsrc num-buffers=10 samplesperbuffer=4410 freq=440 volume=0.5"
                    " ! audio/x-raw,format=S16LE,rate=44100,channels=1"
                    " ! wavenc ! filesink location=tone.wav"),
             QString());
    // Where a case plays files to their end, a tenth of a second each.
    QCOMPARE(TestMedia::render("audiotestsrc num-buffers=1 samplesperbuffer=4410 freq=440 volume=0.5"
                    " ! audio/x-raw,format=S16LE,rate=44100,channels=1"
                    " ! wavenc ! filesink location=blip.wav"),
             QString());
    // One frame at 10 a second and 800 samples at 8000 a second: picture and sound last a tenth of
    // a second each.
    QCOMPARE(TestMedia::render("videotestsrc num-buffers=1"
                    " ! video/x-raw,width=64,height=48,framerate=10/1"
                    " ! jpegenc ! avimux name=mux ! filesink location=clip.avi"
                    " audiotestsrc num-buffers=1 samplesperbuffer=800"
                    " ! audio/x-raw,format=S16LE,rate=8000,channels=1 ! mux."),
             QString());

    // A second of picture and no audio track at all.
    QCOMPARE(TestMedia::render("videotestsrc num-buffers=10"
                    " ! video/x-raw,width=64,height=48,framerate=10/1"
                    " ! jpegenc ! avimux ! filesink location=mute.avi"),
             QString());

    QFile midi(QStringLiteral("arpeggio.mid"));
    QVERIFY(midi.open(QIODevice::WriteOnly));
    QVERIFY(midi.write(arpeggio()) > 0);
    midi.close();

    QFile text(QStringLiteral("notes.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    QVERIFY(text.write("Wake up at seven, take the umbrella.\n") > 0);
    text.close();

    // The shorter one is for repeating; the longer one outlasts the 32 s that LevelProbe records.
    QVERIFY(writeSteadyWave(QStringLiteral("steady4.wav"), 4, steadySample));
    QVERIFY(writeSteadyWave(QStringLiteral("steady35.wav"), 35, steadySample));

    // Blank, #, % and Cyrillic letters all have to be escaped in a URI, so a name pasted into one
    // unescaped would lead elsewhere.
    QVERIFY(QDir().mkdir(QStringLiteral("Звуки #2")));
    QVERIFY(QDir().mkdir(QStringLiteral("folder.wav")));
    QVERIFY(QFile::copy(QStringLiteral("blip.wav"), QStringLiteral("Звуки #2/утро 100%.wav")));
}

void tst_MediaPlayer::cleanupTestCase()
{
    // The temporary directory is left before it is removed.
    QDir::setCurrent(previousDirectory);
}

void tst_MediaPlayer::enterState(TMediaPlayer &player, QSignalSpy &finished, State state)
{
    if (state == State::Closed)
        return;
    player.setFileName(QStringLiteral("blip.wav"));
    player.Open();
    if (state == State::Open)
        return;
    // The event loop has not run since, so for State::Playing even the short file's end has not
    // reached the player when this returns.
    player.Play();
    // A failure in here only leaves this function; operations() checks for it before going on.
    if (state == State::Ended)
        SOON_COMPARE(finished.size(), 1);
}

void tst_MediaPlayer::operations_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("playing");

    const QString wave = QStringLiteral("blip.wav");
    // Asked of GStreamer at run time, since its texts are translated.
    const QString notFound = gstreamerText(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND);
    const QString notMedia = gstreamerText(GST_STREAM_ERROR, GST_STREAM_ERROR_TYPE_NOT_FOUND);

    struct Start
    {
        const char *name;
        State state;
        bool open;
        bool playing;
    };
    // The two flags are what isOpen() and isPlaying() say in that state, and what they must still
    // say after an operation that changes nothing.
    const Start starts[] = {
        { "closed", State::Closed, false, false },
        { "open", State::Open, true, false },
        { "playing", State::Playing, true, true },
        { "ended", State::Ended, true, false },
    };
    // Crosses the four states with nine operations. Play and Stop fail only when nothing is open,
    // and opening a bad file closes what was open before.
    for (const Start &start : starts) {
        const auto row = [&](const char *what) {
            // The row is returned by address, because a lambda with a deduced return type would
            // try to copy it.
            return &QTest::addRow("%s: %s", start.name, what);
        };
        *row("set FileName") << start.state << Operation::SetFileName
                             << QStringLiteral("other.wav") << false << QString() << start.open
                             << start.playing;
        *row("Play") << start.state << Operation::Play << wave << !start.open
                     << (start.open ? QString() : noDevice) << start.open << start.open;
        *row("Stop") << start.state << Operation::Stop << wave << !start.open
                     << (start.open ? QString() : noDevice) << start.open << false;
        *row("Close") << start.state << Operation::Close << wave << false << QString() << false
                      << false;
        *row("Open wave") << start.state << Operation::Open << wave << false << QString() << true
                          << false;
        *row("Open MIDI") << start.state << Operation::Open << QStringLiteral("arpeggio.mid")
                          << false << QString() << true << false;
        *row("Open AVI") << start.state << Operation::Open << QStringLiteral("clip.avi") << false
                         << QString() << true << false;
        *row("Open missing file") << start.state << Operation::Open
                                  << QStringLiteral("missing.wav") << true << notFound << false
                                  << false;
        *row("Open text file") << start.state << Operation::Open << QStringLiteral("notes.txt")
                               << true << notMedia << false << false;
    }

    // These start from the closed state, must fail and must leave the player closed.
    const auto failedOpen = [&](const char *name, const QString &fileName, const QString &error) {
        QTest::newRow(name) << State::Closed << Operation::Open << fileName << true << error
                            << false << false;
    };
    failedOpen("closed: Open None.", QStringLiteral("None."), notFound);
    // Must fail as a missing local file, never be fetched.
    failedOpen("closed: Open URL-looking name", QStringLiteral("http://example.com/a.wav"),
               notFound);
    // An empty expected text means that the words do not matter, but there must be some.
    failedOpen("closed: Open empty name", QString(), QString());
    // A pipe would keep GStreamer reading forever.
    failedOpen("closed: Open named pipe", QStringLiteral("pipe.wav"), QStringLiteral("Unknown error code"));
    // A device could be read without end, like the pipe above.
    failedOpen("closed: Open device", QStringLiteral("/dev/zero"), QStringLiteral("Unknown error code"));
    // In the words GStreamer has for it.
    failedOpen("closed: Open folder", QStringLiteral("folder.wav"),
               TestMedia::render("filesrc location=\"" + QFile::encodeName(QDir::current().absoluteFilePath(QStringLiteral("folder.wav")))
                                 + "\" ! fakesink"));
    QTest::newRow("closed: Open name with spaces, #, % and Cyrillic")
            << State::Closed << Operation::Open << QStringLiteral("Звуки #2/утро 100%.wav")
            << false << QString() << true << false;
}

void tst_MediaPlayer::operations()
{
    QFETCH(State, state);
    QFETCH(Operation, operation);
    QFETCH(QString, fileName);
    QFETCH(bool, fails);
    QFETCH(QString, error);
    QFETCH(bool, open);
    QFETCH(bool, playing);

    OutputProbe probe(OutputProbe::Pace::AsFastAsItComes);
    TMediaPlayer player;
    player.setAudioSinkFactory([&probe] { return probe.audioSink(); });
    player.setVideoSinkFactory([&probe] { return probe.videoSink(); });
    QSignalSpy finished(&player, &TMediaPlayer::finished);
    QSignalSpy failed(&player, &TMediaPlayer::failed);
    enterState(player, finished, state);
    // QSignalSpy waits in enterState() may have failed; its return alone does not stop this test.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(player.isOpen(), state != State::Closed);
    QCOMPARE(player.isPlaying(), state == State::Playing);

    // Made only now, so that the opening done by enterState() is not counted.
    QSignalSpy opened(&player, &TMediaPlayer::opened);
    QString raised;
    bool thrown = false;
    // An operation can fail in two ways, by an exception at once or later by the failed signal.
    // Both are gathered in raised.
    try {
        switch (operation) {
        case Operation::SetFileName:
            // Through Qt's property system, which shows that FileName is a property and can be
            // written.
            QVERIFY(player.setProperty("FileName", fileName));
            break;
        case Operation::Open:
            player.setFileName(fileName);
            player.Open();
            break;
        case Operation::Play:
            player.Play();
            break;
        case Operation::Stop:
            player.Stop();
            break;
        case Operation::Close:
            player.Close();
            break;
        }
    } catch (const EMCIDeviceError &e) {
        thrown = true;
        raised = e.text();
    }
    // What the file holds shows only once it is read, after Open returned.
    if (operation == Operation::Open && !thrown) {
        SOON_VERIFY_WITH_TIMEOUT(!opened.isEmpty() || !failed.isEmpty(), 7000);
        // Exactly one of the two signals comes for each opening.
        QCOMPARE(opened.size() + failed.size(), 1);
        if (!failed.isEmpty())
            raised = failed.first().first().toString();
    }

    QCOMPARE(thrown || !failed.isEmpty(), fails);
    // A failure is told once, never both as an exception and as a signal.
    QVERIFY(thrown + failed.size() <= 1);
    if (fails)
        QVERIFY(!raised.isEmpty());
    if (!error.isEmpty())
        QCOMPARE(raised, error);
    // The name stays as it was set, also after an opening that failed.
    if (operation == Operation::SetFileName || operation == Operation::Open)
        QCOMPARE(player.FileName(), fileName);
    QCOMPARE(player.isOpen(), open);
    QCOMPARE(player.isPlaying(), playing);
}

void tst_MediaPlayer::openNeverReadyFails_data()
{
    QTest::addColumn<Operation>("cancel");

    // Here Open stands for no cancelling at all: only in this row may the failure be reported.
    QTest::newRow("left alone") << Operation::Open;
    QTest::newRow("Stop while opening") << Operation::Stop;
    QTest::newRow("Close while opening") << Operation::Close;
}

void tst_MediaPlayer::openNeverReadyFails()
{
    QFETCH(Operation, cancel);

    // Long enough for the ticks to show the event loop going on meanwhile.
    constexpr int openTimeoutMs = 100;
    TMediaPlayer player;
    player.setOpenTimeout(openTimeoutMs);
    // An output that swallows everything never lets the pipeline get ready.
    player.setAudioSinkFactory([] {
        // The valve lets no buffer through, and a sink without a first buffer does not finish
        // pausing, so the pipeline never counts as ready.
        return gst_parse_bin_from_description("valve drop=true ! fakesink", TRUE, nullptr);
    });
    QSignalSpy failed(&player, &TMediaPlayer::failed);
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    player.setFileName(QStringLiteral("tone.wav"));
    player.Open();
    // Allowed although the file is not ready yet, and isOpen() is already true.
    player.Play();
    QVERIFY(player.isOpen());
    if (cancel == Operation::Stop)
        player.Stop();
    else if (cancel == Operation::Close)
        player.Close();

    // Waits twice the opening time in all. After Stop or Close no report may come, so there the
    // whole wait passes.
    const bool reported = failed.wait(openTimeoutMs + 100);
    QCOMPARE(reported, cancel == Operation::Open);
    if (reported)
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Unknown error code"));
    // Closed in all three cases: a Stop during the opening gives the file up, unlike a Stop after
    // it.
    QVERIFY(!player.isOpen());
    QVERIFY(!player.isPlaying());
    // The event loop went on all the while the file was not ready: two of
    // every three ticks of 10 ms came.
    QVERIFY2(ticks > openTimeoutMs / 15, qPrintable(QString::number(ticks)));
}

void tst_MediaPlayer::playlistsStayLocal_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");

    // SERVER and WATCHED stand for the test's listener and a file it watches.
    QTest::newRow("HLS playlist named .wav") << "alarm.wav" << QByteArray(
            "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n"
            "#EXTINF:10.0,\nhttp://SERVER/seg0.ts\n#EXT-X-ENDLIST\n");
    QTest::newRow("HLS master playlist named .mid") << "master.mid" << QByteArray(
            "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=128000,CODECS=\"mp4a.40.2\"\n"
            "http://SERVER/low.m3u8\n");
    QTest::newRow("HLS segment naming a local file") << "local.wav" << QByteArray(
            "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\nfile://WATCHED\n#EXT-X-ENDLIST\n");
    QTest::newRow("DASH manifest named .avi") << "alarm.avi" << QByteArray(
            "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\""
            " mediaPresentationDuration=\"PT10S\" minBufferTime=\"PT1S\""
            " profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\">\n"
            "<BaseURL>http://SERVER/</BaseURL>\n<Period><AdaptationSet mimeType=\"audio/mp4\">"
            "<Representation id=\"a\" bandwidth=\"64000\" codecs=\"mp4a.40.2\">"
            "<BaseURL>audio.mp4</BaseURL><SegmentBase indexRange=\"0-100\"/></Representation>"
            "</AdaptationSet></Period>\n</MPD>\n");
    QTest::newRow("Smooth Streaming manifest") << "smooth.wav" << QByteArray(
            "<?xml version=\"1.0\"?>\n<SmoothStreamingMedia MajorVersion=\"2\" MinorVersion=\"0\""
            " Duration=\"100000000\"><StreamIndex Type=\"audio\" Chunks=\"1\""
            " Url=\"http://SERVER/QualityLevels({bitrate})/Fragments(audio={start time})\">"
            "<QualityLevel Index=\"0\" Bitrate=\"64000\" FourCC=\"AACL\" SamplingRate=\"44100\""
            " Channels=\"2\" BitsPerSample=\"16\" PacketSize=\"4\" AudioTag=\"255\""
            " CodecPrivateData=\"1210\"/><c d=\"100000000\"/></StreamIndex></SmoothStreamingMedia>\n");
    QTest::newRow("m3u listing a local file") << "list.wav"
            << QByteArray("#EXTM3U\n#EXTINF:5,Tone\nfile://WATCHED\n");
    QTest::newRow("m3u listing an address") << "list.mid"
            << QByteArray("#EXTM3U\n#EXTINF:-1,Radio\nhttp://SERVER/stream.mp3\n");
    QTest::newRow("pls") << "radio.wav" << QByteArray(
            "[playlist]\nFile1=http://SERVER/stream\nTitle1=Radio\nLength1=-1\n"
            "File2=file://WATCHED\nNumberOfEntries=2\nVersion=2\n");
    QTest::newRow("xspf") << "list.avi" << QByteArray(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist version=\"1\""
            " xmlns=\"http://xspf.org/ns/0/\"><trackList><track><location>http://SERVER/a.ogg"
            "</location></track><track><location>file://WATCHED</location></track></trackList>"
            "</playlist>\n");
    QTest::newRow("asx") << "list.wav" << QByteArray(
            "<asx version=\"3.0\"><entry><ref href=\"http://SERVER/a.wma\"/></entry>"
            "<entry><ref href=\"file://WATCHED\"/></entry></asx>\n");
    QTest::newRow("uri list") << "links.wav"
            << QByteArray("http://SERVER/a.ogg\nfile://WATCHED\n");
    QTest::newRow("SDP") << "session.wav" << QByteArray(
            "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=alarm\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
            "m=audio 5004 RTP/AVP 0\r\na=control:rtsp://SERVER/audio\r\n");
}

void tst_MediaPlayer::playlistsStayLocal()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);

    QTcpServer server;
    // The system chooses a free port, which is then written into the playlist.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString watched = QDir::current().absoluteFilePath(QStringLiteral("watched.wav"));
    QFile::remove(watched);
    // A copy made for this row, so that nothing but the playlist can lead to it.
    QVERIFY(QFile::copy(QStringLiteral("tone.wav"), watched));
    content.replace("SERVER", "127.0.0.1:" + QByteArray::number(server.serverPort()));
    content.replace("WATCHED", QFile::encodeName(watched));
    QFile::remove(fileName);
    QFile playlist(fileName);
    QVERIFY(playlist.open(QIODevice::WriteOnly));
    QCOMPARE(playlist.write(content), content.size());
    playlist.close();

    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
    // Set after the copy was written, so only later opens and reads are noted. Opening the file is
    // already too much, even if nothing is read from it.
    QVERIFY(inotify_add_watch(watch, QFile::encodeName(watched).constData(), IN_OPEN | IN_ACCESS) >= 0);

    OutputProbe probe(OutputProbe::Pace::AsFastAsItComes);
    TMediaPlayer player;
    player.setAudioSinkFactory([&probe] { return probe.audioSink(); });
    player.setVideoSinkFactory([&probe] { return probe.videoSink(); });
    QSignalSpy failed(&player, &TMediaPlayer::failed);
    player.setFileName(fileName);
    QString raised;
    // The refusal may come out of Open or Play or as the failed signal; either way its text is
    // compared below.
    try {
        player.Open();
        player.Play();
        if (failed.wait(7000))
            raised = failed.first().first().toString();
    } catch (const EMCIDeviceError &e) {
        raised = e.text();
    }

    // The guard's own text is wanted: any other failure, say of a decoder that is not installed,
    // would not show that the playlist was refused.
    QCOMPARE(raised, LocalFileGuard::refusalText());
    QVERIFY(!player.isOpen());
    // Once the pipeline is gone, nothing of it can fetch or read any more.
    // A connection it made is already taken by the listener while the
    // event loop ran, or still waits to be.
    SOON_COMPARE(probe.liveAudioSinks.load(), 0);
    QCOMPARE(probe.loudBuffers.load(), 0);
    QVERIFY(!server.hasPendingConnections());
    QVERIFY(!server.waitForNewConnection(0));
    // Room for one event with the longest file name possible.
    char event[sizeof(inotify_event) + NAME_MAX + 1];
    // The descriptor does not block: with no event waiting, read() gives -1 and EAGAIN.
    QCOMPARE(::read(watch, event, sizeof event), ssize_t(-1));
    QCOMPARE(errno, EAGAIN);
}

void tst_MediaPlayer::playsTheFileItOpened_data()
{
    QTest::addColumn<NameChange>("change");

    QTest::newRow("name removed") << NameChange::Removed;
    QTest::newRow("name given to a text file") << NameChange::GivenToText;
    QTest::newRow("name given to a pipe") << NameChange::GivenToPipe;
}

void tst_MediaPlayer::playsTheFileItOpened()
{
    QFETCH(NameChange, change);

    const QString name = QStringLiteral("renamed.wav");
    QFile::remove(name);
    QVERIFY(QFile::copy(QStringLiteral("blip.wav"), name));
    OutputProbe probe(OutputProbe::Pace::AsFastAsItComes);
    TMediaPlayer player;
    player.setAudioSinkFactory([&probe] { return probe.audioSink(); });
    QSignalSpy finished(&player, &TMediaPlayer::finished);
    QSignalSpy failed(&player, &TMediaPlayer::failed);
    player.setFileName(name);
    // The file is opened here; everything done to its name from now on must not matter.
    player.Open();

    const QByteArray other = "other.tmp";
    QFile::remove(QString::fromLatin1(other));
    if (change == NameChange::GivenToText)
        QVERIFY(QFile::copy(QStringLiteral("notes.txt"), QString::fromLatin1(other)));
    else if (change == NameChange::GivenToPipe)
        QCOMPARE(mkfifo(other.constData(), 0600), 0);
    // The file lives on as long as a descriptor holds it, even with its name gone. In the other
    // cases rename() puts the new file in the old name's place in one step.
    if (change == NameChange::Removed)
        QVERIFY(QFile::remove(name));
    else
        QCOMPARE(::rename(other.constData(), QFile::encodeName(name).constData()), 0);

    // Played to its end twice: the second time from the beginning again.
    for (int round = 1; round <= 2; ++round) {
        const int loudBefore = probe.loudBuffers;
        player.Play();
        // Ends and failures are counted together, so that a failure shows at once instead of after
        // the timeout.
        SOON_COMPARE(finished.size() + failed.size(), round);
        QVERIFY(failed.isEmpty());
        QVERIFY(probe.loudBuffers > loudBefore);
    }
    QFile::remove(name);
}

void tst_MediaPlayer::fileHeldWhileOpen_data()
{
    QTest::addColumn<Ending>("ending");

    QTest::newRow("Close") << Ending::Close;
    QTest::newRow("player deleted") << Ending::Delete;
    QTest::newRow("another file opened") << Ending::OpenAnother;
    QTest::newRow("file found to be no media") << Ending::NotMedia;
}

void tst_MediaPlayer::fileHeldWhileOpen()
{
    QFETCH(Ending, ending);

    const QString name = ending == Ending::NotMedia ? QStringLiteral("notes.txt") : QStringLiteral("tone.wav");
    // A descriptor left over from an earlier row would spoil the counts below.
    QCOMPARE(descriptorsOn(name), 0);
    // Some 200 ms of the file taken at once, the rest kept back while it
    // plays, as an output in real time would by then.
    constexpr int playedBuffers = 5;
    OutputProbe probe(OutputProbe::Pace::AsFastAsItComes);
    // With the rest of the stream held back the file cannot end by itself, so the player is surely
    // still playing when the ending under test comes.
    probe.holdAudioAfter(playedBuffers);
    auto player = std::make_unique<TMediaPlayer>();
    player->setAudioSinkFactory([&probe] { return probe.audioSink(); });
    QSignalSpy failed(player.get(), &TMediaPlayer::failed);
    player->setFileName(name);
    player->Open();
    // Open holds the file from the moment it returns, before anything is played.
    QVERIFY(descriptorsOn(name) > 0);
    player->Play();
    if (ending == Ending::NotMedia) {
        // Nothing is left to do in the switch below: the failure alone has to let go of the file.
        SOON_COMPARE(failed.size(), 1);
    } else {
        SOON_COMPARE(probe.loudBuffers + probe.quietBuffers, playedBuffers);
        QVERIFY(descriptorsOn(name) > 0);
    }

    switch (ending) {
    case Ending::Close:
        player->Close();
        break;
    case Ending::Delete:
        // Destroys the player while its streaming thread is held in the probe.
        player.reset();
        break;
    case Ending::OpenAnother:
        player->setFileName(QStringLiteral("arpeggio.mid"));
        player->Open();
        QVERIFY(descriptorsOn(QStringLiteral("arpeggio.mid")) > 0);
        break;
    case Ending::NotMedia:
        break;
    }
    // Awaited, because the pipeline may be taken down on another thread a moment later.
    SOON_COMPARE(descriptorsOn(name), 0);
}

// The name changes between a wave file and a pipe as fast as it can, while
// the alarm opens and plays it again and again.
void tst_MediaPlayer::nameSwappedWithPipe()
{
    // A twentieth of a second, so that many rounds can be played to their end.
    QVERIFY(TestMedia::writeWave(QStringLiteral("swap-source.wav"), 0.05));
    QFile::remove(QStringLiteral("swap-pipe"));
    QCOMPARE(mkfifo("swap-pipe", 0600), 0);
    const QByteArray name = "swapped.wav";
    std::atomic<bool> swapping = true;
    std::atomic<int> swaps = 0;
    std::thread swapper([&] {
        while (swapping) {
            for (const char *source : { "swap-source.wav", "swap-pipe" }) {
                ::unlink("swap-next");
                // The name is exchanged through a second link and a rename, which replaces it in
                // one step. Once made, it therefore always exists and is either the wave file or
                // the pipe.
                if (::link(source, "swap-next") == 0 && ::rename("swap-next", name.constData()) == 0)
                    ++swaps;
            }
        }
    });
    // A blocked event loop cannot end the test by itself.
    std::atomic<int> ticks = 0;
    std::atomic<bool> watching = true;
    std::thread watchdog([&] {
        // No tick count is -1, so the first look only records the count and cannot raise the
        // alarm.
        int seen = -1;
        while (watching) {
            // Five seconds in steps of 50 ms, so that the thread ends soon after the test is done.
            for (int waited = 0; watching && waited < 100; ++waited)
                QThread::msleep(50);
            if (watching && ticks == seen)
                qFatal("The event loop stood still for 5 s: an open is blocked");
            seen = ticks;
        }
    });
    // A std::thread destroyed before it is joined ends the program, and a failed check returns
    // early. The flags are cleared before joining, as the threads run until then.
    const auto stop = qScopeGuard([&] {
        watching = false;
        swapping = false;
        watchdog.join();
        swapper.join();
    });
    QTimer ticker;
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    // Measures the longest time between two ticks, which are due every 10 ms: a call that blocks
    // shows up as a gap.
    connect(&ticker, &QTimer::timeout, [&] {
        if (sinceTick.isValid())
            longestGap = std::max(longestGap, sinceTick.restart());
        else
            sinceTick.start();
        ++ticks;
    });
    ticker.start(10);

    OutputProbe probe(OutputProbe::Pace::AsFastAsItComes);
    TMediaPlayer player;
    player.setAudioSinkFactory([&probe] { return probe.audioSink(); });
    QSignalSpy finished(&player, &TMediaPlayer::finished);
    QSignalSpy failed(&player, &TMediaPlayer::failed);
    player.setFileName(QString::fromLatin1(name));
    // Before the first swap there is no file of that name.
    SOON_VERIFY(swaps > 0);
    int played = 0;
    int refused = 0;
    for (int round = 0; round < 40; ++round) {
        const int loudBefore = probe.loudBuffers;
        try {
            player.Open();
        } catch (const EMCIDeviceError &e) {
            // Open met the pipe. A missing file would give another text, so this also shows that
            // the name was there.
            QCOMPARE(e.text(), QStringLiteral("Unknown error code"));
            ++refused;
            // Lets the event loop tick and the name change before the next try.
            QTest::qWait(5);
            continue;
        }
        const int endsBefore = int(finished.size());
        player.Play();
        // The spy still holds the ends of earlier rounds, so one more than before is awaited.
        SOON_VERIFY(finished.size() > endsBefore || !failed.isEmpty());
        QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
        SOON_VERIFY(probe.loudBuffers > loudBefore);
        ++played;
    }
    player.Close();
    QVERIFY(swaps > 100);
    QVERIFY(played > 0);
    // Both outcomes must have come up in the 40 rounds, otherwise the name was not swapped at the
    // moments that matter.
    QVERIFY(refused > 0);
    QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
}

void tst_MediaPlayer::largeFramesRefused_data()
{
    using TestMedia::FrameClaim;
    using TestMedia::FramePicture;
    QTest::addColumn<FramePicture>("picture");
    QTest::addColumn<FrameClaim>("claim");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("refused");

    // The size can be claimed by the container, by the picture inside it or by both; the limit has
    // to hold for each place alone.
    QTest::newRow("20000×20000 in the AVI and JPEG headers") << FramePicture::Jpeg << FrameClaim::Both << 20000 << true;
    QTest::newRow("20000×20000 in the AVI headers only") << FramePicture::Jpeg << FrameClaim::Header << 20000 << true;
    QTest::newRow("20000×20000 in the JPEG headers only") << FramePicture::Jpeg << FrameClaim::Picture << 20000 << true;
    QTest::newRow("32000×32000 in the JPEG headers only") << FramePicture::Jpeg << FrameClaim::Picture << 32000 << true;
    QTest::newRow("20000×20000 in a lone JPEG after 240 kB of comments")
            << FramePicture::LongJpeg << FrameClaim::Picture << 20000 << true;
    QTest::newRow("20000×20000 in the PNG headers only") << FramePicture::Png << FrameClaim::Picture << 20000 << true;
    // The limit is 4096 * 4096 * 4 = 67108864 bytes. At four bytes a pixel this frame would need
    // 4097 * 4097 * 4 = 67141636, just over it.
    QTest::newRow("4097×4097 in the AVI headers") << FramePicture::Jpeg << FrameClaim::Header << 4097 << true;
    // 64 MB a frame exactly.
    QTest::newRow("4096×4096 in the AVI headers") << FramePicture::Jpeg << FrameClaim::Header << 4096 << false;
}

void tst_MediaPlayer::largeFramesRefused()
{
    QFETCH(TestMedia::FramePicture, picture);
    QFETCH(TestMedia::FrameClaim, claim);
    QFETCH(int, size);
    QFETCH(bool, refused);

    const QString name = QStringLiteral("large frames.avi");
    QFile::remove(name);
    QCOMPARE(TestMedia::writeLargeFrameVideo(name, quint16(size), quint16(size), claim, picture), QString());
    OutputProbe probe(OutputProbe::Pace::AsFastAsItComes);
    TMediaPlayer player;
    player.setAudioSinkFactory([&probe] { return probe.audioSink(); });
    player.setVideoSinkFactory([&probe] { return probe.videoSink(); });
    QSignalSpy finished(&player, &TMediaPlayer::finished);
    QSignalSpy failed(&player, &TMediaPlayer::failed);
    AlarmSounds sounds;
    TestMedia::silence(&sounds);
    player.setFileName(name);
    // The peak is set back before the start, so that it covers only this file.
    const bool peakKnown = resetPeakResident();
    const qint64 residentBefore = residentKb("VmRSS:");

    sounds.ring(&player);
    SOON_COMPARE(finished.size() + failed.size(), 1);
    // What a decoder allocates goes on after the failure is known, until
    // the pipeline is gone.
    player.Close();
    // Memory is measured once the pipeline is gone, when nothing can be added to the peak any
    // more.
    SOON_COMPARE(probe.liveAudioSinks.load(), 0);
    if (peakKnown) {
        const qint64 grown = residentKb("VmHWM:") - residentBefore;
        // A decoded frame of 20000 by 20000 pixels would take 1.6 GB at four bytes a pixel, far
        // beyond the 64 MB allowed here. The check holds for the accepted file as well.
        QVERIFY2(grown < 64 * 1024, qPrintable(QStringLiteral("%1 kB").arg(grown)));
    }
    if (!refused) {
        QVERIFY(failed.isEmpty());
        QVERIFY(probe.frames > 0);
        sounds.silence();
        return;
    }
    // The pattern uses %1 twice, so the one size fills in both width and height.
    QCOMPARE(failed.first().first().toString(), QStringLiteral("Кадры видео слишком велики: %1×%1").arg(size));
    QCOMPARE(probe.frames.load(), 0);
    // As for any file that cannot be played, the tone rings instead.
    QVERIFY(sounds.isToneSounding());
    sounds.silence();
}

void tst_MediaPlayer::builtInToneBeepsUntilSilenced()
{
    OutputProbe probe(OutputProbe::Pace::AsFastAsItComes);
    TMediaPlayer player;
    AlarmSounds sounds;
    sounds.setToneSinkFactory([&probe] { return probe.audioSink(); });
    sounds.setToneRemakeDelay(toneRemakeDelayMs);
    player.setFileName(QStringLiteral("missing.wav"));
    // The failure is passed on to the caller, and yet the tone has been asked for by the time it
    // arrives.
    QVERIFY_THROWS_EXCEPTION(EMCIDeviceError, sounds.ring(&player));
    QVERIFY(sounds.isToneSounding());

    // Beeps with pauses between them, in eighths of a second.
    SOON_VERIFY(probe.loudBuffers >= 8 && probe.quietBuffers >= 8);
    sounds.silence();
    QVERIFY(!sounds.isToneSounding());
    SOON_COMPARE(probe.liveAudioSinks.load(), 0);
    // Nor is the tone made again, as it is a moment after it failed.
    const int heard = probe.loudBuffers + probe.quietBuffers;
    // Five times the delay after which a failed tone is made again, 100 ms in all.
    QTest::qWait(5 * toneRemakeDelayMs);
    QCOMPARE(probe.loudBuffers + probe.quietBuffers, heard);
    QCOMPARE(probe.liveAudioSinks.load(), 0);
}

void tst_MediaPlayer::videoWithoutSoundRingsTheTone_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("tone");

    QTest::newRow("AVI without an audio track") << QStringLiteral("mute.avi") << true;
    QTest::newRow("AVI with sound") << QStringLiteral("clip.avi") << false;
}

// The tone comes with the picture from the alarm's first second, not after
// the video, and stays until silenced.
void tst_MediaPlayer::videoWithoutSoundRingsTheTone()
{
    QFETCH(QString, fileName);
    QFETCH(bool, tone);

    // The file as fast as it comes, its picture held after the first frame
    // while the tone is awaited: only a tone that comes with the picture
    // can come before the end.
    OutputProbe fileOutput(OutputProbe::Pace::AsFastAsItComes);
    if (tone)
        fileOutput.holdVideo();
    // In real time, so that the beeps go on for as long as the test looks.
    OutputProbe toneOutput;
    TMediaPlayer player;
    player.setAudioSinkFactory([&fileOutput] { return fileOutput.audioSink(); });
    player.setVideoSinkFactory([&fileOutput] { return fileOutput.videoSink(); });
    AlarmSounds sounds;
    sounds.setToneSinkFactory([&toneOutput] { return toneOutput.audioSink(); });
    QSignalSpy toneStarted(&sounds, &AlarmSounds::toneStarted);
    QSignalSpy finished(&player, &TMediaPlayer::finished);
    player.setFileName(fileName);
    sounds.ring(&player);

    if (tone) {
        // Must come while the picture is held, so before the video can have ended.
        SOON_COMPARE_WITH_TIMEOUT(toneStarted.size(), 1, 1000);
        QVERIFY(sounds.isToneSounding());
        QVERIFY(finished.isEmpty());
        SOON_VERIFY(fileOutput.frames > 0);
        SOON_VERIFY(toneOutput.loudBuffers > 0);
        fileOutput.releaseVideo();
    }
    SOON_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QVERIFY(fileOutput.frames > 0);
    QCOMPARE(fileOutput.loudBuffers > 0, !tone);
    // Gives a tone that should not come the time to show itself.
    QTest::qWait(100);
    QCOMPARE(sounds.isToneSounding(), tone);
    QCOMPARE(toneStarted.size(), tone ? 1 : 0);
    if (tone) {
        // The video is over by now: further loud buffers show that the tone did not end with it.
        const int heard = toneOutput.loudBuffers;
        SOON_VERIFY(toneOutput.loudBuffers > heard);
    }
    sounds.silence();
    QVERIFY(!sounds.isToneSounding());
}

void tst_MediaPlayer::toneSoundsWithoutDescriptors_data()
{
    QTest::addColumn<bool>("prepared");
    QTest::addColumn<bool>("serverRestarted");
    // The rows combine these: only a tone prepared beforehand is expected to sound, with no
    // descriptor free or with a new server.
    QTest::addColumn<bool>("descriptorsTaken");

    QTest::newRow("tone prepared, no descriptor free") << true << false << true;
    QTest::newRow("tone not prepared, no descriptor free") << false << false << true;
    QTest::newRow("tone prepared, sound server restarted since") << true << true << false;
}

// Through a sound server of the test's own, whose output is recorded by
// another process.
void tst_MediaPlayer::toneSoundsWithoutDescriptors()
{
    QFETCH(bool, prepared);
    QFETCH(bool, serverRestarted);
    QFETCH(bool, descriptorsTaken);

    // Stands first, as it sets the PULSE_SERVER that the tone's output reads, and so is destroyed
    // last.
    SoundServer server;
    if (!server.available())
        QSKIP("PulseAudio and its parec are needed");
    server.start();
    if (QTest::currentTestFailed())
        return;

    AlarmSounds sounds;
    // The real PulseAudio output instead of a probe, since its connection is what is being tested.
    sounds.setToneSinkFactory([] { return gst_element_factory_make("pulsesink", nullptr); });
    sounds.setToneRemakeDelay(toneRemakeDelayMs);
    QSignalSpy toneStarted(&sounds, &AlarmSounds::toneStarted);
    TMediaPlayer player;
    player.setFileName(QStringLiteral("missing.wav"));
    if (prepared)
        SOON_VERIFY(sounds.prepareTone());
    if (serverRestarted) {
        // The connection that the prepared tone had made is lost with the old server.
        server.stop();
        server.start();
        if (QTest::currentTestFailed())
            return;
    }
    // What is heard from now on is what the server played since: the
    // recording runs.
    SOON_VERIFY(!server.recorded().isEmpty());

    {
        // Optional, so that only some rows take the descriptors. The block frees them before what
        // was played is looked at.
        std::optional<DescriptorsTaken> taken;
        if (descriptorsTaken) {
            taken.emplace();
            // If one were still free, the rows would prove nothing.
            QVERIFY(taken->exhausted());
        }
        QVERIFY_THROWS_EXCEPTION(EMCIDeviceError, sounds.ring(&player));
        // The prepared tone sounds while no descriptor is free.
        if (prepared)
            SOON_COMPARE(toneStarted.size(), 1);
        else
            QTest::qWait(300);
    }
    QCOMPARE(toneStarted.size(), prepared ? 1 : 0);
    QCOMPARE(sounds.isToneSounding(), prepared);
    // Half a second of what the server played since the alarm, which holds
    // a beep wherever it starts: taken until a beep is in it, if sooner.
    QByteArray heard;
    // Adds what has come since the last look and searches all of it; the size is compared after
    // the adding. Half a second is 44100 / 2 * 4 = 88200 bytes.
    SOON_VERIFY(loud(heard += server.recorded()) || heard.size() > 44100 / 2 * int(sizeof(float)));
    // A tone not prepared has to stay silent, so here the full half second was heard without a
    // beep.
    QCOMPARE(loud(heard), prepared);
    sounds.silence();
}

void tst_MediaPlayer::hungSoundServerHoldsNothing_data()
{
    QTest::addColumn<Hang>("hang");

    QTest::newRow("a socket that accepts and never answers") << Hang::SilentSocket;
    QTest::newRow("server stopped before the ring") << Hang::StoppedBeforeRing;
    QTest::newRow("server stopped mid-ring") << Hang::StoppedMidRing;
}

// A sound server that accepted the connection but does not answer: every
// call returns at once, the event loop goes on, and what was asked for is
// done once the server answers.
void tst_MediaPlayer::hungSoundServerHoldsNothing()
{
    QFETCH(Hang, hang);

    SoundServer server;
    if (!server.available())
        QSKIP("PulseAudio and its parec are needed");
    server.start();
    if (QTest::currentTestFailed())
        return;
    const qint64 serverId = server.processId();
    // A stopped process does not act on SIGTERM until it is continued, and the server's destructor
    // would wait for it. The guard is declared after the server and so runs before that; for a
    // running process the signal changes nothing.
    const auto resume = qScopeGuard([serverId] { ::kill(pid_t(serverId), SIGCONT); });
    QLocalServer silent;
    // Keeps the connections open: a closed one would tell the client that the server is gone.
    std::vector<std::unique_ptr<QLocalSocket>> accepted;
    if (hang == Hang::SilentSocket) {
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("silent-native"));
        QLocalServer::removeServer(path);
        QVERIFY(silent.listen(path));
        connect(&silent, &QLocalServer::newConnection, &silent, [&] {
            while (QLocalSocket *socket = silent.nextPendingConnection())
                accepted.emplace_back(socket);
        });
        // Set after SoundServer has set its own address, which it replaces for the outputs made
        // from here on.
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(path));
    }
    QTimer ticker;
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    connect(&ticker, &QTimer::timeout, [&] {
        if (sinceTick.isValid())
            longestGap = std::max(longestGap, sinceTick.restart());
        else
            sinceTick.start();
    });
    ticker.start(10);

    // Used for the file and for the tone, so that both meet the server that hangs.
    const auto pulseSink = [] { return gst_element_factory_make("pulsesink", nullptr); };
    AlarmSounds sounds;
    sounds.setToneSinkFactory(pulseSink);
    QSignalSpy toneStarted(&sounds, &AlarmSounds::toneStarted);
    TMediaPlayer player;
    player.setAudioSinkFactory(pulseSink);
    // Short, as the file is expected to fail by this timeout.
    player.setOpenTimeout(100);
    QSignalSpy failed(&player, &TMediaPlayer::failed);
    // What is still waiting for the silent server is let go before the
    // player and the tone end, which would give it a moment each.
    const auto hangUp = qScopeGuard([&] {
        accepted.clear();
        silent.close();
    });

    if (hang == Hang::StoppedMidRing) {
        // Prepared while the server still answers, so that the tone is really heard before the
        // server stops.
        SOON_VERIFY(sounds.prepareTone());
        player.setFileName(QStringLiteral("missing.wav"));
        QVERIFY_THROWS_EXCEPTION(EMCIDeviceError, sounds.ring(&player));
        SOON_COMPARE(toneStarted.size(), 1);
        QByteArray heard;
        SOON_VERIFY(loud(heard += server.recorded()));
        QCOMPARE(::kill(pid_t(serverId), SIGSTOP), 0);
        // Has to return at once although the server cannot confirm that the stream has ended.
        sounds.silence();
        QVERIFY(!sounds.isToneSounding());
        QTest::qWait(200);
        QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
        QCOMPARE(::kill(pid_t(serverId), SIGCONT), 0);
        // What the server had taken before it stopped may still play out
        // until the silenced tone's stream is gone, and reach the recorder
        // a moment after.
        SOON_VERIFY(server.playsNothing());
        QTest::qWait(100);
        // Taken out and dropped: the tail of the tone may still be in it.
        server.recorded();
        // Half a second holds a beep wherever it starts.
        QTest::qWait(500);
        QVERIFY(!loud(server.recorded()));
        return;
    }

    if (hang == Hang::StoppedBeforeRing)
        QCOMPARE(::kill(pid_t(serverId), SIGSTOP), 0);
    // As the clock does on each tick while an alarm with sound is set.
    for (int tick = 0; tick < 15; ++tick) {
        // Gives false each time, and must do so without waiting for the server.
        QVERIFY(!sounds.prepareTone());
        QTest::qWait(10);
    }
    player.setFileName(QStringLiteral("tone.wav"));
    // Does not throw, as the file exists and opens; only its output gets no answer.
    sounds.ring(&player);
    // The file never gets ready: the tone is asked for in its place.
    SOON_COMPARE_WITH_TIMEOUT(failed.size(), 1, 2000);
    // The tone counts as sounding from the moment it is asked for, while toneStarted waits until
    // the output really plays.
    QVERIFY(sounds.isToneSounding());
    QCOMPARE(toneStarted.size(), 0);
    QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
    if (hang == Hang::SilentSocket) {
        // Shows that the outputs did connect to the silent socket and did not fail for lack of
        // one.
        QVERIFY(!accepted.empty());
        sounds.silence();
        QVERIFY(!sounds.isToneSounding());
        QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
        return;
    }

    // Drops what was recorded before the server goes on.
    server.recorded();
    QCOMPARE(::kill(pid_t(serverId), SIGCONT), 0);
    // Nobody asks again: the ring made while the server stood still has to take effect by itself.
    SOON_COMPARE_WITH_TIMEOUT(toneStarted.size(), 1, 5000);
    QByteArray heard;
    SOON_VERIFY(loud(heard += server.recorded()));
    sounds.silence();
    QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
}

void tst_MediaPlayer::soundAndPicture_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("video");

    QTest::newRow("wave") << QStringLiteral("blip.wav") << false;
    QTest::newRow("MIDI") << QStringLiteral("arpeggio.mid") << false;
    QTest::newRow("AVI") << QStringLiteral("clip.avi") << true;
    QTest::newRow("wave with spaces, #, % and Cyrillic in its name")
            << QStringLiteral("Звуки #2/утро 100%.wav") << false;
}

void tst_MediaPlayer::soundAndPicture()
{
    QFETCH(QString, fileName);
    QFETCH(bool, video);

    OutputProbe probe(OutputProbe::Pace::AsFastAsItComes);
    TMediaPlayer player;
    player.setAudioSinkFactory([&probe] { return probe.audioSink(); });
    player.setVideoSinkFactory([&probe] { return probe.videoSink(); });
    QSignalSpy finished(&player, &TMediaPlayer::finished);
    player.setFileName(fileName);
    player.Open();

    // The second round shows that Play after the end begins anew without another Open.
    for (int round = 1; round <= 2; ++round) {
        const int loudBefore = probe.loudBuffers;
        const int framesBefore = probe.frames;
        probe.markNextPosition();
        player.Play();
        QVERIFY(player.isPlaying());
        SOON_VERIFY(probe.nextPosition != -1);
        // The first buffer of each round must carry the time 0, the beginning of the file.
        QCOMPARE(probe.nextPosition.load(), qint64(0));
        SOON_COMPARE(finished.size(), round);
        QVERIFY(probe.loudBuffers > loudBefore);
        // Frames may come only from the file with a picture.
        QCOMPARE(probe.frames > framesBefore, video);
        QVERIFY(!player.isPlaying());
        // The end of the file stops the playing but does not close the file.
        QVERIFY(player.isOpen());
    }
}

void tst_MediaPlayer::filesPeopleHave_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<bool>("video");

    // A tenth of a second of picture and tone; VIDEO and AUDIO are the encoders.
    const QByteArray avi = "videotestsrc num-buffers=1 ! video/x-raw,width=64,height=48,framerate=10/1"
                           " ! VIDEO ! avimux name=mux ! filesink location=FILE"
                           " audiotestsrc num-buffers=1 samplesperbuffer=4410 freq=440 volume=0.5"
                           " ! audio/x-raw,rate=44100,channels=1 ! audioconvert ! AUDIO ! mux.";
    // Each call works on a copy, as replace() changes the array it is called on.
    const auto aviWith = [&avi](const char *video, const char *audio) {
        return QByteArray(avi).replace("VIDEO", video).replace("AUDIO", audio);
    };
    const QByteArray audioOnly = "audiotestsrc num-buffers=1 samplesperbuffer=4410 freq=440 volume=0.5"
                                 " ! audio/x-raw,rate=44100,channels=1 ! audioconvert ! AUDIO"
                                 " ! filesink location=FILE";

    QTest::newRow("AVI: MPEG-4 part 2 (XviD, DivX 4+) + MP3")
            << aviWith("avenc_mpeg4", "lamemp3enc") << true;
    QTest::newRow("AVI: MPEG-4 part 2 + AC-3") << aviWith("avenc_mpeg4", "avenc_ac3") << true;
    QTest::newRow("AVI: MS MPEG-4 v3 (DivX 3) + MP3") << aviWith("avenc_msmpeg4", "lamemp3enc") << true;
    // Here identity passes the raw samples on unchanged, so the track holds plain PCM.
    QTest::newRow("AVI: MJPEG + PCM") << aviWith("jpegenc", "identity") << true;
    QTest::newRow("AVI: MJPEG + MP3") << aviWith("jpegenc", "lamemp3enc") << true;
    QTest::newRow("Ogg Vorbis") << QByteArray(audioOnly).replace("AUDIO", "vorbisenc ! oggmux") << false;
    QTest::newRow("FLAC") << QByteArray(audioOnly).replace("AUDIO", "flacenc") << false;
    QTest::newRow("MP3") << QByteArray(audioOnly).replace("AUDIO", "lamemp3enc") << false;
}

void tst_MediaPlayer::filesPeopleHave()
{
    QFETCH(QByteArray, encoding);
    QFETCH(bool, video);

    // The Ogg, FLAC and MP3 rows are written under a name ending in .wav too: the content has to
    // decide and not the name.
    const QString fileName = video ? QStringLiteral("made.avi") : QStringLiteral("made.wav");
    QFile::remove(fileName);
    // Fails the row if an encoder it needs is missing.
    QCOMPARE(TestMedia::render(QByteArray(encoding).replace("FILE", QFile::encodeName(fileName))), QString());

    OutputProbe probe(OutputProbe::Pace::AsFastAsItComes);
    TMediaPlayer player;
    player.setAudioSinkFactory([&probe] { return probe.audioSink(); });
    player.setVideoSinkFactory([&probe] { return probe.videoSink(); });
    QSignalSpy finished(&player, &TMediaPlayer::finished);
    QSignalSpy failed(&player, &TMediaPlayer::failed);
    QSignalSpy soundFailed(&player, &TMediaPlayer::soundFailed);
    player.setFileName(fileName);
    player.Open();
    player.Play();
    SOON_COMPARE_WITH_TIMEOUT(finished.size() + failed.size(), 1, 10000);
    if (!failed.isEmpty())
        QFAIL(qPrintable(failed.first().first().toString()));
    // Reaching the end is not enough: a failure of the sound has a signal of its own and does not
    // count as failed.
    QVERIFY(soundFailed.isEmpty());
    QVERIFY(probe.loudBuffers > 0);
    QCOMPARE(probe.frames > 0, video);
}

void tst_MediaPlayer::stopSilences_data()
{
    QTest::addColumn<QString>("fileName");

    QTest::newRow("wave") << QStringLiteral("tone.wav");
    QTest::newRow("MIDI") << QStringLiteral("arpeggio.mid");
}

void tst_MediaPlayer::stopSilences()
{
    QFETCH(QString, fileName);

    // In real time, so that Stop arrives in the middle of the sound and not after its end.
    OutputProbe probe;
    TMediaPlayer player;
    player.setAudioSinkFactory([&probe] { return probe.audioSink(); });
    QSignalSpy finished(&player, &TMediaPlayer::finished);
    player.setFileName(fileName);
    player.Open();
    player.Play();
    SOON_VERIFY(probe.loudBuffers > 0);

    player.Stop();
    // The pause is carried out on the pipeline's thread: a buffer already on
    // its way may still arrive until the output has paused. A player that
    // goes on playing never pauses.
    SOON_VERIFY(probe.audioPaused());
    const int loudAtStop = probe.loudBuffers;
    // Longer than the distance between two buffers: a stream that goes on would be noticed.
    QTest::qWait(300);
    QCOMPARE(probe.loudBuffers.load(), loudAtStop);
    // Stopping is not reported as an end.
    QVERIFY(finished.isEmpty());
    QVERIFY(player.isOpen());

    // Playing again starts over rather than resuming.
    probe.markNextPosition();
    player.Play();
    SOON_VERIFY(probe.nextPosition != -1);
    // Resuming would give the time at which Stop came instead of 0.
    QCOMPARE(probe.nextPosition.load(), qint64(0));
    SOON_VERIFY(probe.loudBuffers > loudAtStop);
}

void tst_MediaPlayer::playbackErrorStops_data()
{
    QTest::addColumn<bool>("playedUnheard");

    QTest::newRow("heard, then played again") << false;
    // As a repeat is, from the handler of the end that came just before.
    QTest::newRow("played again before it is heard") << true;
}

void tst_MediaPlayer::playbackErrorStops()
{
    QFETCH(bool, playedUnheard);

    OutputProbe probe;
    // Not owned here: it points to the output inside the player's pipeline and is good while that
    // pipeline lives.
    GstElement *output = nullptr;
    TMediaPlayer player;
    player.setAudioSinkFactory([&] { return output = probe.audioSink(); });
    QSignalSpy finished(&player, &TMediaPlayer::finished);
    QSignalSpy soundFailed(&player, &TMediaPlayer::soundFailed);
    player.setFileName(QStringLiteral("tone.wav"));
    player.Open();
    player.Play();
    SOON_VERIFY(probe.loudBuffers > 0);

    const GErrorPtr error(g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_WRITE,
                                              "The device went away"));
    // Posted on the pipeline's bus as a sink would do it when its device fails. The event loop has
    // not run, so the player has not heard of it yet.
    gst_element_post_message(output,
                             gst_message_new_error(GST_OBJECT(output), error.get(), nullptr));
    if (playedUnheard)
        player.Play();

    SOON_VERIFY(!player.isPlaying());
    // Told once, also when Play was called between the error and its delivery.
    QCOMPARE(soundFailed.size(), 1);
    // The file stays open, which is what allows the Play below without another Open.
    QVERIFY(player.isOpen());
    QVERIFY(finished.isEmpty());

    const int loudAfterError = probe.loudBuffers;
    player.Play();
    SOON_VERIFY(probe.loudBuffers > loudAfterError);
}

void tst_MediaPlayer::endNotYetDeliveredIsDropped_data()
{
    QTest::addColumn<Operation>("operation");

    QTest::newRow("Play") << Operation::Play;
    QTest::newRow("Stop") << Operation::Stop;
}

void tst_MediaPlayer::endNotYetDeliveredIsDropped()
{
    QFETCH(Operation, operation);

    OutputProbe probe(OutputProbe::Pace::AsFastAsItComes);
    TMediaPlayer player;
    player.setAudioSinkFactory([&probe] { return probe.audioSink(); });
    QSignalSpy finished(&player, &TMediaPlayer::finished);
    player.setFileName(QStringLiteral("blip.wav"));
    player.Open();
    player.Play();

    // The tone ends while the event loop is busy elsewhere, as when the
    // alarm rings again the moment it finished.
    const QDeadlineTimer deadline(30000);
    // Sleeps instead of running the event loop: the end must lie on the bus undelivered when the
    // next call is made.
    while (!probe.audioEnded && !deadline.hasExpired())
        QThread::msleep(10);
    QVERIFY(probe.audioEnded);
    // The sink, which does not wait for the clock, tells the end on its
    // streaming thread right after the end reached it.
    QThread::msleep(50);
    if (operation == Operation::Play)
        player.Play();
    else
        player.Stop();

    // Delivers whatever is waiting. The old end must not come through, neither as a signal nor by
    // stopping the run just begun.
    QCoreApplication::processEvents();
    QCOMPARE(player.isPlaying(), operation == Operation::Play);
    QVERIFY(finished.isEmpty());
    // The new run still reports its own end, once.
    if (operation == Operation::Play)
        SOON_COMPARE(finished.size(), 1);
}

void tst_MediaPlayer::finishedSlotMayUseOrDeletePlayer_data()
{
    QTest::addColumn<Operation>("operation");
    // True deletes the player in the slot; the operation named in that row is then not reached.
    QTest::addColumn<bool>("destroy");
    QTest::addColumn<bool>("open");

    QTest::newRow("Play again") << Operation::Play << false << true;
    QTest::newRow("Open again") << Operation::Open << false << true;
    QTest::newRow("Close") << Operation::Close << false << false;
    QTest::newRow("delete") << Operation::Close << true << false;
}

void tst_MediaPlayer::finishedSlotMayUseOrDeletePlayer()
{
    QFETCH(Operation, operation);
    QFETCH(bool, destroy);
    QFETCH(bool, open);

    OutputProbe probe(OutputProbe::Pace::AsFastAsItComes);
    auto player = std::make_unique<TMediaPlayer>();
    // Becomes null when the player is deleted, which can be asked without touching the player.
    const QPointer<TMediaPlayer> watched = player.get();
    player->setAudioSinkFactory([&probe] { return probe.audioSink(); });
    int ends = 0;
    connect(player.get(), &TMediaPlayer::finished, player.get(), [&] {
        // Acts on the first end only, otherwise Play would repeat without end.
        if (++ends > 1)
            return;
        if (destroy) {
            // Deletes the player while it is still emitting its signal, so it must not touch
            // itself after the emission.
            player.reset();
            return;
        }
        if (operation == Operation::Play)
            player->Play();
        else if (operation == Operation::Open)
            player->Open();
        else
            player->Close();
    });
    player->setFileName(QStringLiteral("blip.wav"));
    player->Open();
    player->Play();

    // Playing again brings a second end; the other operations bring none.
    const int expectedEnds = operation == Operation::Play ? 2 : 1;
    SOON_COMPARE(ends, expectedEnds);
    QCOMPARE(watched.isNull(), destroy);
    if (!destroy) {
        QCOMPARE(player->isOpen(), open);
        QVERIFY(!player->isPlaying());
    }
}

void tst_MediaPlayer::shortFileRepeats_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("sound");

    QTest::newRow("wave") << QStringLiteral("blip.wav") << true;
    QTest::newRow("AVI without an audio track") << QStringLiteral("mute.avi") << false;
}

// A file shorter than what the output takes in at once, played again from
// its end as a repeat is: on one core each run reaches the outputs whole,
// and its end the bus, before the thread that asked for it goes on. Each
// run still ends, and a file's sound counts as sound.
void tst_MediaPlayer::shortFileRepeats()
{
    QFETCH(QString, fileName);
    QFETCH(bool, sound);

    // Each thread met and the cores it was allowed before, for putting them back.
    std::vector<std::pair<pid_t, cpu_set_t>> pinned;
    const auto unpin = qScopeGuard([&pinned] {
        for (const auto &[thread, cores] : pinned)
            sched_setaffinity(thread, sizeof cores, &cores);
    });
    // Threads made later take their maker's core.
    const auto pinAll = [&pinned] {
        // All threads are held to the core that the test's thread runs on at this moment.
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const pid_t thread = task.toInt();
            cpu_set_t cores;
            // A thread listed a moment ago may have ended since; it is passed over.
            if (sched_getaffinity(thread, sizeof cores, &cores) != 0)
                continue;
            // Recorded only at the first meeting. At the second call the thread is already held to
            // one core, and that would be put back as if it were the original.
            if (std::none_of(pinned.begin(), pinned.end(), [thread](const auto &known) { return known.first == thread; }))
                pinned.emplace_back(thread, cores);
            QCOMPARE(sched_setaffinity(thread, sizeof one, &one), 0);
        }
    };

    OutputProbe probe(OutputProbe::Pace::AsFastAsItComes);
    TMediaPlayer player;
    player.setAudioSinkFactory([&probe] { return probe.audioSink(); });
    player.setVideoSinkFactory([&probe] { return probe.videoSink(); });
    QSignalSpy soundFailed(&player, &TMediaPlayer::soundFailed);
    constexpr int runs = 30;
    int ends = 0;
    connect(&player, &TMediaPlayer::finished, &player, [&] {
        // Called from the handler of the end before, as a repeat is, until 30 runs have ended.
        if (++ends < runs)
            player.Play();
    });
    player.setFileName(fileName);
    player.Open();
    pinAll();
    player.Play();
    // Once more, for the threads that have been made since the first call.
    pinAll();
    SOON_COMPARE(ends, runs);
    if (sound) {
        QCOMPARE(soundFailed.size(), 0);
        // At least one loud buffer for each run: none was skipped or silent.
        QVERIFY(probe.loudBuffers >= runs);
    }
}

void tst_MediaPlayer::riseRunsInThePipeline_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("repeat");
    // How many complete runs are awaited and compared with the rise.
    QTest::addColumn<int>("runs");

    QTest::newRow("a file, past the rise's end") << QStringLiteral("steady35.wav") << false << 1;
    QTest::newRow("a file repeated: each run rises from the start") << QStringLiteral("steady4.wav") << true << 2;
    QTest::newRow("the tone in place of a missing file") << QStringLiteral("missing.wav") << false << 1;
}

// With the fade on, every buffer that reaches the output is as loud as the
// rise is over that buffer's span of the stream. The output takes the
// stream as fast as it is made, half a minute of it in a moment: only the
// pipeline, on the stream's own time, can apply a rise that keeps up.
void tst_MediaPlayer::riseRunsInThePipeline()
{
    QFETCH(QString, fileName);
    QFETCH(bool, repeat);
    QFETCH(int, runs);

    LevelProbe probe;
    TMediaPlayer player;
    player.setAudioSinkFactory([&probe] { return probe.audioSink(); });
    AlarmSounds sounds;
    sounds.setToneSinkFactory([&probe] { return probe.audioSink(); });
    // Fade and repeat are set before the ring that they apply to.
    sounds.setFadeIn(true);
    sounds.setRepeat(repeat);
    player.setFileName(fileName);
    // No such file means that what reaches the probe is the built-in tone, and that ring() throws.
    const bool tone = !QFileInfo::exists(fileName);
    if (tone)
        QVERIFY_THROWS_EXCEPTION(EMCIDeviceError, sounds.ring(&player));
    else
        sounds.ring(&player);
    SOON_VERIFY_WITH_TIMEOUT(probe.completeRuns() >= runs, 20000);
    sounds.silence();

    // Taken after the silence, and more runs than asked for may be in it; only the first ones are
    // compared.
    const std::vector<std::vector<LevelProbe::Level>> heard = probe.runs();
    for (int run = 0; run < runs; ++run) {
        const std::vector<LevelProbe::Level> &levels = heard[run];
        // The tone's full volume is its own: as loud as it is once the rise is over.
        float full = steadySample / 32768.0f;
        if (tone) {
            full = 0;
            for (const LevelProbe::Level &level : levels) {
                // Only buffers past the end of the rise show the tone at its own volume.
                if (level.start >= GstClockTime(VolumeRise::durationMs) * GST_MSECOND)
                    full = std::max(full, level.peak);
            }
            QVERIFY(full > 0);
        }
        // Guards against a run in which every buffer was passed over as a pause.
        int checked = 0;
        for (const LevelProbe::Level &level : levels) {
            // The tone's pauses between beeps.
            if (level.peak < full * 1e-3f)
                continue;
            // The gain applied, in decibels relative to full volume.
            const double decibels = 20 * std::log10(level.peak / full);
            const double from = 20 * std::log10(VolumeRise::gainAt(level.start / GST_MSECOND));
            const double to = 20 * std::log10(VolumeRise::gainAt(level.end / GST_MSECOND));
            // The gain only grows, so the loudest sample of a buffer lies between the gains at its
            // start and at its end. The margin of 0.05 dB covers rounding, as the gain is asked
            // for in whole milliseconds.
            QVERIFY2(decibels > from - 0.05 && decibels < to + 0.05,
                     qPrintable(QStringLiteral("run %1 at %2 ms: %3 dB, the rise from %4 to %5 dB")
                                        .arg(run).arg(level.start / GST_MSECOND).arg(decibels).arg(from).arg(to)));
            ++checked;
        }
        QVERIFY(checked >= 20);
        // The run was recorded from its beginning and not from somewhere in the middle of the
        // rise.
        QVERIFY(levels.front().start < 200 * GST_MSECOND);
    }
    // The player's next use, a preview, is at full volume.
    if (!tone) {
        LevelProbe preview;
        // The new factory is used by the Open that follows, so the first probe gets nothing of the
        // preview.
        player.setAudioSinkFactory([&preview] { return preview.audioSink(); });
        player.Open();
        player.Play();
        SOON_VERIFY_WITH_TIMEOUT(preview.completeRuns() >= 1, 20000);
        // Takes the pipeline down before the preview probe goes out of scope, which happens before
        // the player does.
        player.Close();
        const std::vector<std::vector<LevelProbe::Level>> played = preview.runs();
        QVERIFY(!played.front().empty());
        // Every buffer, the first included, has the file's own level of 16000 / 32768: no rise is
        // left over from the ring.
        for (const LevelProbe::Level &level : played.front())
            QCOMPARE(level.peak, steadySample / 32768.0f);
    }
}

// An event loop without a display: the video goes to fake sinks, so no window is needed.
QTEST_GUILESS_MAIN(tst_MediaPlayer)
#include "tst_mediaplayer.moc"
