#include "AlarmRinger.h"

#include "AlarmDecision.h"
#include "AlarmSounds.h"
#include "Clock.h"
#include "ClockTexts.h"
#include "DesktopNotifier.h"
#include "DialogHost.h"
#include "LoudRing.h"
#include "PulseMixer.h"
#include "SilenceWarnings.h"
#include "SpokenTime.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "WindowSet.h"

#include <QAction>
#include <QCheckBox>
#include <QTimer>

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

AlarmRinger::AlarmRinger(Clock &clock, DialogHost &dialogs, SlotRings &rings, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_dialogs(dialogs)
    , m_rings(rings)
    , m_limit(new QTimer(this))
    , m_spoken(new SpokenTime(this))
    , m_speechPause(new QTimer(this))
{
    m_limit->setObjectName(QStringLiteral("ringLimit"));
    m_limit->setSingleShot(true);
    m_limit->setInterval(ringLimitMs);
    connect(m_limit, &QTimer::timeout, this, &AlarmRinger::rungLongEnough);
    m_speechPause->setObjectName(QStringLiteral("speechPause"));
    m_speechPause->setSingleShot(true);
    m_speechPause->setInterval(speechPauseMs);
    connect(m_speechPause, &QTimer::timeout, this, [this] { speakAlone(m_speechPauseSlot, true); });
}

void AlarmRinger::setRingLimit(int milliseconds)
{
    m_limit->setInterval(milliseconds);
}

// The files stop repeating and the output is put back as the person set
// it; the reminder stays until it is dismissed.
void AlarmRinger::rungLongEnough()
{
    m_speechPause->stop();
    Form3->alarmSounds()->stopRepeating();
    if (m_loud)
        m_loud->end();
}

void AlarmRinger::setNotifier(DesktopNotifier *notifier)
{
    if (m_notifier)
        disconnect(m_notifier, nullptr, this, nullptr);
    m_notifier = notifier;
    if (!notifier)
        return;
    connect(notifier, &DesktopNotifier::wakeRequested, this, &AlarmRinger::dismiss);
    connect(notifier, &DesktopNotifier::actionInvoked, this, &AlarmRinger::actionInvoked);
}

void AlarmRinger::setSoundOutput(PulseMixer *mixer, LoudRing *loud, SilenceWarnings *silence)
{
    m_mixer = mixer;
    m_loud = loud;
    m_silence = silence;
}

void AlarmRinger::actionInvoked(quint32 handle, const QString &key)
{
    if (key == snoozeAction) {
        snoozeAsChosen();
        return;
    }
    if (key != cancelSnoozeAction)
        return;
    for (int slot = 1; slot <= int(m_notices.size()); ++slot) {
        if (m_notices.at(slot - 1).snooze == handle)
            cancelSnooze(slot);
    }
}

void AlarmRinger::ring(const AlarmDecision &decision)
{
    const int number = decision.slot;
    const TForm2::AlarmSlot slot = Form2->alarmSlot(number);
    const QString notice = decision.notice();
    if (!decision.rings()) {
        if (slotRing(number).missed(decision.snoozed)) {
            closeSnoozeNotice(number);
            emit changed();
        }
        Form3->addNotice(notice);
        Form3->addAlarmLabel(Form2->slotLabel(number));
        // Too late to wake anyone: shown, in silence, so it is not lost.
        remind(number, notice);
        // Its one ring is spent, if it was not ringing for an earlier one.
        if (!slotRing(number).isRinging())
            switchOffIfOnce(number);
        return;
    }
    const bool snoozeEnded = slotRing(number).rang(decision.snoozed);
    closeSnoozeNotice(number);
    if (snoozeEnded)
        emit changed();
    QString lines = notice;
    if (decision.snoozed) {
        lines += (lines.isEmpty() ? QString() : QStringLiteral("\n"))
                + QStringLiteral("Отложен %1").arg(timesInWords(slotRing(number).snoozeCount()));
    }
    Form3->addNotice(lines);
    const QString marker = QString::number(number);
    Form1->Label2->setText(marker);
    const QString label = Form2->slotLabel(number);
    Form3->addAlarmLabel(label);
    remind(number,
           QStringLiteral("Будильник %1: %2").arg(marker, slot.time->text())
                   + (label.isEmpty() ? QString() : QStringLiteral(" — ") + label),
           notice);
    const bool spoken = Form1->speakTimeAction->isChecked() && m_spoken->canSpeak();
    const bool repeat = Form1->repeatSoundAction->isChecked();
    if (slot.textOnly->isChecked()) {
        if (!spoken)
            return;
        if (repeat && !m_limit->isActive())
            m_limit->start();
        speakAlone(number, repeat);
        return;
    }
    AlarmSounds *sounds = Form3->alarmSounds();
    sounds->setRepeat(repeat);
    AlarmSounds::RepeatLead lead;
    if (spoken)
        lead = [this](TMediaPlayer *player, const std::function<void()> &again) { sayBeforeRepeat(player, again); };
    sounds->setRepeatLead(lead);
    sounds->setFadeIn(Form1->fadeInAction->isChecked());
    if (!m_limit->isActive())
        m_limit->start();
    // A server that stopped answering since its last event is found out
    // within a second, and warned of as the mixer changes.
    if (m_mixer)
        m_mixer->check();
    // Warned at the ring only where a loud ring does not see to the output;
    // a stream muted in the mixer is warned of as it shows up.
    const bool loud = Form1->loudRingAction->isChecked() && m_loud && m_loud->begin();
    if (!loud && m_silence)
        m_silence->rang(number);
    const auto sound = [this, sounds, player = slot.player] { m_dialogs.guard([&] { sounds->ring(player); }); };
    if (spoken)
        m_spoken->say(spokenWords(number), sound);
    else
        sound();
}

// The time now, then the slot's label: at the ring and at each repeat.
QString AlarmRinger::spokenWords(int number) const
{
    const QString label = Form2->slotLabel(number);
    return SpokenTime::words(m_clock.now().time()) + (label.isEmpty() ? QString() : QStringLiteral(". ") + label);
}

// Said for the slot whose file it is; no longer, once the person has
// unticked "Произносить время" during the ring.
void AlarmRinger::sayBeforeRepeat(TMediaPlayer *player, const std::function<void()> &repeat)
{
    for (int number = 1; number <= int(m_rings.size()); ++number) {
        if (Form2->alarmSlot(number).player == player && Form1->speakTimeAction->isChecked()) {
            m_spoken->say(spokenWords(number), repeat);
            return;
        }
    }
    repeat();
}

// A text-only slot's voice is its only sound: with "Повторять сигнал" it is
// said again after a pause, as a file plays again, until the ring has gone
// on long enough.
void AlarmRinger::speakAlone(int number, bool again)
{
    m_spoken->say(spokenWords(number), [this, number, again] {
        if (!again || !m_limit->isActive())
            return;
        m_speechPauseSlot = number;
        m_speechPause->start();
    });
}

// The reminder in front of every window, and the same as a notification
// that stays until the ring ends; its actions dismiss and snooze.
void AlarmRinger::remind(int number, const QString &summary, const QString &body)
{
    Form3->remind(summary);
    if (!m_notifier)
        return;
    quint32 &notice = m_notices.at(number - 1).reminder;
    if (notice)
        m_notifier->close(notice);
    notice = m_notifier->notify(summary, body, true, Form3->snoozeActionLabel());
}

void AlarmRinger::putAway()
{
    m_spoken->stop();
    m_speechPause->stop();
    m_limit->stop();
    Form3->putAway();
    for (Notices &notices : m_notices) {
        if (m_notifier && notices.reminder)
            m_notifier->close(notices.reminder);
        notices.reminder = 0;
    }
}

void AlarmRinger::dismiss()
{
    putAway();
    for (int number = 1; number <= int(m_rings.size()); ++number) {
        const bool wasRinging = slotRing(number).isRinging();
        slotRing(number).dismissed();
        if (wasRinging)
            switchOffIfOnce(number);
    }
    if (m_loud)
        m_loud->end();
}

// "Один раз": a slot whose ring is over switches itself off; while a
// snooze is pending the ring is not over.
void AlarmRinger::switchOffIfOnce(int number)
{
    if (Form2->slotOnce(number) && !slotRing(number).snoozedUntil().isValid())
        Form2->alarmSlot(number).active->setChecked(false);
}

bool AlarmRinger::isRinging() const
{
    return std::any_of(m_rings.begin(), m_rings.end(), [](const SlotRing &ring) { return ring.isRinging(); });
}

void AlarmRinger::snooze(int minutes)
{
    if (!isRinging())
        return;
    const QDateTime until = QDateTime::fromSecsSinceEpoch(m_clock.now().toSecsSinceEpoch() + qint64(minutes) * 60);
    for (int number = 1; number <= int(m_rings.size()); ++number) {
        if (slotRing(number).snooze(until))
            announceSnooze(number);
    }
    putAway();
    emit changed();
    if (m_loud)
        m_loud->end();
}

void AlarmRinger::snoozeAsChosen()
{
    const int minutes = Form1->snoozeMinutes();
    snooze(minutes > 0 ? minutes : defaultSnoozeMinutes);
}

void AlarmRinger::stop()
{
    if (isRinging())
        dismiss();
    cancelSnoozes();
}

// Stays on the desktop while the snooze is pending; its action ends the
// alarm, closing it ends nothing.
void AlarmRinger::announceSnooze(int number)
{
    if (!m_notifier)
        return;
    closeSnoozeNotice(number);
    const QString until = ClockTexts::clockText(Form1->formatSettings(), slotRing(number).snoozedUntil());
    m_notices.at(number - 1).snooze =
            m_notifier->notifyWithAction(QStringLiteral("Будильник %1 отложен до %2").arg(number).arg(until),
                                         DesktopNotifier::Urgency::Normal, cancelSnoozeAction,
                                         DesktopNotifier::wakeActionLabel());
}

void AlarmRinger::closeSnoozeNotice(int number)
{
    quint32 &notice = m_notices.at(number - 1).snooze;
    if (m_notifier && notice)
        m_notifier->close(notice);
    notice = 0;
}

void AlarmRinger::cancelSnooze(int number)
{
    if (!slotRing(number).cancelSnooze())
        return;
    closeSnoozeNotice(number);
    emit changed();
}

void AlarmRinger::cancelSnoozes()
{
    for (int number = 1; number <= int(m_rings.size()); ++number)
        cancelSnooze(number);
}

QDateTime AlarmRinger::snoozedUntil(int slot) const
{
    return slotRing(slot).snoozedUntil();
}

int AlarmRinger::snoozeCount(int slot) const
{
    return slotRing(slot).snoozeCount();
}

void AlarmRinger::restoreSnooze(int number, const QDateTime &until, int count)
{
    slotRing(number).restoreSnooze(until, count);
    announceSnooze(number);
}
