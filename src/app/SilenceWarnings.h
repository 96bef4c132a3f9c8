#pragma once

#include "Audibility.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <array>
#include <optional>
#include <utility>

class Clock;
class DesktopNotifier;
class PulseMixer;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTimer;

// Warns ahead of a silent morning: when a slot with sound is switched on or
// its time set, ten minutes before it rings and as it rings, and whenever
// the mixer changes, an output that would not be heard (none, muted, too
// quiet, the alarm's stream muted) is said in a notification that offers to
// unmute, and in a line under the slot in the options window. The warning
// goes as soon as the sound would be heard.
class SilenceWarnings : public QObject
{
    Q_OBJECT

public:
    static constexpr int settleMs = 1000;
    static constexpr qint64 aheadMs = 10 * 60 * 1000;
    // What "Включить звук" raises a quiet output to.
    static constexpr double unmutedVolume = 0.5;

    SilenceWarnings(Clock &clock, PulseMixer *mixer, DesktopNotifier *notifier, QObject *parent = nullptr);

    // How long a change must settle before it is warned of: settleMs
    // unless set.
    void setSettleDelay(int milliseconds);

    // Slot (1 or 2) starts to ring now.
    void rang(int slot);
    // The clock stepped or the computer woke: the timers' ends are moved.
    void rearm();

private:
    struct Slot
    {
        QCheckBox *active;
        QCheckBox *textOnly;
        QLineEdit *time;
        QLabel *line;
        QTimer *settle;
        QTimer *ahead;
        quint32 notice = 0;
        // The ring whose ten minutes' warning was given.
        QDateTime aheadOf;
        Audibility::Problem announced = Audibility::Problem::None;
    };

    Slot slotOf(int number);
    Audibility::Problem problemOf(int index) const;
    void wantMixer();
    void slotChanged(int index);
    void mixerChanged();
    void showLine(int index);
    void announce(int index);
    void withdraw(int index);
    void armAhead(int index, bool sayIfInside);
    void actionInvoked(quint32 handle, const QString &key);

    Clock &m_clock;
    QPointer<PulseMixer> m_mixer;
    QPointer<DesktopNotifier> m_notifier;
    std::array<Slot, 2> m_slots;
    // What the mixer's last reading meant to the warnings: the volume rise's
    // own steps come back as readings that change nothing of it.
    std::optional<std::pair<Audibility::Problem, QString>> m_judged;
};
