/*
 * Moves each of the two slots between ringing, snoozed and idle, and counts its snoozes in a row.
 * rang marks a slot as ringing; snooze turns the ringing slots into pending ones with a desktop
 * notice, and dismissed ends them. The pending moment is only stored here: the ring itself comes
 * back through rang or missed, with a decision marked snoozed. Slot numbers start at 1 and m_slots
 * at 0, so every lookup subtracts 1, and at() throws for a number other than 1 or 2.
 */
#include "AlarmRinger.h"

#include "AlarmDecision.h"
#include "Clock.h"
#include "ClockTexts.h"
#include "DesktopNotifier.h"
#include "Unit1.h"
#include "Unit3.h"
#include "WindowSet.h"

#include <algorithm>

namespace {

const QString cancelSnoozeAction = QStringLiteral("cancel-snooze");
const QString snoozeAction = QStringLiteral("snooze");

// "1 раз", "2 раза", "5 раз", "11 раз", "22 раза".
QString timesInWords(int count)
{
    // The teens take the plain form: 12 ends in 2, but its lastTwo lies within 12 to 14, so it
    // gives раз.
    const int lastTwo = count % 100;
    const int last = count % 10;
    const bool few = last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14);
    return QStringLiteral("%1 %2").arg(count).arg(few ? QStringLiteral("раза") : QStringLiteral("раз"));
}

}

AlarmRinger::AlarmRinger(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

void AlarmRinger::setNotifier(DesktopNotifier *notifier)
{
    // An old notifier left connected would go on delivering its actions here. m_notifier is a
    // QPointer, so one already deleted reads as null and is skipped.
    if (m_notifier)
        disconnect(m_notifier, nullptr, this, nullptr);
    m_notifier = notifier;
    if (notifier)
        connect(notifier, &DesktopNotifier::actionInvoked, this, &AlarmRinger::actionInvoked);
}

void AlarmRinger::actionInvoked(quint32 handle, const QString &key)
{
    // The handle plays no part in this action: it snoozes every ringing slot at once.
    if (key == snoozeAction) {
        snooze(Form1->snoozeMinutes() > 0 ? Form1->snoozeMinutes() : defaultSnoozeMinutes);
        return;
    }
    if (key != cancelSnoozeAction)
        return;
    for (int slot = 1; slot <= int(m_slots.size()); ++slot) {
        if (m_slots.at(slot - 1).notice == handle)
            cancelSnooze(slot);
    }
}

QString AlarmRinger::rang(const AlarmDecision &decision)
{
    Slot &slot = m_slots.at(decision.slot - 1);
    slot.ringing = true;
    if (!decision.snoozed) {
        // A ring of its own time starts the count afresh.
        const bool wasSnoozed = slot.snoozedUntil.isValid();
        // Clears snoozedUntil, which is why wasSnoozed is read first.
        endSnooze(slot);
        slot.snoozes = 0;
        if (wasSnoozed)
            emit changed();
        return {};
    }
    // The count stays, because this ring continues the same chain: snoozed again, a slot at 2 goes
    // to 3.
    endSnooze(slot);
    emit changed();
    return QStringLiteral("Отложен %1").arg(timesInWords(slot.snoozes));
}

void AlarmRinger::missed(const AlarmDecision &decision)
{
    if (!decision.snoozed)
        return;
    Slot &slot = m_slots.at(decision.slot - 1);
    endSnooze(slot);
    slot.snoozes = 0;
    emit changed();
}

void AlarmRinger::dismissed()
{
    // A slot that waits on a snooze is not ringing, so it keeps its moment and its count.
    for (Slot &slot : m_slots) {
        if (slot.ringing) {
            slot.ringing = false;
            slot.snoozes = 0;
        }
    }
}

bool AlarmRinger::isRinging() const
{
    return std::any_of(m_slots.begin(), m_slots.end(), [](const Slot &slot) { return slot.ringing; });
}

void AlarmRinger::snooze(int minutes)
{
    if (!isRinging())
        return;
    // Worked out once, so that slots snoozed together ring again in the same second.
    const qint64 until = m_clock.now().toSecsSinceEpoch() + qint64(minutes) * 60;
    for (int number = 1; number <= int(m_slots.size()); ++number) {
        Slot &slot = m_slots.at(number - 1);
        if (!slot.ringing)
            continue;
        slot.ringing = false;
        slot.snoozedUntil = QDateTime::fromSecsSinceEpoch(until);
        ++slot.snoozes;
        // Comes after snoozedUntil is set, since the notice shows that time.
        announceSnooze(number);
    }
    Form3->putAway();
    // Sent once after the loop, so a listener that saves the state sees both slots finished.
    emit changed();
}

// Stays on the desktop while the snooze is pending; its action ends the
// alarm, closing it ends nothing.
void AlarmRinger::announceSnooze(int number)
{
    Slot &slot = m_slots.at(number - 1);
    if (!m_notifier)
        return;
    // A slot has one notice at a time: the earlier one is closed before its handle is overwritten
    // and lost.
    if (slot.notice)
        m_notifier->close(slot.notice);
    const QString until = ClockTexts::clockText(Form1->formatSettings(), slot.snoozedUntil);
    slot.notice = m_notifier->notifyWithAction(QStringLiteral("Будильник %1 отложен до %2").arg(number).arg(until),
                                               DesktopNotifier::Urgency::Normal, cancelSnoozeAction,
                                               DesktopNotifier::wakeActionLabel());
}

void AlarmRinger::endSnooze(Slot &slot)
{
    slot.snoozedUntil = QDateTime();
    if (m_notifier && slot.notice)
        m_notifier->close(slot.notice);
    // Forgotten even when there is no notifier, so that a late action with the old handle no
    // longer matches this slot.
    slot.notice = 0;
}

void AlarmRinger::cancelSnooze(int number)
{
    Slot &slot = m_slots.at(number - 1);
    // Without a pending snooze nothing changes and no signal goes out; a slot ringing after a
    // snooze keeps its count.
    if (!slot.snoozedUntil.isValid())
        return;
    endSnooze(slot);
    slot.snoozes = 0;
    emit changed();
}

void AlarmRinger::cancelSnoozes()
{
    for (int number = 1; number <= int(m_slots.size()); ++number)
        cancelSnooze(number);
}

QDateTime AlarmRinger::snoozedUntil(int slot) const
{
    return m_slots.at(slot - 1).snoozedUntil;
}

int AlarmRinger::snoozeCount(int slot) const
{
    return m_slots.at(slot - 1).snoozes;
}

void AlarmRinger::restoreSnooze(int number, const QDateTime &until, int count)
{
    Slot &slot = m_slots.at(number - 1);
    slot.snoozedUntil = until;
    // A pending snooze was asked for at least once, so a count of 0 becomes 1.
    slot.snoozes = qMax(1, count);
    announceSnooze(number);
}
