#pragma once

#include "DialogHost.h"
#include "DialogScript.h"
#include "ManualClock.h"
#include "WindowSet.h"

// The program's windows as main() builds them, on a clock the test moves
// and with dialogs the test answers.
struct TestProgram
{
    explicit TestProgram(const QDateTime &start = QDateTime(QDate(2026, 12, 15), QTime(7, 5, 9, 300)))
        : clock(start)
        , script(dialogs)
        , windows(clock, dialogs)
    {
    }

    ManualClock clock;
    DialogHost dialogs;
    DialogScript script;
    WindowSet windows;
};
