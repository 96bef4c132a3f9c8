#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

namespace Soon {

// QTRY's checks, asked every 10 ms rather than every 50, and again as soon
// as an event has been handled: what an event brings is seen at once,
// what changes elsewhere within 10 ms. The wait sleeps in between.
template<typename Predicate>
bool waitFor(Predicate predicate, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer tick;
    tick.start(10);
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

}

#define SOON_VERIFY_WITH_TIMEOUT(expr, timeout) QVERIFY(Soon::waitFor([&] { return bool(expr); }, timeout))
#define SOON_VERIFY(expr) SOON_VERIFY_WITH_TIMEOUT(expr, 5000)
#define SOON_COMPARE_WITH_TIMEOUT(actual, expected, timeout)                                        \
    do {                                                                                            \
        static_cast<void>(Soon::waitFor([&] { return (actual) == (expected); }, timeout));          \
        QCOMPARE(actual, expected);                                                                 \
    } while (false)
#define SOON_COMPARE(actual, expected) SOON_COMPARE_WITH_TIMEOUT(actual, expected, 5000)
