#pragma once

#include <QObject>

class QSocketNotifier;

// Turns the signals a session or a terminal ends a program with (logout's
// SIGTERM, Ctrl+C, a closed terminal) into a request on the Qt thread, so the
// end runs as Выход's does. Only the first is taken: a second one while the
// end is under way ends the program at once, as it would have without us.
class EndSignals : public QObject
{
    Q_OBJECT

public:
    explicit EndSignals(QObject *parent = nullptr);
    ~EndSignals() override;

signals:
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};
