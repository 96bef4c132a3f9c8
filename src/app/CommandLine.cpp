/*
 * Turns the process's arguments into a single action and carries it out, unless that action is to
 * start the clock. run collects the arguments, parse picks the action, and run then prints a text
 * or passes a one-word request to the running clock through SingleInstance. An empty result tells
 * the caller to go on and start; any other is the exit status.
 */
#include "CommandLine.h"

#include "SingleInstance.h"

#include <cstdio>

namespace {

struct Option
{
    const char *name;
    CommandLine::Action action;
};

// parse compares against these names from top to bottom. A new entry also needs a case in run's
// switch and a line in both usage texts, which are written out by hand.
constexpr Option options[] = {
    {"--help", CommandLine::Action::Help},   {"--version", CommandLine::Action::Version},
    {"--stop", CommandLine::Action::Stop},   {"--snooze", CommandLine::Action::Snooze},
    {"--next", CommandLine::Action::Next},
};

// What Qt gives a session manager to start the clock again with, and reads
// itself: "-session <id>_<key>", then "-name <name>" when the program's name
// is not its file's.
bool restoresSession(const QStringList &arguments)
{
    // Reads position i unchecked, so the size test below has to come first.
    const auto value = [&arguments](qsizetype i) {
        return !arguments.at(i).isEmpty() && !arguments.at(i).startsWith(u'-');
    };
    // For example, "-session 1a_2b" passes, and so does the same followed by "-name bell". Three
    // arguments fail here, as does a value that is empty or begins with a dash, and parse then
    // treats the list as ordinary options.
    if ((arguments.size() != 2 && arguments.size() != 4) || arguments.first() != QLatin1String("-session")
        || !value(1))
        return false;
    return arguments.size() == 2 || (arguments.at(2) == QLatin1String("-name") && value(3));
}

void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

// Sends request to the running clock; 0 once it has answered, 1 when no
// clock runs or none answers.
int askRunningClock(const QByteArray &request, bool printAnswer)
{
    QString why;
    const QString name = SingleInstance::sessionName(&why);
    if (name.isEmpty()) {
        print(stderr, QStringLiteral("quillbell: %1\n").arg(why));
        return 1;
    }
    const SingleInstance::Reply reply = SingleInstance::ask(name, request);
    switch (reply.answer) {
    case SingleInstance::Answer::NoClock:
        print(stderr, QStringLiteral("quillbell: no clock runs in this session\n"));
        return 1;
    case SingleInstance::Answer::Silent:
        print(stderr, QStringLiteral("quillbell: the clock of this session did not answer\n"));
        return 1;
    case SingleInstance::Answer::Answered:
        break;
    }
    // The answer is written by its length and as raw bytes, not through the local encoding as
    // print does. With no alarm on, "next" gets an empty answer: nothing is printed and the status
    // is still 0.
    if (printAnswer)
        std::fwrite(reply.text.constData(), 1, size_t(reply.text.size()), stdout);
    return 0;
}

}

CommandLine::Action CommandLine::parse(const QStringList &arguments, QString *error)
{
    // The session test comes before the count below, which would otherwise refuse its two or four
    // arguments.
    if (arguments.isEmpty() || restoresSession(arguments))
        return Action::Start;
    const auto invalid = [error](const QString &why) {
        if (error)
            *error = why;
        return Action::Invalid;
    };
    // Two known options together, such as --stop --next, are refused as a whole, so neither is
    // carried out.
    if (arguments.size() > 1)
        return invalid(QStringLiteral("one option at a time"));
    for (const Option &option : options) {
        if (arguments.first() == QLatin1String(option.name))
            return option.action;
    }
    return invalid(QStringLiteral("unknown option %1").arg(arguments.first()));
}

QString CommandLine::usage(bool russian)
{
    if (russian) {
        return QStringLiteral(
                "Использование: quillbell [КЛЮЧ]\n"
                "Без ключа запускает будильник (или выводит вперёд уже запущенный).\n"
                "  --stop     выключить все звонящие будильники запущенных часов и снять их отсрочки\n"
                "  --snooze   отложить звонящие будильники на выбранное время (на 10 мин, если оно не выбрано)\n"
                "  --next     напечатать, когда сработает каждый включённый будильник:\n"
                "             номер, дата и время (ISO 8601), состояние (on, after-skip, snoozed, never)\n"
                "  --help     показать эту справку\n"
                "  --version  показать версию\n"
                "Код выхода: 0 — сделано, 1 — часы не запущены, 2 — неверный ключ.\n");
    }
    return QStringLiteral("Usage: quillbell [OPTION]\n"
                          "Without an option, starts the alarm clock (or brings the running one forward).\n"
                          "  --stop     dismiss every ringing alarm of the running clock, and end its snoozes\n"
                          "  --snooze   snooze the ringing alarms by the length chosen (10 min when none is)\n"
                          "  --next     print when each alarm that is on rings next:\n"
                          "             slot, date and time (ISO 8601), state (on, after-skip, snoozed, never)\n"
                          "  --help     show this text\n"
                          "  --version  show the version\n"
                          "Exit status: 0 done, 1 no clock runs, 2 a wrong option.\n");
}

bool CommandLine::speaksRussian(const QProcessEnvironment &environment)
{
    // The loop stops at the first variable with a value and passes over one that is set but empty.
    // If none has a value, the test below picks English.
    QString locale;
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = environment.value(QLatin1String(name));
        if (!locale.isEmpty())
            break;
    }
    const auto russian = [](const QString &name) {
        // The character after "ru" is checked so that ru_RU.UTF-8 matches while a longer language
        // code such as rue_UA does not.
        return name == u"ru" || name.startsWith(u"ru_") || name.startsWith(u"ru.") || name.startsWith(u"ru@");
    };
    // As gettext reads them: LANGUAGE is a list of choices, and the C locale
    // speaks English whatever it says.
    if (locale.isEmpty() || locale == u"C" || locale.startsWith(u"C.") || locale == u"POSIX")
        return false;
    // With LANG=ru_RU.UTF-8, LANGUAGE=en:ru gives "en" and so English; LANGUAGE=:ru has an empty
    // first entry and falls back to the locale, so Russian.
    const QString language = environment.value(QStringLiteral("LANGUAGE")).section(u':', 0, 0);
    return russian(language.isEmpty() ? locale : language);
}

std::optional<int> CommandLine::run(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QString error;
    const bool russian = speaksRussian(QProcessEnvironment::systemEnvironment());
    switch (parse(arguments, &error)) {
    case Action::Start:
        return std::nullopt;
    case Action::Help:
        print(stdout, usage(russian));
        return 0;
    case Action::Version:
        print(stdout, QStringLiteral("quillbell %1\n").arg(QStringLiteral(QUILLBELL_VERSION)));
        return 0;
    case Action::Stop:
        // The request words here and below must match the names Program::serve registers its
        // handlers under. Its "stop" and "snooze" handlers answer with nothing, so there is
        // nothing to print.
        return askRunningClock("stop", false);
    case Action::Snooze:
        return askRunningClock("snooze", false);
    case Action::Next:
        return askRunningClock("next", true);
    case Action::Invalid:
        break;
    }
    // Status 2 tells a script that its call was wrong, where 1 means that the clock could not be
    // reached.
    print(stderr, QStringLiteral("quillbell: %1\n").arg(error) + usage(russian));
    return 2;
}
