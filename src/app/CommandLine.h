#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// What the program is asked to do by its arguments. Without any, or with
// those Qt hands a session manager to restore the session with, it starts
// the clock; the others are for shortcuts and scripts, reach the running
// clock over its socket, and need no display.
class CommandLine
{
public:
    enum class Action { Start, Help, Version, Stop, Snooze, Next, Invalid };

    static Action parse(const QStringList &arguments, QString *error = nullptr);
    // The usage in Russian where the messages' locale is Russian, else in
    // English.
    static QString usage(bool russian);
    // Whether LC_ALL, else LC_MESSAGES, else LANG names a Russian locale;
    // LANGUAGE's first choice comes first where that locale is not C.
    static bool speaksRussian(const QProcessEnvironment &environment);

    // Carries out every action but Start; returns the exit status, or none
    // when the clock is to start.
    static std::optional<int> run(int argc, char *argv[]);
};
