#pragma once

#include "ui_Unit3.h"

#include <QList>
#include <QWidget>

class AlarmSounds;
class DialogHost;
class TMediaPlayer;

// The reminder shown when an alarm goes off; its button silences the alarm.
class TForm3 : public QWidget, public Ui::TForm3
{
    Q_OBJECT

public:
    explicit TForm3(DialogHost &dialogs, QWidget *parent = nullptr);

    // Shows the reminder above every other window.
    void remind();
    // A player the next dismissal must silence: its slot went off with sound.
    void addRinging(TMediaPlayer *player);
    QList<TMediaPlayer *> ringing() const;
    // What rings for this reminder, silenced by its dismissal.
    AlarmSounds *alarmSounds() const { return m_sounds; }

public slots:
    void Button1Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    DialogHost &m_dialogs;
    AlarmSounds *m_sounds;
};
