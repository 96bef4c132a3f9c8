#include "ClockStepWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>

ClockStepWatcher::ClockStepWatcher(QObject *parent)
    : QObject(parent)
    , m_fd(timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC))
{
    if (m_fd < 0)
        return;
    if (!arm()) {
        close(m_fd);
        m_fd = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ClockStepWatcher::readSteps);
}

ClockStepWatcher::~ClockStepWatcher()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool ClockStepWatcher::arm()
{
    // Never expires; only a step of the clock makes it readable.
    const itimerspec never{};
    return timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &never, nullptr) == 0;
}

void ClockStepWatcher::readSteps()
{
    std::uint64_t expirations = 0;
    if (read(m_fd, &expirations, sizeof expirations) < 0 && errno == ECANCELED) {
        // The cancellation is reported once; arming again watches for the next.
        arm();
        emit clockStepped();
    }
}
