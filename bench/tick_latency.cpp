// Runs the program's real windows and tick against the system clock and
// measures, for each wall-clock second, how long after its boundary the
// clock label's text changed and was painted.
//   tick_latency [SECONDS]     (default 180; bench/tick-latency runs it)

#include "DialogHost.h"
#include "Program.h"
#include "SystemClock.h"
#include "Unit1.h"
#include "WindowSet.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

constexpr int secondsPerDay = 24 * 60 * 60;

struct WallTime
{
    int secondOfDay;  // local time
    double msIntoSecond;
};

WallTime wallNow()
{
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    const std::time_t whole = us / 1000000;
    std::tm local{};
    localtime_r(&whole, &local);
    return {local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec, (us % 1000000) / 1000.0};
}

// The second of the day a clock text shows (hours, minutes, seconds in that
// order, as every LC_TIME the program supports writes them), or -1.
int shownSecond(const QString &text)
{
    static const QRegularExpression hms(QStringLiteral("(\\d{1,2})\\D+(\\d{2})\\D+(\\d{2})"));
    const QRegularExpressionMatch m = hms.match(text);
    if (!m.hasMatch())
        return -1;
    int hour = m.captured(1).toInt() % 12;
    if (text.contains(QLatin1String("PM"), Qt::CaseInsensitive))
        hour += 12;
    else if (!text.contains(QLatin1String("AM"), Qt::CaseInsensitive))
        hour = m.captured(1).toInt();
    return hour * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt();
}

// How long after the boundary of the shown second `now` is, in ms.
double msAfterBoundary(int shown, const WallTime &now)
{
    const int behind = (now.secondOfDay - shown + secondsPerDay) % secondsPerDay;
    return behind * 1000.0 + now.msIntoSecond;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<size_t>(std::ceil(p * values.size()));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

void report(const char *what, const std::vector<double> &ms)
{
    std::printf("%-13s median %7.2f ms   p99 %7.2f ms   max %7.2f ms   (%zu seconds)\n", what,
                percentile(ms, 0.5), percentile(ms, 0.99),
                ms.empty() ? NAN : *std::max_element(ms.begin(), ms.end()), ms.size());
}

// Notes when the clock label is painted after its text changed.
class PaintWatch : public QObject
{
public:
    std::vector<double> latencies;
    int pendingSecond = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && pendingSecond >= 0) {
            latencies.push_back(msAfterBoundary(pendingSecond, wallNow()));
            pendingSecond = -1;
        }
        return QObject::eventFilter(watched, event);
    }
};

}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int duration = argc > 1 ? std::atoi(argv[1]) : 180;
    if (duration <= 0) {
        std::fprintf(stderr, "usage: tick_latency [SECONDS]\n");
        return 2;
    }

    SystemClock clock;
    DialogHost dialogs;
    // The program without its outside: no bus, no mixer, and settings of its own.
    const QTemporaryDir folder;
    Program::Outside outside;
    outside.settings = SettingsFile(folder.filePath(QStringLiteral("quillbell.json")));
    outside.autostart = AutostartEntry(folder.filePath(QStringLiteral("quillbell.desktop")));
    Program program(clock, dialogs, outside);
    program.show();

    std::vector<double> changed;
    PaintWatch painted;
    Form1->Label1->installEventFilter(&painted);
    int ticks = 0, skipped = 0, doubled = 0, unreadable = 0;
    QString lastText = Form1->Label1->text();
    int lastSecond = shownSecond(lastText);

    // Connected after the window's own handler, so this runs right after each tick.
    QObject::connect(Form1->Timer1, &QTimer::timeout, Form1, [&] {
        const WallTime now = wallNow();
        ++ticks;
        const QString text = Form1->Label1->text();
        if (text == lastText) {
            ++doubled;
            return;
        }
        const int second = shownSecond(text);
        if (second < 0) {
            ++unreadable;
            return;
        }
        changed.push_back(msAfterBoundary(second, now));
        painted.pendingSecond = second;
        if (lastSecond >= 0)
            skipped += (second - lastSecond + secondsPerDay) % secondsPerDay - 1;
        lastText = text;
        lastSecond = second;
    });

    QTimer::singleShot(duration * 1000, &app, &QCoreApplication::quit);
    app.exec();

    // What the handler itself costs, apart from when the timer fires.
    constexpr int calls = 100;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        Form1->Timer1Timer();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;

    std::setlocale(LC_NUMERIC, "C");
    std::printf("tick latency over %d s: %d ticks, clock text e.g. \"%s\"\n", duration, ticks,
                qPrintable(lastText));
    report("text changed", changed);
    report("painted", painted.latencies);
    std::printf("seconds skipped: %d   shown twice: %d   unreadable texts: %d\n", skipped, doubled,
                unreadable);
    std::printf("Timer1Timer itself: %.2f ms a call (mean of %d)\n", spent.count() / calls, calls);
    return 0;
}
