#pragma once

#include "SlotRing.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <array>
#include <functional>

class Clock;
class DesktopNotifier;
class DialogHost;
class LoudRing;
class PulseMixer;
class QTimer;
class SilenceWarnings;
class SpokenTime;
class TMediaPlayer;
struct AlarmDecision;

// What happens once the judge has decided a slot goes off: every effect of
// its ring, in order, and the only ways it ends. The reminder's buttons and
// its close, the notifications' actions and the command line all come
// here. A pending snooze is a moment the alarm judge rings like any other:
// late, missed, after a restart.
class AlarmRinger : public QObject
{
    Q_OBJECT

public:
    // The length a script's snooze takes while none is chosen.
    static constexpr int defaultSnoozeMinutes = 10;
    // How long from the first ring with sound the files repeat and the
    // output stays raised, however long the reminder stays.
    static constexpr int ringLimitMs = 10 * 60 * 1000;
    // With "Произносить время" and "Повторять сигнал", the silence between
    // the sayings of a text-only slot, whose voice is its only sound.
    static constexpr int speechPauseMs = 5 * 1000;

    AlarmRinger(Clock &clock, DialogHost &dialogs, SlotRings &rings, QObject *parent = nullptr);

    void setNotifier(DesktopNotifier *notifier);
    // The sound server's mixer, checked at each ring; "Будить громко"
    // raises the output through loud; where it does not, silence warns of
    // an output that would not be heard.
    void setSoundOutput(PulseMixer *mixer, LoudRing *loud, SilenceWarnings *silence);

    // The judge's decision for its slot: the fired-alarm marker, the
    // reminder and its notification, then the sound with its repeat and
    // fade, and the loud ring or the silence warning; with "Произносить
    // время" the time and the label are said first, and again before each
    // repeat. A missed ring is only shown, in silence.
    void ring(const AlarmDecision &decision);

    void setRingLimit(int milliseconds);

    // The slots that rang are done: their sound stops, the reminder goes.
    void dismiss();
    // Every ringing slot rings again minutes from now; the reminder goes.
    void snooze(int minutes);
    // As a script or a notification asks: by the length chosen, or else
    // the default one.
    void snoozeAsChosen();
    // Dismisses what the reminder shows and drops every pending snooze.
    void stop();
    void cancelSnooze(int slot);
    void cancelSnoozes();
    bool isRinging() const;

    // "Произносить время": the time and the label said before the sound.
    SpokenTime *spokenTime() const { return m_spoken; }

    QDateTime snoozedUntil(int slot) const;
    int snoozeCount(int slot) const;
    // A pending snooze remembered from an earlier run.
    void restoreSnooze(int slot, const QDateTime &until, int count);

signals:
    // A snooze was set, spent or cancelled.
    void changed();

private:
    // A slot's notifications, one of each at most.
    struct Notices
    {
        // The ring's or the missed ring's, while the reminder shows it.
        quint32 reminder = 0;
        // The snooze's, while it is pending.
        quint32 snooze = 0;
    };

    void remind(int slot, const QString &summary, const QString &body = QString());
    QString spokenWords(int slot) const;
    void speakAlone(int slot, bool again);
    void sayBeforeRepeat(TMediaPlayer *player, const std::function<void()> &repeat);
    void putAway();
    void rungLongEnough();
    void announceSnooze(int slot);
    void closeSnoozeNotice(int slot);
    void switchOffIfOnce(int slot);
    void actionInvoked(quint32 handle, const QString &key);
    SlotRing &slotRing(int slot) { return m_rings.at(slot - 1); }
    const SlotRing &slotRing(int slot) const { return m_rings.at(slot - 1); }

    Clock &m_clock;
    DialogHost &m_dialogs;
    QPointer<DesktopNotifier> m_notifier;
    QPointer<PulseMixer> m_mixer;
    QPointer<LoudRing> m_loud;
    QPointer<SilenceWarnings> m_silence;
    QTimer *m_limit;
    SpokenTime *m_spoken;
    // Until a text-only slot is said again.
    QTimer *m_speechPause;
    int m_speechPauseSlot = 0;
    SlotRings &m_rings;
    std::array<Notices, 2> m_notices;
};
