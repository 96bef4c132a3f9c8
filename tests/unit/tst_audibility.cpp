/*
 * Checks how the state of the sound output is judged: which problem would keep an alarm from being
 * heard, how it is worded for the user, and whether it counts as fixable. The rows start from one
 * audible state and change a detail or two, so the problem expected follows from that change. The
 * test then passes the problem on to the functions for the reason and for fixability, as they
 * build on the verdict.
 */
#include "Audibility.h"

#include <QTest>

// Both types are used as test columns and have to be known to the meta-type system.
Q_DECLARE_METATYPE(OutputState)
Q_DECLARE_METATYPE(Audibility::Problem)

class tst_Audibility : public QObject
{
    Q_OBJECT

private slots:
    void judge_data();
    void judge();
    void summaryNamesSlotAndTime();
};

namespace {

// The base for the rows: server, output and volume are all in order. The stream's own mute and
// volume keep their defaults, which the first row shows to be harmless.
OutputState audible()
{
    OutputState state;
    state.known = true;
    state.serverReachable = true;
    state.outputPresent = true;
    state.outputName = QStringLiteral("alsa_output.pci-0000_00_1f.3.analog-stereo");
    state.outputDescription = QStringLiteral("Встроенное аудио");
    // Volumes are fractions, so this is 60 %, well above the limit of 25 %.
    state.outputVolume = 0.6;
    return state;
}

// Applies a change to a fresh copy of the audible state, so rows can't affect one another.
template<typename Change>
OutputState with(Change change)
{
    OutputState state = audible();
    change(state);
    return state;
}

}

void tst_Audibility::judge_data()
{
    QTest::addColumn<OutputState>("state");
    QTest::addColumn<Audibility::Problem>("problem");
    QTest::addColumn<QString>("reason");

    using P = Audibility::Problem;
    QTest::newRow("audible") << audible() << P::None << QString();
    // Throws the base away for a default state, in which nothing is known. That must not raise a
    // warning.
    QTest::newRow("not heard from yet") << with([](OutputState &s) { s = OutputState{}; }) << P::None << QString();
    QTest::newRow("no server") << with([](OutputState &s) { s.serverReachable = false; }) << P::NoServer
                               << QStringLiteral("Звуковой сервер (PulseAudio или PipeWire) не отвечает.");
    QTest::newRow("no output") << with([](OutputState &s) { s.outputPresent = false; }) << P::NoOutput
                               << QStringLiteral("Нет устройства вывода звука.");
    // Mute is separate from volume: full volume doesn't help a muted output.
    QTest::newRow("output muted, loud") << with([](OutputState &s) {
        s.outputMuted = true;
        s.outputVolume = 1.0;
    }) << P::OutputMuted << QStringLiteral("Выход «Встроенное аудио» выключен.");
    QTest::newRow("output at 10 %") << with([](OutputState &s) { s.outputVolume = 0.1; }) << P::OutputLow
                                    << QStringLiteral("Громкость выхода «Встроенное аудио»: 10 %.");
    // The limit is compared with the exact volume, but the text rounds it. 0.249 is below 0.25 and
    // so too low, yet reads as 25 %.
    QTest::newRow("output just under 25 %") << with([](OutputState &s) { s.outputVolume = 0.249; })
                                            << P::OutputLow
                                            << QStringLiteral("Громкость выхода «Встроенное аудио»: 25 %.");
    // The limit itself is loud enough.
    QTest::newRow("output at 25 %") << with([](OutputState &s) { s.outputVolume = 0.25; }) << P::None
                                    << QString();
    // Without a description the text falls back on the technical name of the output.
    QTest::newRow("unnamed output muted") << with([](OutputState &s) {
        s.outputDescription.clear();
        s.outputMuted = true;
    }) << P::OutputMuted << QStringLiteral("Выход «alsa_output.pci-0000_00_1f.3.analog-stereo» выключен.");
    QTest::newRow("alarm stream muted") << with([](OutputState &s) { s.streamMuted = true; }) << P::StreamMuted
                                        << QStringLiteral("Звук будильника выключен в микшере.");
    // The stream has its own volume, judged apart from the output's: here the output is still at
    // 60 %.
    QTest::newRow("alarm stream at 5 %") << with([](OutputState &s) { s.streamVolume = 0.05; }) << P::StreamLow
                                         << QStringLiteral("Громкость будильника в микшере: 5 %.");
    // With two problems at once a single one is reported, and the output comes before the stream.
    QTest::newRow("muted output outranks a quiet stream") << with([](OutputState &s) {
        s.outputMuted = true;
        s.streamVolume = 0.05;
    }) << P::OutputMuted << QStringLiteral("Выход «Встроенное аудио» выключен.");
}

void tst_Audibility::judge()
{
    QFETCH(OutputState, state);
    QFETCH(Audibility::Problem, problem);
    QFETCH(QString, reason);

    QCOMPARE(Audibility::judge(state), problem);
    QCOMPARE(Audibility::reason(problem, state), reason);
    // Mute and low volume, on the output or the stream, can be put right from the program; a
    // missing server or device can't, and with no problem there is nothing to do.
    const bool fixable = problem != Audibility::Problem::None && problem != Audibility::Problem::NoServer
            && problem != Audibility::Problem::NoOutput;
    QCOMPARE(Audibility::canBeFixed(problem), fixable);
}

// The summary is built from problem, slot number and time text alone, without the output state, so
// it names no device. Its opening words change with the problem.
void tst_Audibility::summaryNamesSlotAndTime()
{
    QCOMPARE(Audibility::summary(Audibility::Problem::OutputMuted, 1, QStringLiteral("07:30:00")),
             QStringLiteral("Звук выключен: будильник 1 в 07:30:00 не будет слышен"));
    QCOMPARE(Audibility::summary(Audibility::Problem::NoServer, 2, QStringLiteral("23:59:59")),
             QStringLiteral("Нет звукового сервера: будильник 2 в 23:59:59 не будет слышен"));
}

QTEST_MAIN(tst_Audibility)
#include "tst_audibility.moc"
