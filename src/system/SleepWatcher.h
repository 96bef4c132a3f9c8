#pragma once

#include <QDBusConnection>
#include <QObject>

// Follows the login manager's announcements of suspend and resume on the
// given bus. Without such a bus nothing is announced.
class SleepWatcher : public QObject
{
    Q_OBJECT

public:
    explicit SleepWatcher(const QDBusConnection &bus, QObject *parent = nullptr);

    bool isWatching() const { return m_watching; }

signals:
    void aboutToSleep();
    void resumed();

private slots:
    void prepareForSleep(bool sleeping);

private:
    bool m_watching = false;
};
