// The floor for a Qt clock: one QLabel showing the time, updated on every
// second boundary. bench/idle-compare runs it beside Quillbell.
// With --tick-only it wakes on every second boundary as well but leaves the
// label as it is: what any Qt program that ticks pays before it draws.
#include <QApplication>
#include <QLabel>
#include <QTime>
#include <QTimer>

#include <cstring>

int main(int argc, char *argv[])
{
    const bool tickOnly = argc > 1 && std::strcmp(argv[1], "--tick-only") == 0;
    QApplication app(argc, argv);
    QLabel label;
    label.setWindowTitle(QStringLiteral("minimal clock"));
    QFont font = label.font();
    font.setPixelSize(37);
    font.setBold(true);
    label.setFont(font);
    label.setText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
    label.show();

    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const QTime now = QTime::currentTime();
        if (!tickOnly)
            label.setText(now.toString(QStringLiteral("hh:mm:ss")));
        timer.start(1000 - now.msec() + 2);
    });
    timer.start(1000 - QTime::currentTime().msec() + 2);
    return app.exec();
}
