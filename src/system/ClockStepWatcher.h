#pragma once

#include <QObject>

class QSocketNotifier;

// Tells when the wall clock is set (by hand, by time sync, or on resume):
// the kernel cancels an absolute CLOCK_REALTIME timerfd at every such step.
class ClockStepWatcher : public QObject
{
    Q_OBJECT

public:
    explicit ClockStepWatcher(QObject *parent = nullptr);
    ~ClockStepWatcher() override;

    bool isWatching() const { return m_fd >= 0; }

signals:
    void clockStepped();

private:
    bool arm();
    void readSteps();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};
