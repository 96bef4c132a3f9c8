#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class InstanceCaller;
class QSocketNotifier;
class QTimer;

// One clock per user and session: the first start listens on a local
// socket; a later start finds it, asks it to come to the front, and ends.
//
// A start sends one request line, "raise\n", or "raise TOKEN\n" with what
// its launcher gave it to come forward with; the running clock answers
// "ok\n" (or "unknown\n" for a request it does not know), and closes. A
// request is a word, perhaps followed by a space and an argument; other
// words are answered by the handlers set for them: the lines they make,
// then "ok\n".
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Answer {
        // Nobody of this user listens: this start is the clock.
        NoClock,
        Answered,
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
    // The folder the session's socket lives in: the runtime folder, else
    // "quillbell" in the user's cache folder, made if need be; empty, with
    // the reason in why, when no folder is the user's alone.
    static QString privateFolder(QString *why = nullptr);

    // Asks the clock listening on name to come to the front, with the
    // launcher's token if there is one; returns within patienceMs whatever
    // it does.
    static Answer askToRaise(const QString &name, const QByteArray &token = QByteArray());
    // The same, returning within `patience` ms.
    static Answer askToRaiseWithin(const QString &name, const QByteArray &token, int patience);

    struct Reply
    {
        Answer answer = Answer::NoClock;
        QByteArray text;
    };
    static constexpr qsizetype maxReply = 4096;
    // Sends one request (without its newline) to the clock listening on
    // name and reads its whole answer, which is in text without its closing
    // "ok"; returns within patienceMs.
    static Reply ask(const QString &name, const QByteArray &request);

    // Answers the request word command with what handler makes of its
    // argument: lines, each ending in a newline, or nothing.
    using Handler = std::function<QByteArray(const QByteArray &argument)>;
    void setHandler(const QByteArray &command, Handler handler);
    // How long a later start has to send its request, from then on.
    void setCallerPatience(int milliseconds);
    // How long accepting rests once out of descriptors: pauseMs unless set.
    void setAcceptPause(int milliseconds);
    // Starts answering later starts; false if the socket cannot be made.
    bool listen();

signals:
    // token is what the later start's launcher gave it, once accepted by
    // ActivationToken; empty when it brought none or none acceptable.
    void raiseRequested(const QByteArray &token);

private:
    static Reply askWithin(const QString &name, const QByteArray &request, int patience);
    void acceptCallers();
    void answer(InstanceCaller *caller, const QByteArray &request);
    void resumeAccepting();

    QString m_name;
    QHash<QByteArray, Handler> m_handlers;
    int m_listener = -1;
    int m_callers = 0;
    int m_callerPatienceMs;
    QSocketNotifier *m_incoming = nullptr;
    QTimer *m_pause;
};
