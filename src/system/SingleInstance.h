#pragma once

#include <QObject>
#include <QString>

// One clock per user and session: the first start listens on a local
// socket; a later start finds it, asks it to come to the front, and ends.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(const QString &name, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket for this user's current session.
    static QString sessionName();

    // Asks a running instance to come to the front; true if one answered.
    bool askRunningToRaise();
    // Starts answering later starts; false if the socket cannot be made.
    bool listen();

signals:
    void raiseRequested();

private:
    void acceptCallers();

    QString m_name;
    int m_listener = -1;
};
