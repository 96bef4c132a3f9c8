/*
 * Moves one slot between its states, changing the snooze moment and count along with the state.
 * The results of rang() and missed() tell the caller whether a pending snooze ended. The skip is
 * kept apart: no state change touches it.
 */
#include "SlotRing.h"

#include <QtGlobal>

#include <algorithm>

bool SlotRing::rang(bool snoozedRing)
{
    // Read before the moment is cleared, as a ring of the slot's own time also ends a pending
    // snooze.
    const bool wasSnoozed = m_snoozedUntil.isValid();
    m_snoozedUntil = QDateTime();
    if (!snoozedRing)
        m_snoozes = 0;
    m_state = State::Ringing;
    return snoozedRing || wasSnoozed;
}

bool SlotRing::missed(bool snoozedRing)
{
    if (!snoozedRing) {
        // Still ringing for an earlier ring, or snoozed, it stays so.
        if (m_state == State::Idle)
            m_state = State::Missed;
        return false;
    }
    m_snoozedUntil = QDateTime();
    m_snoozes = 0;
    m_state = State::Missed;
    return true;
}

void SlotRing::dismissed()
{
    // A pending snooze outlives a dismissal; cancelSnooze() ends it.
    if (m_state != State::Ringing)
        return;
    m_state = State::Idle;
    m_snoozes = 0;
}

bool SlotRing::snooze(const QDateTime &until)
{
    if (m_state != State::Ringing)
        return false;
    m_state = State::Snoozed;
    m_snoozedUntil = until;
    m_snoozes = std::min(m_snoozes + 1, maximumSnoozes);
    return true;
}

bool SlotRing::cancelSnooze()
{
    if (!m_snoozedUntil.isValid())
        return false;
    m_snoozedUntil = QDateTime();
    m_snoozes = 0;
    if (m_state == State::Snoozed)
        m_state = State::Idle;
    return true;
}

void SlotRing::restoreSnooze(const QDateTime &until, int count)
{
    m_state = State::Snoozed;
    m_snoozedUntil = until;
    m_snoozes = std::clamp(count, 1, maximumSnoozes);
}

void SlotRing::skip(const QDateTime &ring)
{
    m_skipped = ring;
}

bool SlotRing::spendSkip(const QDateTime &judgedUntil)
{
    // A skip at exactly judgedUntil is spent; dropped any earlier, its second could still ring.
    if (!m_skipped.isValid() || m_skipped > judgedUntil)
        return false;
    m_skipped = QDateTime();
    return true;
}
