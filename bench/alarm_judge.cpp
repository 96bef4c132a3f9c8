// How long the alarm judge takes on a check, side by side: the usual tick one
// second after the last, gaps of a minute, ten minutes and eight hours, and
// for comparison rendering every second of the eight-hour gap's last ten
// minutes by its clock text, as a walk second by second would.
//   alarm_judge [ROUNDS]

#include "AlarmJudge.h"
#include "ClockTexts.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

FormatSettings russian()
{
    FormatSettings format;
    format.leadingZero = QStringLiteral("1");
    format.hourClock = QStringLiteral("1");
    return format;
}

// Microseconds per check of a gap of the given length, with both slots active
// and neither due in it.
double judgeMicros(qint64 gapSecs, int rounds)
{
    const FormatSettings format = russian();
    const AlarmJudge::Slots slotSettings{AlarmSlotSettings{true, QStringLiteral("07:30:00"), false, {}},
                                  AlarmSlotSettings{true, QStringLiteral("21:15:00"), true, {}}};
    const QDateTime start(QDate(2026, 12, 15), QTime(10, 0));
    QElapsedTimer timer;
    qint64 total = 0;
    for (int i = 0; i < rounds; ++i) {
        AlarmJudge judge;
        judge.judge(slotSettings, format, start);
        const QDateTime later = start.addSecs(gapSecs);
        timer.start();
        judge.judge(slotSettings, format, later);
        total += timer.nsecsElapsed();
    }
    return total / 1000.0 / rounds;
}

double walkMicros(qint64 seconds, int rounds)
{
    const FormatSettings format = russian();
    const QDateTime start(QDate(2026, 12, 15), QTime(10, 0));
    QElapsedTimer timer;
    qint64 total = 0;
    int matches = 0;
    for (int i = 0; i < rounds; ++i) {
        timer.start();
        for (qint64 s = 0; s < seconds; ++s)
            matches += ClockTexts::clockText(format, start.addSecs(s)) == u"07:30:00";
        total += timer.nsecsElapsed();
    }
    return matches >= 0 ? total / 1000.0 / rounds : 0;
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 200;
    const double tick = judgeMicros(1, rounds);
    std::printf("%-40s %10s %8s\n", "check", "µs", "× tick");
    std::printf("%-40s %10.1f %8.1f\n", "tick, 1 s after the last", tick, 1.0);
    for (const auto &[name, gap] : {std::pair("gap of 1 min", 60), std::pair("gap of 10 min", 600),
                                    std::pair("gap of 8 h", 8 * 3600)}) {
        const double micros = judgeMicros(gap, rounds);
        std::printf("%-40s %10.1f %8.1f\n", name, micros, micros / tick);
    }
    const double walk = walkMicros(600, rounds / 10 + 1);
    std::printf("%-40s %10.1f %8.1f\n", "rendering 600 s one by one (one slot)", walk, walk / tick);
    return 0;
}
