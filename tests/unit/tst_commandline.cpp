/*
 * Checks how arguments become one action and how the environment decides the language of the help
 * text. Both tests are tables: parse() takes the arguments without the program's name and expects
 * an error text exactly for Invalid, while the language test builds an environment from NAME=value
 * strings and then looks at the usage text in the language expected.
 */
#include "CommandLine.h"

#include <QTest>

// Makes the enum known to Qt's meta-type system, through which the test columns store and compare
// their values.
Q_DECLARE_METATYPE(CommandLine::Action)

class tst_CommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void helpSpeaksTheLocalesLanguage_data();
    void helpSpeaksTheLocalesLanguage();
};

void tst_CommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Action>("action");
    QTest::newRow("none: the clock") << QStringList() << CommandLine::Action::Start;
    QTest::newRow("help") << QStringList{"--help"} << CommandLine::Action::Help;
    QTest::newRow("version") << QStringList{"--version"} << CommandLine::Action::Version;
    QTest::newRow("stop") << QStringList{"--stop"} << CommandLine::Action::Stop;
    QTest::newRow("next") << QStringList{"--next"} << CommandLine::Action::Next;
    QTest::newRow("snooze") << QStringList{"--snooze"} << CommandLine::Action::Snooze;
    QTest::newRow("unknown") << QStringList{"--quit"} << CommandLine::Action::Invalid;
    // The whole argument must match: "--stop=1" is not "--stop" with its value dropped.
    QTest::newRow("with a value") << QStringList{"--stop=1"} << CommandLine::Action::Invalid;
    // Neither the first nor the last option wins; two valid ones together are refused.
    QTest::newRow("two at once") << QStringList{"--stop", "--next"} << CommandLine::Action::Invalid;
    QTest::newRow("a word") << QStringList{"stop"} << CommandLine::Action::Invalid;
    // A list with one empty argument differs from an empty list, which starts the clock.
    QTest::newRow("empty") << QStringList{""} << CommandLine::Action::Invalid;
    // As Qt has a session manager start the program again.
    QTest::newRow("session restored: the clock")
            << QStringList{"-session", "10d4c5e6f7a8b9000172012345600000012340000_1767379200_123456"}
            << CommandLine::Action::Start;
    // The id may be any text such as "x_y", and a name with its value may follow it.
    QTest::newRow("session restored under another name")
            << QStringList{"-session", "x_y", "-name", "quillbell"} << CommandLine::Action::Start;
    QTest::newRow("session without its id") << QStringList{"-session"} << CommandLine::Action::Invalid;
    QTest::newRow("session with an empty id") << QStringList{"-session", ""} << CommandLine::Action::Invalid;
    // An id that looks like an option is refused, so "--stop" is not swallowed as the id and the
    // clock started instead of stopped.
    QTest::newRow("session with an option for its id")
            << QStringList{"-session", "--stop"} << CommandLine::Action::Invalid;
    QTest::newRow("session and an option") << QStringList{"-session", "x_y", "--stop"}
                                           << CommandLine::Action::Invalid;
    QTest::newRow("an option and a session") << QStringList{"--next", "-session", "x_y"}
                                             << CommandLine::Action::Invalid;
    QTest::newRow("session's name without its value")
            << QStringList{"-session", "x_y", "-name", ""} << CommandLine::Action::Invalid;
    QTest::newRow("another of Qt's options") << QStringList{"-session", "x_y", "-display", ":1"}
                                             << CommandLine::Action::Invalid;
    // The name is accepted only after a session id, not by itself.
    QTest::newRow("the name alone") << QStringList{"-name", "quillbell"} << CommandLine::Action::Invalid;
    QTest::newRow("session spelt with two dashes") << QStringList{"--session", "x_y"}
                                                   << CommandLine::Action::Invalid;
}

void tst_CommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QString error;
    QTEST(CommandLine::parse(arguments, &error), "action");
    QFETCH(CommandLine::Action, action);
    // The text is filled for Invalid and stays empty for every other action.
    QCOMPARE(error.isEmpty(), action != CommandLine::Action::Invalid);
}

void tst_CommandLine::helpSpeaksTheLocalesLanguage_data()
{
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<bool>("russian");
    QTest::newRow("nothing set") << QStringList() << false;
    QTest::newRow("LANG Russian") << QStringList{"LANG=ru_RU.UTF-8"} << true;
    QTest::newRow("LANG English") << QStringList{"LANG=en_US.UTF-8"} << false;
    QTest::newRow("LC_ALL over LANG") << QStringList{"LANG=ru_RU.UTF-8", "LC_ALL=C.UTF-8"} << false;
    QTest::newRow("LC_MESSAGES over LANG") << QStringList{"LANG=en_GB.UTF-8", "LC_MESSAGES=ru_RU.UTF-8"} << true;
    QTest::newRow("LC_ALL over LC_MESSAGES") << QStringList{"LC_MESSAGES=ru_RU.UTF-8", "LC_ALL=de_DE.UTF-8"}
                                             << false;
    // LANGUAGE is a list separated by colons that goes before LANG; of "ru:en" the first entry
    // decides.
    QTest::newRow("LANGUAGE's first choice") << QStringList{"LANG=en_US.UTF-8", "LANGUAGE=ru:en"} << true;
    QTest::newRow("LANGUAGE's first choice English") << QStringList{"LANG=ru_RU.UTF-8", "LANGUAGE=en:ru"} << false;
    // As in gettext, the C locale switches LANGUAGE off.
    QTest::newRow("LANGUAGE under the C locale") << QStringList{"LC_ALL=C", "LANGUAGE=ru"} << false;
    QTest::newRow("a bare language") << QStringList{"LANG=ru"} << true;
    QTest::newRow("a modifier") << QStringList{"LANG=ru_UA@euro"} << true;
    // Comparing only the first two letters would take "rue" for "ru"; the language code has to end
    // there, as it does in "ru", "ru_RU" and "ru_UA@euro".
    QTest::newRow("a language that only starts alike") << QStringList{"LANG=rue_UA.UTF-8"} << false;
}

void tst_CommandLine::helpSpeaksTheLocalesLanguage()
{
    QFETCH(QStringList, variables);
    QFETCH(bool, russian);
    // Starts empty, so the variables of the session that runs the test have no influence.
    QProcessEnvironment environment;
    // Split at the first equals sign: "LANG=ru_RU.UTF-8" gives the name "LANG" and the value
    // "ru_RU.UTF-8".
    for (const QString &variable : variables)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    QCOMPARE(CommandLine::speaksRussian(environment), russian);

    const QString usage = CommandLine::usage(russian);
    QVERIFY(usage.startsWith(russian ? QStringLiteral("Использование: quillbell") : QStringLiteral("Usage: quillbell")));
    // A phrase from an option's description, so that more than the first line is known to be
    // translated.
    QCOMPARE(usage.contains(QStringLiteral("показать версию")), russian);
    // The options themselves are spelt the same in both languages; a missing one is named in the
    // failure.
    for (const char *option : {"--stop", "--snooze", "--next", "--help", "--version"})
        QVERIFY2(usage.contains(QLatin1String(option)), option);
}

QTEST_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
