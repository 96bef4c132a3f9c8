#include "ApplicationTitle.h"
#include "DialogHost.h"
#include "DialogScript.h"
#include "EMCIDeviceError.h"

#include <QTest>

class tst_DialogHost : public QObject
{
    Q_OBJECT

private slots:
    void applicationTitle_data();
    void applicationTitle();
    void failureIsShownWithFullStopRule_data();
    void failureIsShownWithFullStopRule();
    void failureEndsOnlyTheHandler();
    void messageHasNoIcon();
};

void tst_DialogHost::applicationTitle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");

    QTest::newRow("plain") << "/usr/bin/quillbell" << "quillbell";
    QTest::newRow("cut at first full stop") << "/opt/Quill.bell.bin" << "Quill";
    QTest::newRow("letters after the first lowered") << "/tmp/PROJECT1.EXE" << "Project1";
    QTest::newRow("first letter kept as is") << "build/quillBELL" << "quillbell";
}

void tst_DialogHost::applicationTitle()
{
    QFETCH(QString, path);
    QTEST(::applicationTitle(path), "title");
}

void tst_DialogHost::failureIsShownWithFullStopRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("letter gets a full stop") << "No MCI device open" << "No MCI device open.";
    QTest::newRow("digit gets a full stop") << "Error 263" << "Error 263.";
    QTest::newRow("Cyrillic letter gets a full stop") << "Файл не найден" << "Файл не найден.";
    QTest::newRow("full stop kept single") << "Could not open." << "Could not open.";
    QTest::newRow("closing bracket sorts before") << "Failed (code 5)" << "Failed (code 5)";
    QTest::newRow("exclamation sorts before") << "Oops!" << "Oops!";
    QTest::newRow("empty stays empty") << "" << "";
}

void tst_DialogHost::failureIsShownWithFullStopRule()
{
    QFETCH(QString, text);
    DialogHost host;
    DialogScript script(host);

    host.guard([&] { throw EMCIDeviceError(text); });

    QTRY_COMPARE(script.messages.size(), 1);
    const DialogScript::Message &shown = script.messages.first();
    QTEST(shown.text, "shown");
    QCOMPARE(shown.icon, QMessageBox::Critical);
    QCOMPARE(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(shown.title, QStringLiteral("tst_dialoghost"));
}

void tst_DialogHost::failureEndsOnlyTheHandler()
{
    DialogHost host;
    DialogScript script(host);
    QStringList steps;

    host.guard([&] {
        steps << "before";
        throw EMCIDeviceError("No MCI device open");
        steps << "after";
    });
    host.guard([&] { steps << "next handler"; });

    QCOMPARE(steps, QStringList({"before", "next handler"}));
    QVERIFY(script.messages.isEmpty());
    QTRY_COMPARE(script.messages.size(), 1);
}

void tst_DialogHost::messageHasNoIcon()
{
    DialogHost host;
    DialogScript script(host);

    host.showMessage(QStringLiteral("Файл надо выбрать однако..."));

    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.messages.first().text, QStringLiteral("Файл надо выбрать однако..."));
    QCOMPARE(script.messages.first().icon, QMessageBox::NoIcon);
    QCOMPARE(script.messages.first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(script.messages.first().title, QStringLiteral("tst_dialoghost"));
}

QTEST_MAIN(tst_DialogHost)
#include "tst_dialoghost.moc"
