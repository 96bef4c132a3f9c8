#pragma once

#include <QObject>
#include <QPointer>

class DesktopNotifier;

// While "Запоминать настройки" is off, the alarms last for one run: when the
// program ends (Выход, its main window closed, the session's end), a
// notification names each alarm that is on and so will not ring. The end
// waits for no answer and asks nothing.
class UnsavedAlarmsWarning : public QObject
{
    Q_OBJECT

public:
    // Bounds the wait for the notification to leave the process.
    static constexpr int sendMs = 1000;

    explicit UnsavedAlarmsWarning(DesktopNotifier *notifier, QObject *parent = nullptr);

    // The notification's summary for the alarms on now; empty while the
    // settings are remembered or no alarm is on.
    static QString text();

private:
    void programEnds();

    QPointer<DesktopNotifier> m_notifier;
};
