#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

// Measures the longest time the event loop went without running a 10 ms
// timer, from construction on: what a user would see as the program frozen.
class EventLoopStalls : public QObject
{
public:
    EventLoopStalls()
    {
        connect(&m_ticker, &QTimer::timeout, this, [this] { m_longest = std::max(m_longest, m_sinceTick.restart()); });
        m_ticker.start(10);
        m_sinceTick.start();
    }

    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};
