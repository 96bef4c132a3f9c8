#pragma once

#include <QDateTime>

#include <array>

// Where one slot's ring stands once the judge has decided: idle, ringing
// until it is ended, snoozed until a moment (and how often so far), or
// missed; and apart from that, a ring of one date it is to leave out. Only
// the transitions: what a ring does is the ring's owner's.
class SlotRing
{
public:
    enum class State { Idle, Ringing, Snoozed, Missed };
    // The count of snoozes goes no higher.
    static constexpr int maximumSnoozes = 999;

    State state() const { return m_state; }
    bool isRinging() const { return m_state == State::Ringing; }
    // Valid only while snoozed.
    QDateTime snoozedUntil() const { return m_snoozedUntil; }
    int snoozeCount() const { return m_snoozes; }

    // The slot rang; a snoozed ring keeps the count, a ring of its own time
    // starts it afresh and drops a snooze still pending. Whether a snooze
    // was spent or dropped.
    bool rang(bool snoozedRing);
    // The slot's ring came too late to ring. A snoozed one is over; whether
    // it was.
    bool missed(bool snoozedRing);
    // The ring ended for good.
    void dismissed();
    // A ringing slot rings again at until; false if it was not ringing.
    bool snooze(const QDateTime &until);
    // A pending snooze is dropped; false if there was none.
    bool cancelSnooze();
    // A pending snooze remembered from an earlier run; count is brought
    // within 1 to maximumSnoozes.
    void restoreSnooze(const QDateTime &until, int count);

    // The ring left out, invalid when none is.
    QDateTime skipped() const { return m_skipped; }
    void skip(const QDateTime &ring);
    // Once the skipped second has been judged the skip is spent; whether it was.
    bool spendSkip(const QDateTime &judgedUntil);

private:
    State m_state = State::Idle;
    QDateTime m_snoozedUntil;
    int m_snoozes = 0;
    QDateTime m_skipped;
};

// Both slots' rings, slot 1 first: what the tick judges by and the ringer
// moves on.
using SlotRings = std::array<SlotRing, 2>;
