#pragma once

#include <QObject>
#include <QPointer>

#include <array>

class Clock;
class DesktopNotifier;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
struct RingForecast;

// Says when each slot rings next: in a quiet notification when a slot is
// switched on or its time changes, and as the tooltip of its time field, of
// the main window's clock and of the strip clock (for the slot that rings
// first). A time the clock never shows is said to be one, beside the slot
// too, instead of failing silently; one that reads as a time, with what to
// type instead and a button that types it.
class ForecastAnnouncer : public QObject
{
    Q_OBJECT

public:
    // Settled this long after the last keystroke before it is announced.
    static constexpr int settleMs = 1000;

    ForecastAnnouncer(Clock &clock, DesktopNotifier *notifier, QObject *parent = nullptr);

    // How long a change must settle before it is announced: settleMs
    // unless set.
    void setSettleDelay(int milliseconds);

    // The line the run's first notice adds while the settings are not
    // remembered.
    static QString forgottenHint();

    // The tooltip text for the time field of slot (1 or 2), or for the
    // clocks; empty while no slot is on.
    QString slotText(int slot) const;
    QString nearestText() const;
    // For scripts, a line for each slot that is on: its number, when it
    // rings next (ISO 8601 with the offset, or "-"), and "on", "after-skip"
    // (the ring named is the one after a skipped one), "snoozed" (the ring
    // named is the snooze's) or "never" (its time is not one the clock
    // shows).
    QByteArray nextRings() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Slot
    {
        QCheckBox *active;
        QLineEdit *time;
        QLabel *warning;
        QPushButton *fix;
        QTimer *settle;
        quint32 notice = 0;
        // What fix types.
        QString suggestion;
    };

    Slot slotOf(int number);
    RingForecast forecast(int index) const;
    void changed(int index);
    void announce(int index);
    void placeFix(Slot &slot);

    Clock &m_clock;
    QPointer<DesktopNotifier> m_notifier;
    std::array<Slot, 2> m_slots;
    bool m_rememberingHinted = false;
};
