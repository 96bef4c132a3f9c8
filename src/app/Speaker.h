#pragma once

#include <QObject>

// A voice the alarm speaks through. The program's is the desktop's speech
// service; the tests put one of their own in its place.
class Speaker : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether there is a service to speak through at all, now.
    virtual bool isAvailable() const = 0;
    // The service is still being opened: whether it is there is told by
    // availabilityChanged() once it is known.
    virtual bool isOpening() const = 0;
    virtual void say(const QString &text) = 0;
    virtual void stop() = 0;

signals:
    // What was said is over: spoken, stopped or failed.
    void finished();
    void availabilityChanged();
};
