/*
 * Checks a volume rise from 30 dB down to full volume over 30 s, both as a continuous curve and as
 * the list of points that stands in for it. The curve is verified first at fixed moments and then
 * in equal steps; the points are then measured against the same curve.
 */
#include "VolumeRise.h"

#include <QTest>

#include <cmath>

class tst_VolumeRise : public QObject
{
    Q_OBJECT

private slots:
    void gainAt_data();
    void gainAt();
    void risesEvenlyInDecibels();
    void pointsFollowTheRise_data();
    void pointsFollowTheRise();
};

void tst_VolumeRise::gainAt_data()
{
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<double>("decibels");
    QTest::newRow("at the start: 30 dB down, not silent") << qint64(0) << -30.0;
    QTest::newRow("halfway") << qint64(15000) << -15.0;
    QTest::newRow("after 27 s") << qint64(27000) << -3.0;
    QTest::newRow("at 30 s: full") << qint64(30000) << 0.0;
    QTest::newRow("later: stays full") << qint64(600000) << 0.0;
}

void tst_VolumeRise::gainAt()
{
    QFETCH(qint64, elapsedMs);
    QFETCH(double, decibels);
    // Gain is an amplitude factor, so -30 dB is about 0.032. A gain of zero would give minus
    // infinity and fail.
    QVERIFY(qAbs(20 * std::log10(VolumeRise::gainAt(elapsedMs)) - decibels) < 1e-9);
}

void tst_VolumeRise::risesEvenlyInDecibels()
{
    for (qint64 ms = 0; ms < VolumeRise::durationMs; ms += 100) {
        // The logarithm of a ratio is the difference in decibels: 30 dB over 30000 ms is 0.1 dB
        // for each 100 ms.
        const double step = 20 * std::log10(VolumeRise::gainAt(ms + 100) / VolumeRise::gainAt(ms));
        QVERIFY2(qAbs(step - 0.1) < 1e-9, qPrintable(QString::number(ms)));
    }
}

void tst_VolumeRise::pointsFollowTheRise_data()
{
    QTest::addColumn<qint64>("fromMs");
    QTest::newRow("from the start") << qint64(0);
    QTest::newRow("from between two points") << qint64(10250);
    QTest::newRow("from the last half second") << qint64(29900);
}

// Joined by straight lines, as the pipeline joins them, the points give
// the rise from where it was taken up, to full volume and no further.
void tst_VolumeRise::pointsFollowTheRise()
{
    QFETCH(qint64, fromMs);
    const std::vector<VolumeRise::Point> points = VolumeRise::pointsFrom(fromMs);
    QVERIFY(points.size() >= 2);
    QCOMPARE(points.front().atMs, 0);
    // Point times count from where the rise is taken up: from 10250 ms, 19750 ms are left.
    QCOMPARE(points.back().atMs, VolumeRise::durationMs - fromMs);
    QCOMPARE(points.back().gain, 1.0);
    for (size_t i = 1; i < points.size(); ++i) {
        const VolumeRise::Point &a = points[i - 1];
        const VolumeRise::Point &b = points[i];
        // The strict order also keeps the division below from being by zero.
        QVERIFY(b.atMs > a.atMs && b.atMs - a.atMs <= VolumeRise::pointSpacingMs);
        for (qint64 at = a.atMs; at <= b.atMs; at += 10) {
            const double line = a.gain + (b.gain - a.gain) * double(at - a.atMs) / double(b.atMs - a.atMs);
            const double curve = VolumeRise::gainAt(fromMs + at);
            QVERIFY2(qAbs(20 * std::log10(line / curve)) < 0.005, qPrintable(QString::number(at)));
        }
    }
    // With nothing left to rise there are no points, so a caller must not expect a first one.
    QVERIFY(VolumeRise::pointsFrom(VolumeRise::durationMs).empty());
}

QTEST_MAIN(tst_VolumeRise)
#include "tst_volumerise.moc"
