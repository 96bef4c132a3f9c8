#pragma once

#include "ui_Unit3.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class AlarmSounds;
class DesktopNotifier;
class DialogHost;
class LayerReminder;
class QTimer;
class TMediaPlayer;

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

    // Where the reminder also announces itself; the notification's action
    // dismisses like the button.
    void setNotifier(DesktopNotifier *notifier);

    // Shows the reminder in front of every other window, also a focused
    // fullscreen one, and sends `summary` and `body` as a desktop
    // notification.
    void remind(const QString &summary = QString(), const QString &body = QString());
    // A player the next dismissal must silence: its slot went off with sound.
    void addRinging(TMediaPlayer *player);
    // A line for the notice under the button: starts it afresh while the
    // reminder is hidden, adds to it while it is up; empty adds nothing.
    void addNotice(const QString &notice);
    QList<TMediaPlayer *> ringing() const;
    // What rings for this reminder, silenced by its dismissal.
    AlarmSounds *alarmSounds() const { return m_sounds; }

    // Shows the snooze button, and offers the same in the notification,
    // under this label; an empty one hides it.
    void setSnoozeLabel(const QString &label);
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
    QPointer<DesktopNotifier> m_notifier;
    QList<quint32> m_notices;
    QString m_snoozeLabel;
    LayerReminder *m_layerReminder = nullptr;
};
