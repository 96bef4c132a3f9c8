/*
 * Feeds PlatformChoice::platformFor() small made-up environments and compares the platform it
 * names, where an empty answer means that nothing is chosen.
 */
#include "PlatformChoice.h"

#include <QTest>

class tst_PlatformChoice : public QObject
{
    Q_OBJECT

private slots:
    void platformFor_data();
    void platformFor();
};

void tst_PlatformChoice::platformFor_data()
{
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QByteArray>("platform");
    QTest::newRow("X11 session") << QStringList{"DISPLAY=:0", "XDG_SESSION_TYPE=x11"} << QByteArray();
    QTest::newRow("Wayland with Xwayland") << QStringList{"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0"}
                                           << QByteArray("xcb");
    QTest::newRow("Wayland session type with Xwayland")
            << QStringList{"XDG_SESSION_TYPE=wayland", "DISPLAY=:1"} << QByteArray("xcb");
    // WAYLAND_DISPLAY alone must not lead to xcb: without DISPLAY there is no X server for it to
    // reach.
    QTest::newRow("Wayland without Xwayland") << QStringList{"WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland"}
                                              << QByteArray();
    // A QT_QPA_PLATFORM already set wins, though the other two variables alone would give xcb.
    QTest::newRow("chosen by the person") << QStringList{"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0",
                                                         "QT_QPA_PLATFORM=wayland"}
                                          << QByteArray();
    QTest::newRow("no display at all") << QStringList() << QByteArray();
}

void tst_PlatformChoice::platformFor()
{
    QFETCH(QStringList, variables);
    QProcessEnvironment environment;
    // Split at the first equals sign only, so a value may hold more of them: "DISPLAY=:0" gives
    // DISPLAY and ":0".
    for (const QString &variable : variables)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    QTEST(PlatformChoice::platformFor(environment), "platform");
}

QTEST_MAIN(tst_PlatformChoice)
#include "tst_platformchoice.moc"
