#pragma once

#include "Speaker.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QTime;
class QTimer;

// The time, and the slot's label, said aloud at a ring before its sound.
// The sound waits for the speech at most a bound: a speech service that
// never ends must not leave the alarm silent.
class SpokenTime : public QObject
{
    Q_OBJECT

public:
    static constexpr int boundMs = 10 * 1000;

    explicit SpokenTime(QObject *parent = nullptr);

    // "Семь часов тридцать минут", "Двадцать один час ровно".
    static QString words(const QTime &time);

    void setSpeaker(Speaker *speaker);
    Speaker *speaker() const { return m_speaker; }
    bool isAvailable() const;
    // Whether a say() now is heard: the service is there, or still opening.
    bool canSpeak() const;
    void setBound(int milliseconds);

    // Says text, then calls then, once: when the speech is over, or when
    // the bound has passed. Without a speaker, then is called at once; what
    // waited on an earlier say() is called before this one speaks. A
    // service still opening is waited for within the same bound.
    void say(const QString &text, const std::function<void()> &then = {});
    // The speech ends at once and what was to follow it is dropped.
    void stop();

signals:
    void availabilityChanged();

private:
    void finish();
    void speakerChanged();

    QPointer<Speaker> m_speaker;
    QTimer *m_bound;
    std::function<void()> m_then;
    // What is to be said once the service has opened.
    std::optional<QString> m_waiting;
};
