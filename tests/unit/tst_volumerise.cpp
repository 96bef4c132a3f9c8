/*
 * Checks that VolumeRise raises the gain from 30 dB down to full in 30 s, evenly in decibels, and
 * then holds it.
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
    // The gain is an amplitude factor, so decibels are 20 * log10(gain): 0.1 gives -20. A gain of
    // 0 would give minus infinity and fail.
    QVERIFY(qAbs(20 * std::log10(VolumeRise::gainAt(elapsedMs)) - decibels) < 1e-9);
}

void tst_VolumeRise::risesEvenlyInDecibels()
{
    for (qint64 ms = 0; ms < VolumeRise::durationMs; ms += 100) {
        const double step = 20 * std::log10(VolumeRise::gainAt(ms + 100) / VolumeRise::gainAt(ms));
        // 0.1 dB for each 100 ms is 1 dB a second, which agrees with the 15 dB gained halfway.
        QVERIFY2(qAbs(step - 0.1) < 1e-9, qPrintable(QString::number(ms)));
    }
}

QTEST_MAIN(tst_VolumeRise)
#include "tst_volumerise.moc"
