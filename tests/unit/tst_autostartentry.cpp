/*
 * Tests that an autostart entry really starts its program from a folder with an awkward name, and
 * that a path which can't be written is refused. The first test installs an entry for a small
 * shell script, starts it with the gio tool and waits until the script has reported its own path.
 * The second checks that a refusal leaves no entry behind.
 */
#include "AutostartEntry.h"
#include "Soon.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class tst_AutostartEntry : public QObject
{
    Q_OBJECT

private slots:
    void launchesFromAnOddFolder_data();
    void launchesFromAnOddFolder();
    void refusesWhatCannotBeWritten_data();
    void refusesWhatCannotBeWritten();
};

void tst_AutostartEntry::launchesFromAnOddFolder_data()
{
    // Each name holds characters with a meaning in a desktop entry's Exec line or in a shell. If
    // one is escaped wrongly, the program isn't found or another path runs.
    QTest::addColumn<QString>("folder");
    QTest::newRow("percent") << "50% off";
    QTest::newRow("backslash") << "back\\slash";
    QTest::newRow("quote") << "say \"hi\"";
    QTest::newRow("dollar and backquote") << "$HOME`id`";
    QTest::newRow("apostrophe and equals") << "it's=here";
}

// The entry is read by the same code a GNOME session starts it with: the
// program in a folder of that name must really run.
void tst_AutostartEntry::launchesFromAnOddFolder()
{
    QFETCH(QString, folder);
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    // A machine without gio can't run this check, so the row is skipped rather than failed.
    if (gio.isEmpty())
        QSKIP("needs gio (libglib2.0-bin) to launch the entry");
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(folder));
    const QString program = QDir(dir.filePath(folder)).filePath(QStringLiteral("quillbell"));
    const QString marker = dir.filePath(QStringLiteral("ran"));
    {
        // The inner block closes the file before the launch: Linux refuses to run a file that is
        // still open for writing.
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // $0 is the path the script was started by, so the marker shows which path ran, not just
        // that something did.
        script.write("#!/bin/sh\necho \"$0\" > \"$QUILLBELL_MARKER\"\n");
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // The autostart folder doesn't exist yet in the temporary directory, so install() has to
    // manage without it.
    AutostartEntry entry(dir.filePath(QStringLiteral("autostart/quillbell.desktop")));
    // install() returns an error text, and an empty one means success.
    QCOMPARE(entry.install(program), QString());

    QProcess launch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Handed down from gio to the script, which learns in this way where to write.
    environment.insert(QStringLiteral("QUILLBELL_MARKER"), marker);
    launch.setProcessEnvironment(environment);
    launch.start(gio, {QStringLiteral("launch"), entry.path()});
    QVERIFY(launch.waitForFinished(10000));
    QCOMPARE(launch.exitCode(), 0);
    // Gives an empty string while the marker doesn't exist yet, so it can be asked repeatedly.
    const auto ranAs = [&marker] {
        QFile ran(marker);
        return ran.open(QIODevice::ReadOnly) ? QString::fromUtf8(ran.readAll()).trimmed() : QString();
    };
    // gio may end before the script has written its line, so a single immediate comparison could
    // fail by chance.
    SOON_COMPARE(ranAs(), program);
}

void tst_AutostartEntry::refusesWhatCannotBeWritten_data()
{
    QTest::addColumn<QString>("program");
    // A line break would end the Exec line early and let the rest of the path be read as a line of
    // its own.
    QTest::newRow("newline") << "/opt/two\nlines/quillbell";
    QTest::newRow("tab") << "/opt/a\tb/quillbell";
    QTest::newRow("empty") << "";
}

void tst_AutostartEntry::refusesWhatCannotBeWritten()
{
    QFETCH(QString, program);
    QTemporaryDir dir;
    AutostartEntry entry(dir.filePath(QStringLiteral("autostart/quillbell.desktop")));
    // Both levels have to refuse: execValue() gives no value, and install() returns a message and
    // leaves no entry installed.
    QVERIFY(!AutostartEntry::execValue(program));
    QVERIFY(!entry.install(program).isEmpty());
    QVERIFY(!entry.isInstalled());
}

QTEST_MAIN(tst_AutostartEntry)
#include "tst_autostartentry.moc"
