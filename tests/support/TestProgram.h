#pragma once

#include "DialogHost.h"
#include "DialogScript.h"
#include "ManualClock.h"
#include "Program.h"
#include "WindowSet.h"

#include <QTemporaryDir>

#include <optional>

// The program as main() builds it, on a clock the test moves and with
// dialogs the test answers. Unless the test hands in what it reaches
// outside, it reaches no bus, no sound server and no wake alarm, and keeps
// its settings in a folder of its own.
struct TestProgram
{
    static QDateTime usualStart() { return QDateTime(QDate(2026, 12, 15), QTime(7, 5, 9, 300)); }

    explicit TestProgram(const QDateTime &start = usualStart(),
                         const std::optional<Program::Outside> &outside = std::nullopt)
        : clock(start)
        , script(dialogs)
        , program(clock, dialogs, outside ? *outside : ownFiles(folder))
    {
    }

    static Program::Outside ownFiles(const QTemporaryDir &folder)
    {
        Program::Outside outside;
        outside.settings = SettingsFile(folder.filePath(QStringLiteral("quillbell.json")));
        outside.autostart = AutostartEntry(folder.filePath(QStringLiteral("quillbell.desktop")));
        return outside;
    }

    QTemporaryDir folder;
    ManualClock clock;
    DialogHost dialogs;
    DialogScript script;
    Program program;
};
