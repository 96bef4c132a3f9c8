#pragma once

#include "OutputLevel.h"
#include "OutputState.h"

#include <QObject>
#include <QSet>
#include <QTimer>

#include <atomic>
#include <memory>

struct pa_context;
struct pa_sink_input_info;
struct pa_operation;
struct pa_threaded_mainloop;

// The sound server's mixer, through libpulse (PulseAudio, or PipeWire's
// PulseAudio service): what the default output and the alarm's stream are
// set to, kept current by the server's change events, and the few changes
// the clock makes to them. The server is talked to on libpulse's own
// thread; results come back to this object's thread as signals. Without a
// server it says so and tries again now and then. Nothing runs, and no
// connection is held, until something wants the mixer: an idle clock
// without an alarm pays nothing for it.
class PulseMixer : public QObject
{
    Q_OBJECT

public:
    // Without a server, tried again after this, then after twice as long
    // each time, up to a minute.
    static constexpr int reconnectMs = 5000;
    static constexpr int longestReconnectMs = 60000;
    // Wanted by nothing for this long, the connection is closed: the
    // changes asked for last have been carried out by then.
    static constexpr int idleStopMs = 2000;
    // A server that accepted the connection but has not answered by then,
    // hung or stopped, counts as none until it answers a later attempt.
    static constexpr int answerMs = 1000;

    explicit PulseMixer(QObject *parent = nullptr);
    ~PulseMixer() override;

    // The first wait before trying a missing server again, from then on.
    void setReconnectInterval(int milliseconds);
    // How long the connection outlives the last want, and how long an
    // accepted connection may go unanswered: idleStopMs and answerMs unless
    // set.
    void setIdleStop(int milliseconds);
    void setAnswerWait(int milliseconds);

    // The mixer is watched while at least one `by` wants it.
    void setWanted(const QObject *by, bool wanted);

    OutputState state() const;
    // Asks the server for a fresh reading: one not given within answerMs
    // makes state() say there is no server.
    void check();
    // The default output's level now; invalid when there is none.
    OutputLevel outputLevel() const;

    // Unmutes the default output and raises it to at least volume (keeping
    // the balance of its channels); an alarm stream that is muted or quiet
    // in the mixer is unmuted and set to full. False without an output.
    bool unmuteAndRaise(double volume);
    // Only the default output: unmuted and raised to at least volume.
    bool raiseOutput(double volume);
    // Puts an output's mute and channel volumes back exactly. False when
    // that output is gone or has other channels now; outputLevelSet()
    // follows once the server has carried it out.
    bool setOutputLevel(const OutputLevel &level);

signals:
    // state() changed, or was first learned.
    void stateChanged();
    // A real output device appeared (not the server's stand-in).
    void outputAdded();
    // There was an output and now there is none, or the alarm's stream was
    // moved to the server's stand-in for one.
    void outputLost();
    void outputLevelSet();

private:
    struct Sink;
    struct Stream;
    struct Round;
    struct Deleters
    {
        void operator()(pa_threaded_mainloop *loop) const;
        void operator()(pa_context *context) const;
    };

    void start();
    void stop();
    void connectToServer();
    void serverLost();

    // On libpulse's thread, with its lock held.
    static void contextStateChanged(pa_context *context, void *self);
    static void outputLevelSetOnServer(pa_context *context, int success, void *self);
    void contextReady();
    void refresh();
    void forgetAlarmLevel();
    void startStep(pa_operation *operation);
    void roundStepDone();
    void ownNewStreams();
    const Sink *defaultSink() const;
    OutputState stateOfRound() const;

    std::unique_ptr<pa_threaded_mainloop, Deleters> m_loop;
    std::unique_ptr<pa_context, Deleters> m_context;
    int m_reconnectMs = reconnectMs;
    int m_reconnectWaitMs = reconnectMs;
    QTimer m_reconnect;
    QTimer m_idleStop;
    QTimer m_answer;
    OutputState m_state;
    QSet<const QObject *> m_wantedBy;
    // Told apart from what an earlier connection posted.
    quint64 m_generation = 0;

    // Owned by libpulse's thread.
    std::unique_ptr<Round> m_round;
    std::unique_ptr<Round> m_last;
    bool m_refreshing = false;
    bool m_dirty = false;
    // The alarm streams that had reached an output at the last reading.
    QSet<quint32> m_placedStreams;
    // Set to the program's own level at the last reading, not yet read back.
    QSet<quint32> m_correcting;
};
