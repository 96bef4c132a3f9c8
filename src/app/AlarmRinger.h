#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <array>

class Clock;
class DesktopNotifier;
struct AlarmDecision;

// What happens to a slot once it rings: it rings until dismissed, or is
// snoozed and rings again N minutes later, as often as the person asks. The
// reminder's buttons, the notifications' actions and the command line all
// come here. A pending snooze is a moment the alarm judge rings like any
// other: late, missed, after a restart.
class AlarmRinger : public QObject
{
    Q_OBJECT

public:
    // The length a script's snooze takes while none is chosen.
    static constexpr int defaultSnoozeMinutes = 10;

    AlarmRinger(Clock &clock, QObject *parent = nullptr);

    void setNotifier(DesktopNotifier *notifier);

    // The slot of decision rang; returns what the reminder says of its
    // snoozes so far ("Отложен 2 раза"), or nothing.
    QString rang(const AlarmDecision &decision);
    // The slot's snoozed ring came too late to ring: it is over.
    void missed(const AlarmDecision &decision);
    // The reminder was dismissed: the slots that rang are done.
    void dismissed();

    // Every ringing slot rings again minutes from now; the reminder goes.
    void snooze(int minutes);
    void cancelSnooze(int slot);
    void cancelSnoozes();
    bool isRinging() const;

    QDateTime snoozedUntil(int slot) const;
    int snoozeCount(int slot) const;
    // A pending snooze remembered from an earlier run.
    void restoreSnooze(int slot, const QDateTime &until, int count);

signals:
    // A snooze was set, spent or cancelled.
    void changed();

private:
    struct Slot
    {
        bool ringing = false;
        QDateTime snoozedUntil;
        int snoozes = 0;
        quint32 notice = 0;
    };

    void announceSnooze(int slot);
    void endSnooze(Slot &slot);
    void actionInvoked(quint32 handle, const QString &key);

    Clock &m_clock;
    QPointer<DesktopNotifier> m_notifier;
    std::array<Slot, 2> m_slots;
};
