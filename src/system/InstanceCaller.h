#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

// One later start talking to the running clock: it has a short time to send
// one request line, gets one answer line, and is closed.
class InstanceCaller : public QObject
{
    Q_OBJECT

public:
    // A request line is never longer than this, its newline included.
    static constexpr qsizetype maxRequest = 256;
    static constexpr int patienceMs = 2000;

    // Takes over the connected socket fd, which must not block; the caller
    // is closed once `patience` ms have passed.
    InstanceCaller(int fd, int patience, QObject *parent);
    ~InstanceCaller() override;

    // Sends the answer line and closes the connection.
    void answer(const QByteArray &line);

signals:
    // The request, without its newline.
    void requested(const QByteArray &line);
    // The connection is closed; the object deletes itself later.
    void finished();

private:
    void readRequest();
    void close();

    int m_fd;
    QSocketNotifier *m_readable;
    QByteArray m_request;
};
