/*
 * Checks how dialogs are titled, worded and placed, how an exception thrown in a handler turns
 * into a message, and that a reminder window can still be clicked while a dialog is open. In the
 * message tests a script object attached to the host records each message's text, icon, buttons
 * and title. The reminder test opens real dialogs instead; these run their own event loop, so a
 * timer started beforehand does the clicking and closes the dialog.
 */
#include "ApplicationTitle.h"
#include "DialogHost.h"
#include "DialogScript.h"
#include "EMCIDeviceError.h"
#include "Soon.h"

#include <QApplication>
#include <QColorDialog>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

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
    void reminderStaysFree_data();
    void reminderStaysFree();
};

void tst_DialogHost::applicationTitle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");

    // The folder is dropped, the name is cut at its first full stop, and all letters but the first
    // are lowered: PROJECT1.EXE becomes PROJECT1, then Project1.
    QTest::newRow("plain") << "/usr/bin/quillbell" << "quillbell";
    QTest::newRow("cut at first full stop") << "/opt/Quill.bell.bin" << "Quill";
    QTest::newRow("letters after the first lowered") << "/tmp/PROJECT1.EXE" << "Project1";
    QTest::newRow("first letter kept as is") << "build/quillBELL" << "quillbell";
}

void tst_DialogHost::applicationTitle()
{
    QFETCH(QString, path);
    // The leading :: is needed because the test method of the same name hides the function.
    QTEST(::applicationTitle(path), "title");
}

void tst_DialogHost::failureIsShownWithFullStopRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    // The rows fit a comparison of the last character with the full stop, 0x2E. The digit 3 (0x33)
    // and letters come after it and get one; a closing bracket (0x29) and an exclamation mark
    // (0x21) come before it and do not.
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

    // The exception must not leave guard(): it comes back as a recorded message.
    host.guard([&] { throw EMCIDeviceError(text); });

    SOON_COMPARE(script.messages.size(), 1);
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
        // Not reached: the throw ends this handler, and the list of steps below proves it.
        steps << "after";
    });
    host.guard([&] { steps << "next handler"; });

    QCOMPARE(steps, QStringList({"before", "next handler"}));
    // guard() has returned twice and no message is there yet: it is shown later, from the event
    // loop, so a failure does not hold up the next handler.
    QVERIFY(script.messages.isEmpty());
    SOON_COMPARE(script.messages.size(), 1);
}

void tst_DialogHost::messageHasNoIcon()
{
    DialogHost host;
    DialogScript script(host);

    host.showMessage(QStringLiteral("Файл надо выбрать однако..."));

    // Unlike a failure in guard(), the message is already there when showMessage() returns.
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.messages.first().text, QStringLiteral("Файл надо выбрать однако..."));
    QCOMPARE(script.messages.first().icon, QMessageBox::NoIcon);
    QCOMPARE(script.messages.first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(script.messages.first().title, QStringLiteral("tst_dialoghost"));
}

void tst_DialogHost::reminderStaysFree_data()
{
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QPoint>("reminderAt");

    // The test's screen is 800 x 600 (see CMakeLists.txt), the reminder 304 x 219.
    QTest::newRow("failure box, reminder in its place") << "failure" << QPoint(209, 171);
    QTest::newRow("failure box, reminder at the bottom") << "failure" << QPoint(209, 381);
    QTest::newRow("failure box, reminder top left") << "failure" << QPoint(0, 0);
    // 800 - 304 = 496 and 600 - 219 = 381, so the reminder touches the corner of the screen.
    QTest::newRow("failure box, reminder bottom right") << "failure" << QPoint(496, 381);
    // Half of what the reminder leaves free: 496 / 2 = 248 and 381 / 2 = 190, rounded down.
    QTest::newRow("failure box, reminder in the middle") << "failure" << QPoint(248, 190);
    QTest::newRow("notice") << "notice" << QPoint(209, 171);
    QTest::newRow("dialog of another window") << "dialog" << QPoint(209, 171);
}

void tst_DialogHost::reminderStaysFree()
{
    QFETCH(QString, opened);
    QFETCH(QPoint, reminderAt);
    DialogHost host;
    QWidget mainWindow;
    mainWindow.setGeometry(100, 100, 400, 300);
    mainWindow.show();
    // It has no parent, so it is a window of its own that an application-modal dialog would
    // normally block.
    QWidget reminder(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    reminder.setGeometry(QRect(reminderAt, QSize(304, 219)));
    QPushButton button(&reminder);
    button.setGeometry(100, 97, 105, 25);
    int presses = 0;
    connect(&button, &QPushButton::clicked, this, [&presses] { ++presses; });
    host.keepUncovered(&button);
    reminder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reminder));

    // Runs inside the dialog's own event loop, as a user's click would.
    QRect boxGeometry;
    bool done = false;
    // Must be running before a dialog opens, since the calls below may not return until it is
    // closed.
    QTimer whileOpen;
    whileOpen.setInterval(10);
    connect(&whileOpen, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // Timeouts before the dialog is on screen do nothing, and the timer tries again 10 ms
        // later.
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped first, so that no further timeout can click a second time.
        whileOpen.stop();
        boxGeometry = dialog->frameGeometry();
        // Through the window, where a modal dialog would hold the click back.
        QTest::mouseClick(reminder.windowHandle(), Qt::LeftButton, {}, button.geometry().center());
        // Ends the dialog's event loop; without it the call that opened the dialog would go on
        // waiting.
        dialog->reject();
        done = true;
    });
    whileOpen.start();

    QColorDialog colours(&mainWindow);
    // Qt's own dialog is a widget that activeModalWidget() can find; a native one might not be.
    colours.setOption(QColorDialog::DontUseNativeDialog);
    if (opened == u"failure")
        host.showFailure(QStringLiteral("No MCI device open"));
    else if (opened == u"notice")
        host.showMessage(QStringLiteral("Файл надо выбрать однако..."));
    else
        host.run(colours);
    SOON_VERIFY(done);

    // Zero would mean that the dialog held the click back.
    QCOMPARE(presses, 1);
    if (opened == u"failure") {
        // There is room beside the reminder on every side it is placed.
        QVERIFY2(!boxGeometry.intersects(reminder.frameGeometry()),
                 qPrintable(QStringLiteral("box at %1,%2").arg(boxGeometry.x()).arg(boxGeometry.y())));
        // Keeping clear of the reminder must not push the box off the screen.
        QVERIFY(reminder.screen()->availableGeometry().contains(boxGeometry));
    }
}

QTEST_MAIN(tst_DialogHost)
#include "tst_dialoghost.moc"
