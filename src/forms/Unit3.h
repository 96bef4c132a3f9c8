#pragma once

#include "ui_Unit3.h"

#include <QWidget>

class AlarmSounds;
class DialogHost;
class LayerReminder;
class QTimer;

// The reminder shown when an alarm goes off; its button silences the alarm.
class TForm3 : public QWidget, public Ui::TForm3
{
    Q_OBJECT

public:
    // How long the button ignores presses after the reminder appears, so
    // that a key or click meant for another window cannot dismiss an alarm
    // nobody has seen.
    static constexpr int buttonGuardMs = 1000;

    explicit TForm3(DialogHost &dialogs, QWidget *parent = nullptr);

    // Shows the reminder in front of every other window, also a focused
    // fullscreen one; summary is what screen readers announce.
    void remind(const QString &summary = QString());
    // A line for the notice under the button: starts it afresh while the
    // reminder is hidden, adds to it while it is up; empty adds nothing.
    void addNotice(const QString &notice);
    // The label of a slot that rings, in large type above the buttons; as
    // the notices, afresh while hidden, added to while up.
    void addAlarmLabel(const QString &label);
    // What rings for this reminder, silenced by its dismissal.
    AlarmSounds *alarmSounds() const { return m_sounds; }

    // Shows the snooze button under this label; an empty one hides it.
    void setSnoozeLabel(const QString &label);
    // The same for a notification, which has no keyboard mnemonic; empty
    // while there is no snooze.
    QString snoozeActionLabel() const { return m_snoozeLabel; }
    // Silences the sound and hides the reminder without dismissing the
    // alarm: it is snoozed.
    void putAway();

    // Natively on Wayland the reminder is a layer-shell surface over every
    // window where the compositor has one.
    void setVisible(bool visible) override;

public slots:
    void Button1Click();
    void snoozeButtonClick();

signals:
    // "Я проснулся!" or a close asks to end the alarms shown: whoever
    // rings them stops their sound and puts the reminder away.
    void dismissRequested();
    // The snooze button was pressed once live.
    void snoozeRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void bringToFront();
    // Once the reminder is on the screen: asks the window manager to bring
    // it to the front with the keyboard, or takes the keyboard itself.
    void comeForward();

    DialogHost &m_dialogs;
    AlarmSounds *m_sounds;
    QTimer *m_buttonGuard;
    bool m_frontRequested = false;
    QString m_snoozeLabel;
    LayerReminder *m_layerReminder = nullptr;
};
