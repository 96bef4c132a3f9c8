/*
 * Decides for each slot whether its ring would be heard, and keeps a notification, a line in the
 * options window and two timers in step with the answer. problemOf() joins the slot's controls,
 * its forecast and the mixer's state into one verdict, which showLine(), announce() and withdraw()
 * bring to the person. Edits of a slot wait for the settle timer, mixer changes act at once unless
 * that timer is running, and the ahead timer repeats the warning before the ring. Slots are
 * indexed from 0 inside, but numbered from 1 towards the forms, the forecast and rang(). Mixer and
 * notifier may each be null.
 */
#include "SilenceWarnings.h"

#include "Clock.h"
#include "DesktopNotifier.h"
#include "PulseMixer.h"
#include "RingForecast.h"
#include "Unit1.h"
#include "Unit2.h"
#include "WindowSet.h"

#include <QAction>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

const QString unmuteKey = QStringLiteral("unmute");

}

SilenceWarnings::SilenceWarnings(Clock &clock, PulseMixer *mixer, DesktopNotifier *notifier, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_mixer(mixer)
    , m_notifier(notifier)
    , m_slots{slotOf(1), slotOf(2)}
{
    for (int i = 0; i < int(m_slots.size()); ++i) {
        Slot &slot = m_slots.at(i);
        slot.settle->setSingleShot(true);
        slot.settle->setInterval(settleMs);
        slot.ahead->setSingleShot(true);
        // Hours ahead, a coarse timer could be off by many minutes.
        slot.ahead->setTimerType(Qt::PreciseTimer);
        connect(slot.settle, &QTimer::timeout, this, [this, i] { announce(i); });
        connect(slot.ahead, &QTimer::timeout, this, [this, i] { armAhead(i, true); });
        connect(slot.active, &QCheckBox::toggled, this, [this, i] { slotChanged(i); });
        connect(slot.textOnly, &QCheckBox::toggled, this, [this, i] { slotChanged(i); });
        connect(slot.time, &QLineEdit::textChanged, this, [this, i] { slotChanged(i); });
        // triggered comes from the person's choice and not from setChecked(), so a skip set by the
        // program does not arrive by this path.
        connect(i == 0 ? Form1->skipSlot1Action : Form1->skipSlot2Action, &QAction::triggered, this,
                [this, i] { armAhead(i, false); });
        armAhead(i, false);
    }
    connect(Form1, &TForm1::alarmsChanged, this, &SilenceWarnings::rearm);
    if (m_mixer) {
        connect(m_mixer, &PulseMixer::stateChanged, this, &SilenceWarnings::mixerChanged);
        wantMixer();
    }
    if (m_notifier)
        connect(m_notifier, &DesktopNotifier::actionInvoked, this, &SilenceWarnings::actionInvoked);
}

void SilenceWarnings::setSettleDelay(int milliseconds)
{
    for (Slot &slot : m_slots)
        slot.settle->setInterval(milliseconds);
}

SilenceWarnings::Slot SilenceWarnings::slotOf(int number)
{
    const TForm2::AlarmSlot controls = Form2->alarmSlot(number);
    return {controls.active, controls.textOnly, controls.time, controls.silence, new QTimer(this), new QTimer(this)};
}

// None for a slot that makes no sound, or that would never ring at all.
Audibility::Problem SilenceWarnings::problemOf(int index) const
{
    const Slot &slot = m_slots.at(index);
    if (!m_mixer || !slot.active->isChecked() || slot.textOnly->isChecked())
        return Audibility::Problem::None;
    // No skipped ring is passed here, unlike in armAhead(): a slot that skips its next ring is
    // still judged by whether it rings at all.
    if (!RingForecast::of(index + 1, slot.time->text(), Form1->formatSettings(), m_clock.now()).rings())
        return Audibility::Problem::None;
    return Audibility::judge(m_mixer->state());
}

// Goes straight to announce(), so a problem already announced is said again as the slot rings.
// Numbers other than 1 and 2 are ignored.
void SilenceWarnings::rang(int slot)
{
    if (slot >= 1 && slot <= int(m_slots.size()))
        announce(slot - 1);
}

void SilenceWarnings::rearm()
{
    for (int i = 0; i < int(m_slots.size()); ++i)
        armAhead(i, true);
}

// The mixer is watched only while a slot with sound is on.
void SilenceWarnings::wantMixer()
{
    const bool sounding = std::any_of(m_slots.cbegin(), m_slots.cend(), [](const Slot &slot) {
        return slot.active->isChecked() && !slot.textOnly->isChecked();
    });
    m_mixer->setWanted(this, sounding);
}

// The line changes at once, but the notification waits: each further edit restarts the settle
// timer, so a time typed key by key is announced once, a second after the last key by default.
// When the problem is gone, both the pending and the shown warning end without delay.
void SilenceWarnings::slotChanged(int index)
{
    Slot &slot = m_slots.at(index);
    if (m_mixer)
        wantMixer();
    showLine(index);
    // Inside the last ten minutes, the settled change says it.
    armAhead(index, false);
    if (problemOf(index) == Audibility::Problem::None) {
        slot.settle->stop();
        withdraw(index);
        return;
    }
    slot.settle->start();
}

// The warning follows the mixer at once: raised when the sound goes, gone
// when it comes back, said again when the reason changes.
void SilenceWarnings::mixerChanged()
{
    const Audibility::Problem judged = Audibility::judge(m_mixer->state());
    std::pair<Audibility::Problem, QString> reading{judged, Audibility::reason(judged, m_mixer->state())};
    // Readings with the same problem and reason stop here, so a volume moving in small steps does
    // not redo the lines and notifications.
    if (m_judged == reading)
        return;
    m_judged = std::move(reading);
    for (int i = 0; i < int(m_slots.size()); ++i) {
        showLine(i);
        const Audibility::Problem problem = problemOf(i);
        // A slot whose settle timer still runs is left to it, or the same edit would be announced
        // twice. A problem of the kind already announced only has its line refreshed.
        if (problem == Audibility::Problem::None)
            withdraw(i);
        else if (problem != m_slots.at(i).announced && !m_slots.at(i).settle->isActive())
            announce(i);
    }
}

void SilenceWarnings::showLine(int index)
{
    Slot &slot = m_slots.at(index);
    const Audibility::Problem problem = problemOf(index);
    if (problem == Audibility::Problem::None) {
        slot.line->hide();
        return;
    }
    slot.line->setText(Audibility::summary(problem, index + 1, slot.time->text()));
    // m_mixer is not null here, as problemOf() finds no problem without a mixer; announce() relies
    // on the same.
    const QString reason = Audibility::reason(problem, m_mixer->state());
    slot.line->setToolTip(reason);
    slot.line->setAccessibleDescription(reason);
    slot.line->show();
}

void SilenceWarnings::announce(int index)
{
    Slot &slot = m_slots.at(index);
    // Judged afresh, because the sound may have come back since the timer that led here was
    // started.
    const Audibility::Problem problem = problemOf(index);
    if (problem == Audibility::Problem::None) {
        withdraw(index);
        return;
    }
    // Noted even without a notifier, so mixerChanged() does not take the problem for a new one.
    slot.announced = problem;
    if (!m_notifier)
        return;
    const QString summary = Audibility::summary(problem, index + 1, slot.time->text());
    const QString reason = Audibility::reason(problem, m_mixer->state());
    // The earlier handle is passed along and the returned one kept, so the slot holds one handle
    // at a time. The button is offered only for a problem that can be fixed.
    slot.notice = Audibility::canBeFixed(problem)
            ? m_notifier->notifyWithAction(summary, DesktopNotifier::Urgency::Normal, unmuteKey,
                                           QStringLiteral("Включить звук"), reason, slot.notice)
            : m_notifier->inform(summary, DesktopNotifier::Urgency::Normal, slot.notice, reason);
}

void SilenceWarnings::withdraw(int index)
{
    Slot &slot = m_slots.at(index);
    // Forgetting the announced problem lets the same one be announced again if it returns. A
    // handle of 0 stands for no notice.
    slot.announced = Audibility::Problem::None;
    if (m_notifier && slot.notice)
        m_notifier->close(slot.notice);
    slot.notice = 0;
}

// Ten minutes before the slot's next ring the warning is said again; also
// when a clock step or a resume lands inside those ten minutes.
void SilenceWarnings::armAhead(int index, bool sayIfInside)
{
    Slot &slot = m_slots.at(index);
    slot.ahead->stop();
    if (!slot.active->isChecked() || slot.textOnly->isChecked())
        return;
    const QDateTime now = m_clock.now();
    const RingForecast next = RingForecast::of(index + 1, slot.time->text(), Form1->formatSettings(), now,
                                               Form1->skippedRing(index + 1));
    if (!next.rings())
        return;
    // For a ring at 07:00, 06:30 leaves 20 minutes on the timer; 06:55 gives minus 5 minutes,
    // which is inside the window.
    const qint64 until = now.msecsTo(next.next) - aheadMs;
    if (until > 0) {
        // A QTimer takes an int of milliseconds, about 24.8 days at most. A longer wait is cut to
        // that, and the timeout comes back here to arm the rest.
        slot.ahead->start(int(std::min<qint64>(until, std::numeric_limits<int>::max())));
        return;
    }
    // Each ring is handled once inside its window, so repeated calls to rearm() do not repeat the
    // warning.
    if (slot.aheadOf == next.next)
        return;
    // Marked even when nothing is said: after an edit inside the window the settle timer does the
    // announcing, and a later rearm() stays quiet about the same ring.
    slot.aheadOf = next.next;
    if (sayIfInside)
        announce(index);
}

void SilenceWarnings::actionInvoked(quint32 handle, const QString &key)
{
    if (key != unmuteKey || !m_mixer)
        return;
    for (Slot &slot : m_slots) {
        if (slot.notice == handle) {
            // Cleared before the mixer is touched, so the withdraw() that follows the sound's
            // return does not close this notice again.
            slot.notice = 0;
            m_mixer->unmuteAndRaise(unmutedVolume);
            return;
        }
    }
}
