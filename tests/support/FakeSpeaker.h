#pragma once

#include "Speaker.h"

#include <QStringList>

// A voice in place of the speech service: it keeps what it was asked to
// say and speaks until the test ends the speech; `available` false is a
// service that is not there or failed, `opening` one that is not open yet.
class FakeSpeaker : public Speaker
{
public:
    using Speaker::Speaker;

    bool isAvailable() const override { return available; }
    bool isOpening() const override { return opening; }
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
    // The service is open at last, or failed to open.
    void open(bool there)
    {
        opening = false;
        available = there;
        emit availabilityChanged();
    }
    // The speech is over, as the service tells.
    void end()
    {
        speaking = false;
        emit finished();
    }

    bool available = true;
    bool opening = false;
    bool speaking = false;
    QStringList said;
    int stops = 0;
};
