#include "CommandLine.h"

#include <QTest>

Q_DECLARE_METATYPE(CommandLine::Action)

class tst_CommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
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
    QTest::newRow("with a value") << QStringList{"--stop=1"} << CommandLine::Action::Invalid;
    QTest::newRow("two at once") << QStringList{"--stop", "--next"} << CommandLine::Action::Invalid;
    QTest::newRow("a word") << QStringList{"stop"} << CommandLine::Action::Invalid;
    QTest::newRow("empty") << QStringList{""} << CommandLine::Action::Invalid;
    // As Qt has a session manager start the program again.
    QTest::newRow("session restored: the clock")
            << QStringList{"-session", "10d4c5e6f7a8b9000172012345600000012340000_1767379200_123456"}
            << CommandLine::Action::Start;
    QTest::newRow("session restored under another name")
            << QStringList{"-session", "x_y", "-name", "quillbell"} << CommandLine::Action::Start;
    QTest::newRow("session without its id") << QStringList{"-session"} << CommandLine::Action::Invalid;
    QTest::newRow("session with an empty id") << QStringList{"-session", ""} << CommandLine::Action::Invalid;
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
    QCOMPARE(error.isEmpty(), action != CommandLine::Action::Invalid);
}

QTEST_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
