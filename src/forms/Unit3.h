#pragma once

#include "ui_Unit3.h"

#include <QList>
#include <QPointer>
#include <QWidget>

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
    // A line for the notice under the button: starts it afresh while the
    // reminder is hidden, adds to it while it is up; empty adds nothing.
    void addNotice(const QString &notice);
    QList<TMediaPlayer *> ringing() const;

public slots:
    void Button1Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    DialogHost &m_dialogs;
    QList<QPointer<TMediaPlayer>> m_ringing;
};
