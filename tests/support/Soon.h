#pragma once

#include <QTest>

// QTRY's checks, asked every 10 ms rather than every 50: for what comes
// within a few, in cases that wait on it dozens of times.
#define SOON_VERIFY_WITH_TIMEOUT(expr, timeout) QVERIFY(QTest::qWaitFor([&] { return bool(expr); }, timeout))
#define SOON_VERIFY(expr) SOON_VERIFY_WITH_TIMEOUT(expr, 5000)
#define SOON_COMPARE_WITH_TIMEOUT(actual, expected, timeout)                                        \
    do {                                                                                            \
        static_cast<void>(QTest::qWaitFor([&] { return (actual) == (expected); }, timeout));        \
        QCOMPARE(actual, expected);                                                                 \
    } while (false)
#define SOON_COMPARE(actual, expected) SOON_COMPARE_WITH_TIMEOUT(actual, expected, 5000)
