/*
 * Checks how command-line arguments are turned into one action: parse_data() supplies argument
 * lists with the action expected, and Qt Test runs parse() once per row. The lists hold arguments
 * alone, without the program name, so an empty list stands for a plain start. Anything other than
 * one exactly known option must come out as Invalid.
 */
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
}

void tst_CommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QString error;
    QTEST(CommandLine::parse(arguments, &error), "action");
    QFETCH(CommandLine::Action, action);
    // The error text and the result must agree in both directions: a message for Invalid, none for
    // any other action.
    QCOMPARE(error.isEmpty(), action != CommandLine::Action::Invalid);
}

QTEST_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
