/*
 * Implements Clock with the machine's own time, keeping no state.
 */
#pragma once

#include "Clock.h"

class SystemClock : public Clock
{
public:
    QDateTime now() const override;
};
