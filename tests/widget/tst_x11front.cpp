/*
 * Checks window manager detection against a running X server and then the decision taken from the
 * detected name. The first test writes or removes the manager's properties over Qt's own xcb
 * connection and expects the same name back. The second passes names straight in and touches no
 * properties itself.
 */
#include "X11Front.h"

#include <QGuiApplication>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

class tst_X11Front : public QObject
{
    Q_OBJECT

private slots:
    void managerName_data();
    void managerName();
    void mustBypass_data();
    void mustBypass();

private:
    xcb_atom_t atom(const char *name);
    // Borrowed from Qt, so not closed here; managerName() must set it before atom() is called.
    xcb_connection_t *m_connection = nullptr;
};

xcb_atom_t tst_X11Front::atom(const char *name)
{
    // The 0 makes the server create a name it lacks, so a bare server still yields a usable atom.
    // The reply belongs to the caller, hence the free.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return found;
}

void tst_X11Front::managerName_data()
{
    QTest::addColumn<QByteArray>("announced");
    QTest::newRow("sway's Xwayland") << QByteArray("wlroots wm");
    QTest::newRow("openbox") << QByteArray("Openbox");
    // Runs last and takes the delete branch, clearing what the "openbox" row left on the root
    // window.
    QTest::newRow("no manager") << QByteArray();
}

// A manager announces itself as window managers do: a check window named
// with _NET_WM_NAME, given on the root window.
void tst_X11Front::managerName()
{
    QFETCH(QByteArray, announced);
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // The interface is null when Qt runs on a platform other than X11.
    QVERIFY(x11);
    m_connection = x11->connection();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    const xcb_atom_t supportingCheck = atom("_NET_SUPPORTING_WM_CHECK");
    if (announced.isEmpty()) {
        xcb_delete_property(m_connection, screen->root, supportingCheck);
    } else {
        const xcb_window_t check = xcb_generate_id(m_connection);
        // Input-only windows require zero depth and border.
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, check, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        // Format 8 counts bytes, so "Openbox" is sent with length 7.
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, check, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            uint32_t(announced.size()), announced.constData());
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, screen->root, supportingCheck, XCB_ATOM_WINDOW, 32,
                            1, &check);
    }
    // Requests wait in a client-side buffer until flushed.
    xcb_flush(m_connection);
    QCOMPARE(X11Front::managerName(), QString::fromUtf8(announced));
}

void tst_X11Front::mustBypass_data()
{
    QTest::addColumn<QString>("manager");
    QTest::addColumn<bool>("bypass");
    QTest::newRow("sway") << QStringLiteral("wlroots wm") << true;
    QTest::newRow("openbox") << QStringLiteral("Openbox") << false;
    QTest::newRow("xfwm4") << QStringLiteral("Xfwm4") << false;
    QTest::newRow("kwin") << QStringLiteral("KWin") << false;
    QTest::newRow("mutter") << QStringLiteral("GNOME Shell") << false;
    QTest::newRow("no manager") << QString() << false;
}

void tst_X11Front::mustBypass()
{
    QFETCH(QString, manager);
    QTEST(X11Front::mustBypass(manager), "bypass");
}

QTEST_MAIN(tst_X11Front)
#include "tst_x11front.moc"
