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
        connect(&m_ticker, &QTimer::timeout, this, [this] {
            if (m_sinceTick.isValid())
                m_longest = std::max(m_longest, m_sinceTick.restart());
            else
                m_sinceTick.start();
        });
        m_ticker.start(10);
    }

    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};
