// How long the player holds the event loop, and how its memory grows.
//
//   player_bench [freeze] [memory] [frames] [--cycles 100] [--file tone.wav|tune.mid|clip.avi]
//
// freeze: for each kind of file, the longest time the event loop went without
// running, from Open() through 1.5 s of playing (or the failure) to Close(),
// with a 1 ms timer ticking beside it.
// memory: resident memory after the first and after the last of --cycles
// MIDI open, play to the end, close.
// frames: the peak resident memory of a process that opens and plays an AVI
// whose headers claim huge frames, beside one with honest headers.

#include "GstHandles.h"
#include "TMediaPlayer.h"
#include "EMCIDeviceError.h"
#include "TestMedia.h"

#include <QCoreApplication>
#include <QProcess>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gst/gst.h>

#include <cstdio>

namespace {

// Writes content and then, when a size is given, sets the file to that length. A size beyond the
// content adds a tail that reads as zeros without being written, so a file of gigabytes costs next
// to nothing. False means the file could not be opened, written or resized.
bool writeFile(const QString &path, const QByteArray &content, qint64 size = -1)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    return size < 0 || file.resize(size);
}

// A run of notes, each switched on at once and off 0x30 (48) ticks later. Pitches climb by 4 from
// 60 and wrap after six notes: 60, 64, 68, 72, 76, 80, then 60 again.
QByteArray arpeggio(int notes)
{
    QByteArray events;
    for (int i = 0; i < notes; ++i) {
        const char note = char(60 + (i * 4) % 24);
        // The length of 2 is needed: taken as a C string, these bytes would end at the leading
        // zero and nothing would be appended.
        events.append("\x00\x90", 2).append(note).append(char(100));
        events.append("\x30\x80", 2).append(note).append(char(0));
    }
    return TestMedia::midiFile(events);
}

// A sink that throws its data away. With sync on it holds each buffer until its time on the
// pipeline clock, so playing takes as long as it would for a listener; with sync off the file runs
// through as fast as it decodes.
GstElement *fakeSink(bool sync)
{
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", sync, nullptr);
    return sink;
}

// Reads one field of this process's status, which the kernel gives in kB: "VmRSS:   51200 kB"
// becomes 50.0. The field name must include its colon, or the number would not parse. Returns -1
// if the file or the field is not there.
double statusMb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() / 1024;
    }
    return -1;
}

double rssMb()
{
    return statusMb("VmRSS:");
}

// In a process of its own: plays fileName until it ends or fails, and a
// second more, then prints how far the peak resident memory rose above the
// resident memory before Open(), and the failure.
int peakOfOne(const QString &fileName)
{
    TMediaPlayer player;
    player.setAudioSinkFactory([] { return fakeSink(false); });
    player.setVideoSinkFactory([] { return fakeSink(false); });
    player.setFileName(fileName);
    QString failure;
    QEventLoop loop;
    QObject::connect(&player, &TMediaPlayer::finished, &loop, &QEventLoop::quit);
    QObject::connect(&player, &TMediaPlayer::failed, &loop, [&](const QString &text) {
        failure = text;
        loop.quit();
    });
    // Writing 5 here resets the kernel's peak (VmHWM) to the present resident size, so memory used
    // during startup does not hide the peak of playing.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1)
        return 1;
    // QFile buffers the byte, so closing is what hands it to the kernel. That has to happen before
    // the baseline is read.
    clearRefs.close();
    const double before = rssMb();
    // A failure can come as an exception from Open() or Play(), or later as the failed signal;
    // both end up in the same text. The 10 s timer ends the wait if no signal comes.
    try {
        player.Open();
        player.Play();
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    } catch (const EMCIDeviceError &error) {
        failure = error.text();
    }
    // The player has not been closed yet, so memory it takes shortly after the signal still counts
    // towards the peak.
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    // The parent process splits this line at its first space, so the number has to come first.
    std::printf("%.1f %s\n", statusMb("VmHWM:") - before, qPrintable(failure.isEmpty() ? u"played"_qs : failure));
    return 0;
}

// The longest stretch, in ms, that the event loop did not run during one
// alarm's worth of work on the player.
double longestBlock(const QString &fileName)
{
    TMediaPlayer player;
    player.setAudioSinkFactory([] { return fakeSink(true); });
    player.setVideoSinkFactory([] { return fakeSink(true); });
    player.setFileName(fileName);

    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    // Measures the time since its previous call and keeps the longest. The ticker calls it about
    // every millisecond while the loop is free; if Open() holds the loop for 40 ms, the next call
    // sees a gap of about 40 ms.
    const auto note = [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    };
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, note);
    ticker.start(1);

    QEventLoop loop;
    bool done = false;
    QObject::connect(&player, &TMediaPlayer::failed, &loop, [&] { done = true; loop.quit(); });
    // Runs inside the loop, as an alarm would, so that quit() takes effect on a failure. The
    // note() before Open() ends the earlier stretch, and the one after Play() closes the stretch
    // of both calls.
    QTimer::singleShot(0, &loop, [&] {
        note();
        try {
            player.Open();
            player.Play();
        } catch (const EMCIDeviceError &) {
            done = true;
        }
        note();
        if (done)
            loop.quit();
    });
    QTimer::singleShot(1500, &loop, &QEventLoop::quit);
    loop.exec();
    // Ends the stretch before Stop() and Close(), so that the next note() measures those two
    // together.
    note();
    if (player.isOpen()) {
        player.Stop();
        player.Close();
    }
    note();
    // Keeps the ticker going a little longer, to catch work that closing left for the event loop.
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
    return longest / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    gst_init(&argc, &argv);
    const QStringList args = app.arguments().mid(1);
    // The child's entry, taken before any media is made: it inherits the parent's working
    // directory, where the file it is to play already lies.
    if (args.value(0) == u"peak")
        return peakOfOne(args.value(1));
    // With no section named, all three run, also when only an option such as --cycles is given.
    const bool all = !args.contains(u"freeze") && !args.contains(u"memory") && !args.contains(u"frames");
    const int cycleIndex = args.indexOf(u"--cycles");
    const int cycles = cycleIndex >= 0 ? args.value(cycleIndex + 1).toInt() : 100;

    // Working directory for the rest of the run, so the names below can be relative. The folder
    // and its files are removed when main returns.
    QTemporaryDir media;
    QDir::setCurrent(media.path());
    // One second at 44100 frames of four bytes, 176400 bytes; the three copies in tone.wav match
    // the 529200 its header announces.
    const QByteArray second(44100 * 4, '\x10');
    writeFile(QStringLiteral("tone.wav"), TestMedia::waveHeader(second.size() * 3, 2, 44100) + second + second + second);
    writeFile(QStringLiteral("huge.wav"), TestMedia::waveHeader(0xFFFFFF00u, 2, 44100), 0xFFFFFF00LL + 44);
    writeFile(QStringLiteral("tune.mid"), arpeggio(8));
    writeFile(QStringLiteral("notes.txt"), "Wake up at seven.\n");
    writeFile(QStringLiteral("stream.wav"),
              "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\nhttp://127.0.0.1:9/seg0.ts\n#EXT-X-ENDLIST\n");
    // Both streams last 3 s: 30 pictures at 10 a second, and 30 buffers of 4410 samples at 44100 a
    // second.
    TestMedia::render("videotestsrc num-buffers=30 ! video/x-raw,width=320,height=240,framerate=10/1 ! jpegenc"
           " ! avimux name=mux ! filesink location=clip.avi audiotestsrc num-buffers=30"
           " samplesperbuffer=4410 ! audio/x-raw,rate=44100,channels=1 ! mux.");

    if (all || args.contains(u"freeze")) {
        std::printf("longest event-loop block, ms, from Open through Close\n");
        const std::pair<const char *, const char *> cases[] = {
            { "wave, 3 s", "tone.wav" },
            { "wave, 4 GB (sparse)", "huge.wav" },
            { "MIDI", "tune.mid" },
            { "AVI, MJPEG + PCM", "clip.avi" },
            { "HLS playlist named .wav", "stream.wav" },
            { "text file", "notes.txt" },
            { "missing file", "missing.wav" },
        };
        for (const auto &[name, file] : cases)
            std::printf("  %-26s %8.1f\n", name, longestBlock(QString::fromUtf8(file)));
        std::fflush(stdout);
    }

    if (all || args.contains(u"frames")) {
        using TestMedia::FrameClaim;
        const struct {
            const char *name;
            const char *file;
            quint16 size;
            FrameClaim claim;
        } cases[] = {
            { "64×48, honest headers", "honest.avi", 64, FrameClaim::Both },
            { "20000² in the AVI headers", "avi-20000.avi", 20000, FrameClaim::Header },
            { "20000² in the JPEG headers", "jpeg-20000.avi", 20000, FrameClaim::Picture },
            { "32000² in the JPEG headers", "jpeg-32000.avi", 32000, FrameClaim::Picture },
            { "32000² in both", "both-32000.avi", 32000, FrameClaim::Both },
        };
        std::printf("peak resident memory above the start of Open, MB, of a process playing an MJPEG AVI"
                    " (goal: within 64 MB of the honest one)\n");
        // Taken from the first case, so the honest file must stay at the head of the list.
        double floor = 0;
        for (const auto &one : cases) {
            const QString made = TestMedia::writeLargeFrameVideo(QString::fromUtf8(one.file), one.size, one.size,
                                                                 one.claim);
            // A new process for each file, so that memory kept from one file cannot raise the
            // figure of the next.
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), { u"peak"_qs, QString::fromUtf8(one.file) });
            child.waitForFinished(60000);
            // An empty made means the file was written; otherwise its text takes the place of the
            // child's answer. From "70.5 played" the peak is 70.5 and the last column "played".
            const QString answer = made.isEmpty() ? QString::fromUtf8(child.readAllStandardOutput()).trimmed()
                                                  : made;
            const double peak = answer.section(u' ', 0, 0).toDouble();
            if (&one == &cases[0])
                floor = peak;
            std::printf("  %-28s %8.1f  %+8.1f over honest  %s\n", one.name, peak, peak - floor,
                        qPrintable(answer.section(u' ', 1)));
        }
        std::fflush(stdout);
    }

    if (all || args.contains(u"memory")) {
        // Held by pointer so that it can be destroyed before gst_deinit() below.
        auto player_ = std::make_unique<TMediaPlayer>();
        TMediaPlayer &player = *player_;
        player.setAudioSinkFactory([] { return fakeSink(false); });
        const int fileIndex = args.indexOf(u"--file");
        // A relative name is looked up in the temporary folder, which suits the generated files; a
        // file from elsewhere needs its full path.
        player.setFileName(fileIndex >= 0 ? args.value(fileIndex + 1) : QStringLiteral("tune.mid"));
        double first = 0;
        for (int i = 1; i <= cycles; ++i) {
            // A new loop each cycle: the connections go with it as their receiver, so they do not
            // pile up over the cycles and count as growth.
            QEventLoop loop;
            QObject::connect(&player, &TMediaPlayer::finished, &loop, &QEventLoop::quit);
            QObject::connect(&player, &TMediaPlayer::failed, &loop, &QEventLoop::quit);
            player.Open();
            player.Play();
            loop.exec();
            player.Stop();
            player.Close();
            // The baseline comes after a whole cycle, so what is loaded once on first use is not
            // taken for growth.
            if (i == 1)
                first = rssMb();
        }
        // Gives deferred clean-up half a second in the event loop before the last reading.
        QTimer::singleShot(500, &app, &QCoreApplication::quit);
        app.exec();
        const double last = rssMb();
        std::printf("resident memory after %s open, play, close: first %.1f MB, after %d: %.1f MB"
                    " (+%.1f MB, goal within 15 MB)\n",
                    qPrintable(player.FileName()), first, cycles, last, last - first);
        player_.reset();
    }
    // Tracers such as the leak tracer report when GStreamer is shut down, which is why the player
    // has to be gone by now.
    if (qEnvironmentVariableIsSet("GST_TRACERS"))
        gst_deinit();
    return 0;
}
