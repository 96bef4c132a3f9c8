#pragma once

#include "AlarmJudge.h"
#include "FormatSettings.h"
#include "SlotRing.h"
#include "Unit2.h"
#include "ui_Unit1.h"

#include <QMainWindow>

class AlarmRinger;
class Clock;
class DialogHost;
class QColorDialog;
class QTimer;
class SlotScheduleDialog;
class TFontDialog;

// The main window: the clock, the calendar, the menu and the tick.
class TForm1 : public QMainWindow, public Ui::TForm1
{
    Q_OBJECT

public:
    TForm1(Clock &clock, DialogHost &dialogs, SlotRings &rings, AlarmRinger *ringer, QWidget *parent = nullptr);
    ~TForm1() override;

    void FormCreate();

    QTimer *Timer1;
    // The dialogs are made when first opened: most days nobody opens them,
    // and a clock that starts without them starts sooner and stays smaller.
    QColorDialog *ColorDialog1();
    TFontDialog *FontDialog1();

    QString clockText() const;
    // The locale's formats the clock texts are made with.
    const FormatSettings &formatSettings() const { return m_settings; }

    // The earliest second at which an active slot goes off next; invalid
    // while neither is active.
    QDateTime nextAlarmSecond() const;

    // The ring of slot (1 or 2) that is to be left out, as "Пропустить
    // ближайший" holds it; invalid when none is.
    QDateTime skippedRing(int slot) const;
    void setSkippedRing(int slot, const QDateTime &ring);

    // What a slot's ring does once it goes off, and how it ends.
    AlarmRinger *ringer() const { return m_ringer; }
    // The snooze length chosen under "Отложить сигнал"; 0 for none.
    int snoozeMinutes() const;

signals:
    // A slot went off (on time or late) or was missed: its ring is the
    // ringer's.
    void alarmJudged(const AlarmDecision &decision);
    // Seen on a tick: a slot was set differently or went off.
    void alarmsChanged();
    // The clock's colour or font was chosen.
    void clockStyleChanged();

public slots:
    void Timer1Timer();
    // Runs the tick at once, after a resume or a step of the wall clock.
    void checkNow();
    void N10Click();
    void N2Click();
    void N4Click();
    void N6Click();
    // Установка → "Дни и подписи...".
    void slotScheduleClick();
    void N8Click();
    void N9Click();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void armTimer1(const QDateTime &now);
    void fitWeekdayPanel();
    void showDate(const QDateTime &now);
    void checkAlarms(const QDateTime &now, const QString &nowText);
    void checkSlot(const TForm2::AlarmSlot &slot, const AlarmDecision *decision);
    QAction *skipAction(int slot) const;
    void updateSkipMenu();

    Clock &m_clock;
    DialogHost &m_dialogs;
    QColorDialog *m_colorDialog = nullptr;
    TFontDialog *m_fontDialog = nullptr;
    SlotScheduleDialog *m_scheduleDialog = nullptr;
    FormatSettings m_settings;
    QDate m_dateShown;
    FormatSettings m_dateSettings;
    AlarmJudge m_alarmJudge;
    AlarmJudge::Slots m_lastSlots;
    SlotRings &m_rings;
    AlarmRinger *m_ringer;
};
