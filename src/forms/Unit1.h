#pragma once

#include "FormatSettings.h"
#include "ui_Unit1.h"

#include <QMainWindow>

class Clock;
class DialogHost;
class QColorDialog;
class QTimer;
class TFontDialog;

// The main window: the clock, the calendar, the menu and the tick.
class TForm1 : public QMainWindow, public Ui::TForm1
{
    Q_OBJECT

public:
    TForm1(Clock &clock, DialogHost &dialogs, QWidget *parent = nullptr);
    ~TForm1() override;

    void FormCreate();

    QTimer *Timer1;
    QColorDialog *ColorDialog1;
    TFontDialog *FontDialog1;

    QString clockText() const;

public slots:
    void Timer1Timer();
    void N10Click();
    void N2Click();
    void N4Click();
    void N6Click();
    void N8Click();
    void N9Click();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct AlarmSlot;

    void armTimer1();
    void fitWeekdayPanel();
    void checkAlarms(const QDateTime &now);
    void checkSlot(const AlarmSlot &slot, const QString &clockText);

    Clock &m_clock;
    DialogHost &m_dialogs;
    FormatSettings m_settings;
    QDateTime m_lastCheckedSecond;
};
