/*
 * Raises real signals in the test's own process and checks that EndSignals passes each to the
 * event loop and gives the handling back when destroyed. How a signal is handled belongs to the
 * whole process, so each test has to leave the default behind for the next.
 */
#include "EndSignals.h"
#include "Soon.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

class tst_EndSignals : public QObject
{
    Q_OBJECT

private slots:
    void endingSignalReachesTheLoop_data();
    void endingSignalReachesTheLoop();
    void ignoredByTheStarterStaysIgnored();
    void signalsBeforeTheLoopRunsAreKept();

private:
    static __sighandler_t disposition(int signalNumber);
};

__sighandler_t tst_EndSignals::disposition(int signalNumber)
{
    struct sigaction current = {};
    // With no new action given, sigaction() only reports the current one.
    sigaction(signalNumber, nullptr, &current);
    return current.sa_handler;
}

void tst_EndSignals::endingSignalReachesTheLoop_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("logout's SIGTERM") << SIGTERM;
    QTest::newRow("Ctrl+C") << SIGINT;
    QTest::newRow("terminal closed") << SIGHUP;
}

void tst_EndSignals::endingSignalReachesTheLoop()
{
    QFETCH(int, signalNumber);
    {
        EndSignals ends;
        QSignalSpy received(&ends, &EndSignals::received);
        // Checked before raising: with the default still in place the signal would end the test
        // program.
        QVERIFY(disposition(signalNumber) != SIG_DFL);
        QCOMPARE(raise(signalNumber), 0);
        SOON_COMPARE(received.size(), 1);
        QCOMPARE(received.at(0).at(0).toInt(), signalNumber);
        // A second one while the end runs would end the program there.
        QVERIFY(disposition(signalNumber) == SIG_DFL);
    }
    QVERIFY(disposition(signalNumber) == SIG_DFL);
    EndSignals again;
    QVERIFY(disposition(signalNumber) != SIG_DFL);
}

void tst_EndSignals::ignoredByTheStarterStaysIgnored()
{
    signal(SIGHUP, SIG_IGN);
    {
        EndSignals ends;
        QSignalSpy received(&ends, &EndSignals::received);
        QVERIFY(disposition(SIGHUP) == SIG_IGN);
        // Goes unheard; the SIGTERM after it is the only signal expected, and its arrival shows
        // that SIGHUP was passed over.
        QCOMPARE(raise(SIGHUP), 0);
        QCOMPARE(raise(SIGTERM), 0);
        SOON_COMPARE(received.size(), 1);
        QCOMPARE(received.at(0).at(0).toInt(), SIGTERM);
    }
    QVERIFY(disposition(SIGHUP) == SIG_IGN);
    // Put back by hand, as the object rightly restored the ignoring it had found.
    signal(SIGHUP, SIG_DFL);
}

void tst_EndSignals::signalsBeforeTheLoopRunsAreKept()
{
    EndSignals ends;
    QSignalSpy received(&ends, &EndSignals::received);
    QCOMPARE(raise(SIGINT), 0);
    QCOMPARE(raise(SIGTERM), 0);
    SOON_COMPARE(received.size(), 2);
    QCOMPARE(received.at(0).at(0).toInt(), SIGINT);
    QCOMPARE(received.at(1).at(0).toInt(), SIGTERM);
}

QTEST_MAIN(tst_EndSignals)
#include "tst_endsignals.moc"
