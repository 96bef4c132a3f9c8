#pragma once

#include <QIcon>
#include <QObject>

class AlarmRinger;
class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class ForecastAnnouncer;
class TrayPresence;

// The opt-in icon in the desktop's tray (Установка → "Значок в области
// уведомлений"): its tooltip names the next ring as the forecasts do, its
// look tells a ring or a pending snooze, a click shows or hides the main
// window and its menu holds what a ring asks for. While it is shown in a
// tray, closing the main window hides it there; where no tray is present
// the item says so and closing still ends the program, so the window is
// never hidden with no way back.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    TrayIcon(ForecastAnnouncer *forecasts, AlarmRinger *ringer, TrayPresence *tray, QObject *parent = nullptr);

    static QString offText();
    static QString noTrayText();

    // Whether closing the main window hides it to the tray.
    bool keepsRunning() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setShown(bool on);
    void showIfSafe();
    void refresh();
    void toggleMainWindow();
    void checkTray();

    ForecastAnnouncer *m_forecasts;
    AlarmRinger *m_ringer;
    TrayPresence *m_tray;
    bool m_wanted = false;
    QSystemTrayIcon *m_icon = nullptr;
    QMenu *m_menu;
    QAction *m_wake;
    QAction *m_snooze;
    QTimer *m_minute;
    QIcon m_idle;
    QIcon m_ringing;
    QIcon m_snoozed;
};
