#pragma once

#include "TMediaPlayer.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class ToneEngine;

// The sound of the alarms that went off for the reminder now shown: the
// slots' players, the built-in tone that stands in for a file that gives no
// sound, and the repeat of a file that ended before the person woke.
class AlarmSounds : public QObject
{
    Q_OBJECT

public:
    explicit AlarmSounds(QObject *parent = nullptr);
    ~AlarmSounds() override;

    // The player's slot went off with sound: opens and plays its file. When
    // the file cannot give sound, now or later, the tone plays instead; a
    // failure raised here is raised on to the caller once the tone is on.
    void ring(TMediaPlayer *player);
    // A player the next silence() must stop, without starting it.
    void add(TMediaPlayer *player);
    QList<TMediaPlayer *> ringing() const;

    // Stops and closes the ringing players that are open, and the tone.
    void silence();

    bool isToneSounding() const;

    // An output appeared: an alarm that lost its sound with the last one
    // sounds again: its file where the server moves its stream to the new
    // output, else the tone.
    void outputAdded();
    // The last output went, or the server plays the alarm into its
    // stand-in for one.
    void outputLost();

    // An alarm with sound is set: makes ready what the tone needs, so that
    // it sounds even if by then the process can open nothing more. Meant to
    // be called on every tick while such an alarm is set: it loads the media
    // backend in the background and does nothing until that has loaded, then
    // prepares the tone once (again after the tone played or failed, and a
    // minute after a failed attempt). The sink connects on a thread of its
    // own: a sound server that does not answer leaves the tone unready,
    // never the caller waiting. Whether the tone is ready.
    bool prepareTone();

    // With repeat on, an alarm's file starts again when it ends, until
    // silence() or stopRepeating().
    void setRepeat(bool on);
    // What comes between a file's end and its repeat (the time said
    // again): given the file's player and the repeat, it calls the repeat
    // once it is over. Without one the file starts again at once.
    using RepeatLead = std::function<void(TMediaPlayer *player, const std::function<void()> &repeat)>;
    void setRepeatLead(RepeatLead lead);
    // The ring has gone on long enough: the files stop, the reminder stays,
    // and none starts again until the next ring.
    void stopRepeating();

    void setToneSinkFactory(TMediaPlayer::SinkFactory factory);
    // How long a tone that failed while sounding waits before it is made
    // again; 300 ms unless set.
    void setToneRemakeDelay(int milliseconds);

    // With the fade on, each ring, each repeat of a file and the tone start
    // 30 dB down and rise to full volume over 30 s. The pipelines run the
    // rise on their streams' time: nothing here wakes for it.
    void setFadeIn(bool on);

signals:
    // The tone plays: at once when it was ready, else once its sink is.
    void toneStarted();

private:
    bool repeats(TMediaPlayer *player) const;
    void startTone();
    void startRise(TMediaPlayer *player);

    QList<QPointer<TMediaPlayer>> m_ringing;
    // Made on first use, by the media backend.
    ToneEngine *tone();

    std::unique_ptr<ToneEngine> m_tone;
    TMediaPlayer::SinkFactory m_toneSinkFactory;
    std::optional<int> m_toneRemakeDelayMs;
    QDeadlineTimer m_nextPreparation;
    // When the rise of the last ring or repeat began, for a tone that takes
    // a file's place; invalid without the fade.
    QElapsedTimer m_riseClock;
    bool m_fadeIn = false;
    // A file failed while ringing: the tone is what should sound.
    bool m_toneWanted = false;
    // The ringing alarm lost its output: what still plays when one comes
    // back is heard.
    bool m_outputLost = false;
    bool m_repeat = false;
    bool m_repeatOver = false;
    RepeatLead m_repeatLead;
};
