#pragma once

#include "Speaker.h"

#include <QStringList>

// A voice in place of the speech service: it keeps what it was asked to
// say and speaks until the test ends the speech; `available` false is a
// service that is not there or failed.
class FakeSpeaker : public Speaker
{
public:
    using Speaker::Speaker;

    bool isAvailable() const override { return available; }
    void say(const QString &text) override
    {
        said << text;
        speaking = true;
    }
    void stop() override
    {
        speaking = false;
        ++stops;
    }
    // The speech is over, as the service tells.
    void end()
    {
        speaking = false;
        emit finished();
    }

    bool available = true;
    bool speaking = false;
    QStringList said;
    int stops = 0;
};
