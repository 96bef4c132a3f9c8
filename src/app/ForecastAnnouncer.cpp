/*
 * Works out when the two alarm slots ring next and shows it as a warning beside the slot, a
 * notification, a tooltip or lines for scripts. For a slot that is on, an edit reaches changed,
 * which updates the warning at once and restarts the slot's settle timer; when that runs out,
 * announce sends the notice. Tooltips and script lines are worked out when asked for. Slots are
 * counted from 0 in here but from 1 by the forms and the ringer. The forms must exist before the
 * constructor runs, since it connects to their controls.
 */
#include "ForecastAnnouncer.h"

#include "AlarmJudge.h"
#include "AlarmRinger.h"
#include "Clock.h"
#include "ClockTexts.h"
#include "DesktopNotifier.h"
#include "RingForecast.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit5.h"
#include "WindowSet.h"

#include <QAction>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>

#include <optional>

ForecastAnnouncer::ForecastAnnouncer(Clock &clock, DesktopNotifier *notifier, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_notifier(notifier)
    , m_slots{slotOf(1), slotOf(2)}
{
    for (int i = 0; i < int(m_slots.size()); ++i) {
        Slot &slot = m_slots.at(i);
        // Each start begins the wait anew, so a time typed without long pauses leads to one
        // notice, after the last key.
        slot.settle->setSingleShot(true);
        slot.settle->setInterval(settleMs);
        connect(slot.settle, &QTimer::timeout, this, [this, i] { announce(i); });
        connect(slot.active, &QCheckBox::toggled, this, [this, i] { changed(i); });
        connect(slot.time, &QLineEdit::textChanged, this, [this, i] { changed(i); });
        connect(slot.fix, &QPushButton::clicked, this, [this, i] {
            Slot &fixed = m_slots.at(i);
            // Changing the text emits textChanged, so changed runs from here and sets the warning
            // and this button anew.
            fixed.time->setText(fixed.suggestion);
            fixed.time->setFocus(Qt::OtherFocusReason);
        });
        connect(i == 0 ? Form1->skipSlot1Action : Form1->skipSlot2Action, &QAction::triggered, this,
                [this, i] { changed(i); });
        slot.time->installEventFilter(this);
        for (const auto changes : {&TForm2::slotDaysChanged, &TForm2::slotLabelChanged}) {
            connect(Form2, changes, this, [this, i](int number) {
                if (number == i + 1)
                    changed(i);
            });
        }
        // Brings the warning in line with what the controls already hold, such as settings
        // restored before this object was made. It starts the timer of a slot that is on, so the
        // stop has to follow it.
        changed(i);
        // What was on at start was set before: nothing to announce.
        slot.settle->stop();
    }
    for (QWidget *clockFace : {static_cast<QWidget *>(Form1->Label1), static_cast<QWidget *>(Form5->Label1)})
        clockFace->installEventFilter(this);
}

void ForecastAnnouncer::setSettleDelay(int milliseconds)
{
    for (Slot &slot : m_slots)
        slot.settle->setInterval(milliseconds);
}

QString ForecastAnnouncer::forgottenHint()
{
    return QStringLiteral(
            "Настройки не запоминаются: после перезапуска будильник будет выключен (Установка → Запоминать настройки)");
}

ForecastAnnouncer::Slot ForecastAnnouncer::slotOf(int number)
{
    const TForm2::AlarmSlot controls = Form2->alarmSlot(number);
    return {controls.active, controls.time, controls.warning, controls.fix, new QTimer(this)};
}

RingForecast ForecastAnnouncer::forecast(int index) const
{
    // Counts from the moment of the call, so the words in the result age; callers ask again rather
    // than keep it.
    return RingForecast::of(index + 1, m_slots.at(index).time->text(), Form1->formatSettings(), m_clock.now(),
                            Form1->skippedRing(index + 1), Form2->slotDays(index + 1), Form2->slotLabel(index + 1));
}

QString ForecastAnnouncer::slotText(int slot) const
{
    const int index = slot - 1;
    return m_slots.at(index).active->isChecked() ? forecast(index).text : QString();
}

QString ForecastAnnouncer::nearestText() const
{
    const QDateTime now = m_clock.now();
    std::optional<RingForecast> nearest;
    for (int i = 0; i < int(m_slots.size()); ++i) {
        if (!m_slots.at(i).active->isChecked())
            continue;
        RingForecast candidate = forecast(i);
        // A pending snooze rings before the slot's own time comes round.
        if (const QDateTime snoozed = AlarmJudge::snoozeRings(Form1->ringer()->snoozedUntil(i + 1), now);
            snoozed.isValid() && (!candidate.rings() || snoozed < candidate.next)) {
            // A slot set for 07:00 that rang and was snoozed until 07:10 has its own next ring
            // tomorrow at the earliest, so the snooze wins. Time and words are replaced together,
            // or the comparison below would weigh one ring and the tooltip name another.
            candidate.next = snoozed;
            candidate.text = QStringLiteral("Будильник %1 отложен до %2, %3")
                                     .arg(QString::number(i + 1),
                                          ClockTexts::clockText(Form1->formatSettings(), snoozed),
                                          RingForecast::inWords(now.secsTo(snoozed)));
        }
        // A slot that never rings is passed over, and on a tie the first slot stays.
        if (candidate.rings() && (!nearest || candidate.next < nearest->next))
            nearest = candidate;
    }
    return nearest ? nearest->text : QString();
}

QByteArray ForecastAnnouncer::nextRings() const
{
    QByteArray lines;
    for (int i = 0; i < int(m_slots.size()); ++i) {
        if (!m_slots.at(i).active->isChecked())
            continue;
        RingForecast next = forecast(i);
        const char *state = !next.rings() ? "never" : Form1->skippedRing(i + 1).isValid() ? "after-skip" : "on";
        // One remembered from before a restart may be past until the first
        // tick judges it.
        if (const QDateTime snoozed = AlarmJudge::snoozeRings(Form1->ringer()->snoozedUntil(i + 1), m_clock.now());
            snoozed.isValid()) {
            // Overrides whichever state was chosen above, even "never": the snooze is pending
            // though the slot's own time does not ring.
            next.next = snoozed;
            state = "snoozed";
        }
        // A time with an explicit offset is written with it, as in 07:30:00+03:00, while a plain
        // local time would be written without.
        const QString when = next.rings()
                ? next.next.toOffsetFromUtc(next.next.offsetFromUtc()).toString(Qt::ISODate)
                : QStringLiteral("-");
        lines += QStringLiteral("%1 %2 %3\n").arg(QString::number(i + 1), when, QLatin1String(state)).toUtf8();
    }
    return lines;
}

void ForecastAnnouncer::changed(int index)
{
    Slot &slot = m_slots.at(index);
    if (slot.active->isChecked()) {
        const RingForecast next = forecast(index);
        slot.warning->setText(next.rings() ? QString() : next.text);
        slot.warning->setVisible(!next.rings());
        // placeFix reads both the warning's text and the suggestion, so they are set before it is
        // called.
        slot.suggestion = next.suggestion;
        placeFix(slot);
        slot.settle->start();
        return;
    }
    // A slot that is off is not looked at: at start, neither is.
    slot.warning->hide();
    slot.suggestion.clear();
    placeFix(slot);
    slot.settle->stop();
    if (m_notifier && slot.notice) {
        m_notifier->close(slot.notice);
        // 0 stands for no notice. announce hands this number on to inform, so it must not go on
        // naming one that is closed.
        slot.notice = 0;
    }
}

// Right after the warning's words, which give up the room it needs.
void ForecastAnnouncer::placeFix(Slot &slot)
{
    QLabel *warning = slot.warning;
    // To the group's inner edge, as far in as the warning starts from its left.
    const int room = warning->parentWidget()->width() - warning->x() - 8;
    if (slot.suggestion.isEmpty()) {
        slot.fix->hide();
        warning->resize(room, warning->height());
        return;
    }
    constexpr int gap = 6;
    const int words = warning->fontMetrics().horizontalAdvance(warning->text()) + 2;
    // In a group 300 wide with the warning at x 8, room is 284. With a button 40 wide, words of
    // 202 fit and the button lands at 216; longer words are held to 238, so that the button ends
    // at 292, the inner edge.
    warning->resize(qMin(words, room - slot.fix->width() - gap), warning->height());
    slot.fix->move(warning->geometry().right() + 1 + gap, slot.fix->y());
    slot.fix->setAccessibleDescription(QStringLiteral("Набрать «%1»").arg(slot.suggestion));
    slot.fix->show();
}

void ForecastAnnouncer::announce(int index)
{
    Slot &slot = m_slots.at(index);
    if (!m_notifier || !slot.active->isChecked())
        return;
    const RingForecast next = forecast(index);
    // Once a run is enough to learn it, and before the alarm is lost to it.
    QString body;
    if (!m_rememberingHinted && !Form1->rememberSettingsAction->isChecked()) {
        body = forgottenHint();
        // Set only when the hint is given, so a run that stops remembering its settings later can
        // still bring it, once for both slots together.
        m_rememberingHinted = true;
    }
    slot.notice = m_notifier->inform(next.text,
                                     next.rings() ? DesktopNotifier::Urgency::Low : DesktopNotifier::Urgency::Normal,
                                     slot.notice, body);
}

bool ForecastAnnouncer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QObject::eventFilter(watched, event);
    // Made as it is shown, so that how long until the ring is never stale.
    QString text;
    if (watched == m_slots.at(0).time)
        text = slotText(1);
    else if (watched == m_slots.at(1).time)
        text = slotText(2);
    else
        text = nearestText();
    auto *help = static_cast<QHelpEvent *>(event);
    auto *widget = static_cast<QWidget *>(watched);
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), text, widget);
    // The event ends here, so the widget does not go on to show a tooltip of its own.
    return true;
}
