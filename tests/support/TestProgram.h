#pragma once

#include "DialogHost.h"
#include "DialogScript.h"
#include "ManualClock.h"
#include "Program.h"
#include "WindowSet.h"

#include <QTemporaryDir>

#include <functional>

// The program as main() builds it, on a clock the test moves and with
// dialogs the test answers. It reaches no bus, no sound server and no wake
// alarm, and keeps its settings in a folder of its own, unless `reach`
// hands it what the test has for them.
struct TestProgram
{
    static QDateTime usualStart() { return QDateTime(QDate(2026, 12, 15), QTime(7, 5, 9, 300)); }

    explicit TestProgram(const QDateTime &start = usualStart(),
                         const std::function<void(Program::Outside &)> &reach = {})
        : clock(start)
        , script(dialogs)
        , program(clock, dialogs, outside(folder, reach))
    {
    }

    static Program::Outside outside(const QTemporaryDir &folder, const std::function<void(Program::Outside &)> &reach)
    {
        Program::Outside outside;
        outside.settings = SettingsFile(folder.filePath(QStringLiteral("quillbell.json")));
        outside.autostart = AutostartEntry(folder.filePath(QStringLiteral("quillbell.desktop")));
        if (reach)
            reach(outside);
        return outside;
    }

    QTemporaryDir folder;
    ManualClock clock;
    DialogHost dialogs;
    DialogScript script;
    Program program;
};
