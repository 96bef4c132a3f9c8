#include "Unit1.h"

#include "AlarmSounds.h"
#include "Clock.h"
#include "ClockTexts.h"
#include "DialogHost.h"
#include "FormLayout.h"
#include "LocaleSource.h"
#include "SlotScheduleDialog.h"
#include "TFontDialog.h"
#include "TMediaPlayer.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "WindowSet.h"

#include <QAction>
#include <QCloseEvent>
#include <QColorDialog>
#include <QCoreApplication>
#include <QFontInfo>
#include <QMenu>
#include <QTimer>

namespace {

// The tick lands this long after each wall-clock second boundary.
constexpr int tickAfterBoundaryMs = 2;

}

TForm1::TForm1(Clock &clock, DialogHost &dialogs, SlotRings &rings, AlarmRinger *ringer, QWidget *parent)
    : QMainWindow(parent)
    , Timer1(new QTimer(this))
    , m_clock(clock)
    , m_dialogs(dialogs)
    , m_settings(LocaleSource::current())
    , m_rings(rings)
    , m_ringer(ringer)
{
    setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    FormLayout::place(this);
    for (QLabel *panel : {Panel0, Panel1})
        StatusBar1->addWidget(panel);
    fitWeekdayPanel();
    Label1->setFitsParent(true);

    // F10 opens the menu bar, as in other desktop programs.
    auto *menuKey = new QAction(this);
    menuKey->setObjectName(QStringLiteral("MenuBarKey"));
    menuKey->setShortcut(Qt::Key_F10);
    connect(menuKey, &QAction::triggered, this, [this] { MainMenu1->setActiveAction(MainMenu1->actions().first()); });
    addAction(menuKey);

    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(repeatSoundAction, &QAction::toggled, this, [](bool on) {
        if (Form3)
            Form3->alarmSounds()->setRepeat(on);
    });
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(skipMenu, &QMenu::aboutToShow, this, &TForm1::updateSkipMenu);
    for (int slot = 1; slot <= AlarmJudge::slotCount; ++slot) {
        QAction *skip = skipAction(slot);
        // Ticked, the item leaves out the ring it names.
        connect(skip, &QAction::toggled, this, [this, skip, slot](bool on) {
            m_rings.at(slot - 1).skip(on ? skip->data().toDateTime() : QDateTime());
        });
        connect(skip, &QAction::toggled, this, &TForm1::alarmsChanged);
    }
    for (QAction *length : snoozeLengths->actions()) {
        connect(length, &QAction::toggled, this, [this](bool on) {
            if (on && Form3) {
                const int minutes = snoozeMinutes();
                Form3->setSnoozeLabel(minutes > 0 ? QStringLiteral("&Отложить на %1 мин").arg(minutes) : QString());
            }
        });
    }
    // Every second after the start's own is the clock's to judge: one that goes
    // by before the first tick (a slow start, the process stopped or starved)
    // still rings, late if need be. The start's second stays out, as the
    // first tick always left it: a clock started again within the second it
    // rang for must not ring it twice.
    const QDateTime started = m_clock.now();
    m_alarmJudge.judgedUntil(started);
    armTimer1(started);
}

TForm1::~TForm1() = default;

QColorDialog *TForm1::ColorDialog1()
{
    if (!m_colorDialog) {
        m_colorDialog = new QColorDialog(Qt::black, this);
        m_colorDialog->setOption(QColorDialog::DontUseNativeDialog);
    }
    return m_colorDialog;
}

TFontDialog *TForm1::FontDialog1()
{
    if (!m_fontDialog) {
        m_fontDialog = new TFontDialog(QFont(QStringLiteral("MS Sans Serif"), 8),
                                       palette().color(QPalette::WindowText), this);
    }
    return m_fontDialog;
}

void TForm1::fitWeekdayPanel()
{
    int widest = 0;
    const QDate sunday(2026, 12, 13);
    for (int day = 0; day < 7; ++day)
        widest = qMax(widest, Panel1->fontMetrics().horizontalAdvance(ClockTexts::weekdayName(sunday.addDays(day))));
    const QMargins frame = Panel1->contentsMargins();
    const int width = qMax(Panel1->minimumWidth(), widest + frame.left() + frame.right() + 2 * Panel1->margin() + 4);
    Panel1->setFixedWidth(width);
}

void TForm1::FormCreate()
{
    Label1->showText(clockText());
    const QDateTime now = m_clock.now();
    MonthCalendar1->setToday(now.date(), ClockTexts::dateText(m_settings, now));
}

QString TForm1::clockText() const
{
    return ClockTexts::clockText(m_settings, m_clock.now());
}

void TForm1::armTimer1(const QDateTime &now)
{
    Timer1->start(1000 - now.time().msec() + tickAfterBoundaryMs);
}

void TForm1::Timer1Timer()
{
    // Armed first, from the same reading: whatever the tick does, the next
    // one still comes on the next second.
    const QDateTime now = m_clock.now();
    armTimer1(now);
    const QString time = ClockTexts::clockText(m_settings, now);
    Label1->showText(time);
    showDate(now);
    checkAlarms(now, time);
    // A hidden window's clock is set as the window is shown (N4Click,
    // N10Click): ticking it unseen would cost every second for nothing.
    if (Form2->isVisible())
        Form2->Label6->showText(time);
    if (Form5->isVisible()) {
        Form5->showTime(time);
    }
}

void TForm1::showDate(const QDateTime &now)
{
    // The date's texts change once a day or with the locale: formatting them
    // on every tick would cost more than the rest of the tick.
    if (now.date() == m_dateShown && m_settings == m_dateSettings)
        return;
    m_dateShown = now.date();
    m_dateSettings = m_settings;
    Panel0->setText(ClockTexts::dateText(m_settings, now));
    MonthCalendar1->setToday(now.date(), Panel0->text());
    Panel1->setText(ClockTexts::weekdayName(now.date()));
}

void TForm1::checkNow()
{
    Timer1Timer();
}

QDateTime TForm1::nextAlarmSecond() const
{
    const QDateTime now = m_clock.now();
    QDateTime next;
    for (int slot = 1; slot <= AlarmJudge::slotCount; ++slot) {
        const TForm2::AlarmSlot controls = Form2->alarmSlot(slot);
        if (!controls.active->isChecked())
            continue;
        QDateTime second = AlarmJudge::nextAlarmSecond(controls.time->text(), skippedRing(slot), m_settings, now,
                                                       Form2->slotDays(slot));
        const QDateTime snoozed = AlarmJudge::snoozeRings(m_rings.at(slot - 1).snoozedUntil(), now);
        if (snoozed.isValid() && (!second.isValid() || snoozed < second))
            second = snoozed;
        if (second.isValid() && (!next.isValid() || second < next))
            next = second;
    }
    return next;
}

void TForm1::checkAlarms(const QDateTime &now, const QString &nowText)
{
    const auto settingsOf = [this](int number) {
        const TForm2::AlarmSlot slot = Form2->alarmSlot(number);
        return AlarmSlotSettings{slot.active->isChecked(), slot.time->text(), slot.textOnly->isChecked(),
                                 slot.file->text(), skippedRing(number), m_rings.at(number - 1).snoozedUntil(),
                                 Form2->slotDays(number)};
    };
    AlarmJudge::Slots slotSettings{settingsOf(1), settingsOf(2)};
    const QList<AlarmDecision> decisions = m_alarmJudge.judge(slotSettings, m_settings, now, nowText);
    // A skip is spent once its second has been judged.
    for (int number = 1; number <= AlarmJudge::slotCount; ++number) {
        if (m_rings.at(number - 1).spendSkip(now)) {
            slotSettings.at(number - 1).skipped = QDateTime();
            setSkippedRing(number, QDateTime());
        }
    }
    const auto decisionFor = [&decisions](int slot) -> const AlarmDecision * {
        for (const AlarmDecision &decision : decisions) {
            if (decision.slot == slot)
                return &decision;
        }
        return nullptr;
    };
    for (int number = 1; number <= AlarmJudge::slotCount; ++number)
        checkSlot(Form2->alarmSlot(number), decisionFor(number));

    if (!decisions.isEmpty() || slotSettings != m_lastSlots) {
        m_lastSlots = slotSettings;
        emit alarmsChanged();
    }
}

// Makes ready what an active slot's ring needs; what the ring does is the
// ringer's.
void TForm1::checkSlot(const TForm2::AlarmSlot &slot, const AlarmDecision *decision)
{
    if (!slot.active->isChecked())
        return;
    slot.player->setFileName(slot.file->text());
    if (!slot.textOnly->isChecked())
        Form3->alarmSounds()->prepareTone();
    if (!decision)
        return;
    emit alarmJudged(*decision);
}

int TForm1::snoozeMinutes() const
{
    const QAction *chosen = snoozeLengths->checkedAction();
    return chosen ? chosen->property("minutes").toInt() : 0;
}

QAction *TForm1::skipAction(int slot) const
{
    return slot == 1 ? skipSlot1Action : skipSlot2Action;
}

QDateTime TForm1::skippedRing(int slot) const
{
    return m_rings.at(slot - 1).skipped();
}

void TForm1::setSkippedRing(int slot, const QDateTime &ring)
{
    m_rings.at(slot - 1).skip(ring);
    QAction *skip = skipAction(slot);
    if (ring.isValid())
        skip->setData(ring);
    skip->setChecked(ring.isValid());
}

// Each item names the ring it leaves out: the one it holds while checked,
// else the slot's next.
void TForm1::updateSkipMenu()
{
    const QDateTime now = m_clock.now();
    bool any = false;
    for (int slot = 1; slot <= AlarmJudge::slotCount; ++slot) {
        const TForm2::AlarmSlot controls = Form2->alarmSlot(slot);
        const QCheckBox *active = controls.active;
        const QLineEdit *time = controls.time;
        QAction *skip = skipAction(slot);
        QDateTime ring = skippedRing(slot);
        if (!ring.isValid() && active->isChecked())
            ring = AlarmJudge::nextAlarmSecond(time->text(), m_settings, now, Form2->slotDays(slot));
        skip->setVisible(active->isChecked() && ring.isValid());
        if (!skip->isVisible())
            continue;
        any = true;
        skip->setData(ring);
        skip->setText(QStringLiteral("Будильник &%1 — %2 %3")
                              .arg(QString::number(slot), ring.toString(QStringLiteral("dd.MM.yyyy")), time->text()));
    }
    noSlotToSkipAction->setVisible(!any);
}

void TForm1::slotScheduleClick()
{
    if (!m_scheduleDialog)
        m_scheduleDialog = new SlotScheduleDialog(this);
    for (int slot = 1; slot <= AlarmJudge::slotCount; ++slot) {
        m_scheduleDialog->setDays(slot, Form2->slotDays(slot));
        m_scheduleDialog->setLabel(slot, Form2->slotLabel(slot));
        m_scheduleDialog->setOnce(slot, Form2->slotOnce(slot));
    }
    if (m_dialogs.run(*m_scheduleDialog) != QDialog::Accepted)
        return;
    for (int slot = 1; slot <= AlarmJudge::slotCount; ++slot) {
        Form2->setSlotDays(slot, m_scheduleDialog->days(slot));
        Form2->setSlotLabel(slot, m_scheduleDialog->label(slot));
        Form2->setSlotOnce(slot, m_scheduleDialog->once(slot));
    }
}

void TForm1::N10Click()
{
    // Shown before the first tick, the strip would still read 00:00:00.
    Form5->showTime(clockText());
    Form5->show();
    hide();
}

void TForm1::N2Click()
{
    QCoreApplication::exit(0);
}

void TForm1::N4Click()
{
    Form2->Label6->showText(clockText());
    Form2->show();
    hide();
}

void TForm1::N6Click()
{
    AboutBox->show();
}

void TForm1::N8Click()
{
    const QColor previous = ColorDialog1()->currentColor();
    if (m_dialogs.run(*ColorDialog1()) != QDialog::Accepted) {
        ColorDialog1()->setCurrentColor(previous);
        return;
    }
    QPalette palette = Label1->palette();
    palette.setColor(QPalette::WindowText, ColorDialog1()->currentColor());
    Label1->setPalette(palette);
    emit clockStyleChanged();
}

void TForm1::N9Click()
{
    // The dialog lists installed faces and their own style names, so it opens on the
    // face the clock is drawn in rather than the name the clock asks for, which may be
    // a substitute's; with Qt's texts translated it would not find "Bold" otherwise.
    QFont face = Label1->font();
    const QFontInfo drawn(face);
    face.setFamily(drawn.family());
    face.setStyleName(drawn.styleName());
    FontDialog1()->setCurrentFont(face);
    FontDialog1()->setColor(Label1->palette().color(QPalette::WindowText));
    if (m_dialogs.run(*FontDialog1()) != QDialog::Accepted)
        return;
    Label1->setFont(FontDialog1()->currentFont());
    QPalette palette = Label1->palette();
    palette.setColor(QPalette::WindowText, FontDialog1()->color());
    Label1->setPalette(palette);
    Label1->showText(Label1->text());
    emit clockStyleChanged();
}

void TForm1::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LocaleChange)
        m_settings = LocaleSource::current();
    QMainWindow::changeEvent(event);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        QCoreApplication::quit();
}
