#pragma once

#include <QDateTime>

// The one source of "now" for the whole program, so tests can drive time.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};
