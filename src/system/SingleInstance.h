#pragma once

#include <QObject>
#include <QString>

class InstanceCaller;
class QSocketNotifier;
class QTimer;

// One clock per user and session: the first start listens on a local
// socket; a later start finds it, asks it to come to the front, and ends.
//
// A start sends one request line, "raise\n"; the running clock answers one
// line, "ok\n" (or "unknown\n" for a request it does not know), and closes.
// A request is a word, perhaps followed by a space and an argument.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Answer {
        // Nobody of this user listens: this start is the clock.
        NoClock,
        Raised,
        // A clock listens but did not answer within a second.
        Silent,
    };

    static constexpr int patienceMs = 1000;
    static constexpr int maxCallers = 16;
    static constexpr int pauseMs = 250;

    explicit SingleInstance(const QString &name, QObject *parent = nullptr);
    ~SingleInstance() override;

    QString name() const { return m_name; }

    // The socket for this user's current session, in a folder that only the
    // user may enter; empty, with the reason in why, when there is none.
    static QString sessionName(QString *why = nullptr);
    // The folder the session's socket lives in, made if need be; empty,
    // with the reason in why, when no folder is the user's alone.
    static QString privateFolder(QString *why = nullptr);

    // Asks the clock listening on name to come to the front; returns within
    // patienceMs whatever it does.
    static Answer askToRaise(const QString &name);
    // Starts answering later starts; false if the socket cannot be made.
    bool listen();

signals:
    void raiseRequested();

private:
    void acceptCallers();
    void answer(InstanceCaller *caller, const QByteArray &request);
    void resumeAccepting();

    QString m_name;
    int m_listener = -1;
    int m_callers = 0;
    QSocketNotifier *m_incoming = nullptr;
    QTimer *m_pause;
};
