/*
 * Checks how activation tokens from a launcher are filtered, how a time is read from a startup id,
 * and which environment variable supplies the token. The _data functions fill tables of inputs and
 * expected results, and the matching test function runs once per row. Rejection shows as an empty
 * token, and an unusable time as 0.
 */
#include "ActivationToken.h"

#include <QTest>

class tst_ActivationToken : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a test with its table by name, so a test and its _data function must be
    // renamed together.
    void accepted_data();
    void accepted();
    void startupTime_data();
    void startupTime();
    void fromEnvironment_data();
    void fromEnvironment();
};

void tst_ActivationToken::accepted_data()
{
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<bool>("kept");
    QTest::newRow("X11 startup id") << QByteArray("gnome-shell-1722-host-quillbell-0_TIME48215") << true;
    QTest::newRow("Wayland token") << QByteArray("4e4c0a7d-d3b1-47b5-9a5c-4f2fe0d1b8a2") << true;
    // The limit is inclusive: maxLength bytes are kept whole, and one more drops the token instead
    // of shortening it.
    QTest::newRow("longest") << QByteArray(ActivationToken::maxLength, 'x') << true;
    QTest::newRow("one too long") << QByteArray(ActivationToken::maxLength + 1, 'x') << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("space") << QByteArray("id 1") << false;
    QTest::newRow("tab") << QByteArray("id\t1") << false;
    QTest::newRow("newline") << QByteArray("id\nraise") << false;
    QTest::newRow("escape sequence") << QByteArray("id\x1b[2J") << false;
    QTest::newRow("delete") << QByteArray("id\x7f") << false;
    QTest::newRow("quote") << QByteArray("id\"1") << false;
    QTest::newRow("backslash") << QByteArray("id\\1") << false;
    QTest::newRow("UTF-8") << QByteArray("id-\xd1\x8f") << false;
    // The explicit size of 4 keeps the bytes after the NUL; without it the array would end at "id"
    // and hold no NUL.
    QTest::newRow("NUL") << QByteArray("id\0x", 4) << false;
}

void tst_ActivationToken::accepted()
{
    QFETCH(QByteArray, token);
    QFETCH(bool, kept);
    QCOMPARE(ActivationToken::accepted(token), kept ? token : QByteArray());
}

void tst_ActivationToken::startupTime_data()
{
    QTest::addColumn<QByteArray>("startupId");
    QTest::addColumn<quint32>("time");
    QTest::newRow("launcher's id") << QByteArray("gnome-shell-1722-host-quillbell-0_TIME48215") << 48215u;
    QTest::newRow("time alone") << QByteArray("_TIME7") << 7u;
    QTest::newRow("last marker counts") << QByteArray("a_TIME5-b_TIME9") << 9u;
    // 4294967295 is 2^32 - 1, the most a quint32 holds; the next row is one above it and expects
    // 0, like an id with no time.
    QTest::newRow("largest time") << QByteArray("x_TIME4294967295") << 4294967295u;
    QTest::newRow("time too large") << QByteArray("x_TIME4294967296") << 0u;
    QTest::newRow("no marker") << QByteArray("4e4c0a7d-d3b1-47b5") << 0u;
    QTest::newRow("marker without digits") << QByteArray("x_TIME") << 0u;
    QTest::newRow("digits then more") << QByteArray("x_TIME12ab") << 0u;
    QTest::newRow("signed") << QByteArray("x_TIME-12") << 0u;
    QTest::newRow("lower case") << QByteArray("x_time12") << 0u;
}

void tst_ActivationToken::startupTime()
{
    QFETCH(QByteArray, startupId);
    QTEST(ActivationToken::startupTime(startupId), "time");
}

void tst_ActivationToken::fromEnvironment_data()
{
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QByteArray>("token");
    QTest::newRow("X11 launcher") << QStringList{"DESKTOP_STARTUP_ID=kwin-7_TIME12"} << QByteArray("kwin-7_TIME12");
    QTest::newRow("Wayland launcher") << QStringList{"XDG_ACTIVATION_TOKEN=a1b2"} << QByteArray("a1b2");
    QTest::newRow("both, Wayland first")
            << QStringList{"DESKTOP_STARTUP_ID=kwin-7_TIME12", "XDG_ACTIVATION_TOKEN=a1b2"} << QByteArray("a1b2");
    // The space makes "a b" unacceptable, so the preferred variable being set is not enough: the
    // X11 id must still be used.
    QTest::newRow("unacceptable Wayland token, X11 id kept")
            << QStringList{"DESKTOP_STARTUP_ID=kwin-7_TIME12", "XDG_ACTIVATION_TOKEN=a b"}
            << QByteArray("kwin-7_TIME12");
    QTest::newRow("empty") << QStringList{"DESKTOP_STARTUP_ID="} << QByteArray();
    QTest::newRow("not ASCII") << QStringList{u"DESKTOP_STARTUP_ID=idя_TIME5"_qs} << QByteArray();
    // A conversion to Latin-1 can turn such characters into question marks, which are plain ASCII;
    // the expected result is no token, not an altered one.
    QTest::newRow("not Latin-1 either") << QStringList{u"DESKTOP_STARTUP_ID=id\u4e2d\U0001F600_TIME5"_qs}
                                        << QByteArray();
    QTest::newRow("Latin-1 letter") << QStringList{u"DESKTOP_STARTUP_ID=idé_TIME5"_qs} << QByteArray();
    QTest::newRow("not ASCII Wayland token, X11 id kept")
            << QStringList{u"DESKTOP_STARTUP_ID=kwin-7_TIME12"_qs, u"XDG_ACTIVATION_TOKEN=токен"_qs}
            << QByteArray("kwin-7_TIME12");
    QTest::newRow("none") << QStringList() << QByteArray();
}

void tst_ActivationToken::fromEnvironment()
{
    QFETCH(QStringList, variables);
    // Starts empty, so variables of the session running the test cannot affect a row.
    QProcessEnvironment environment;
    // Splits at the first equals sign: the name is before it, and the value is all the rest,
    // including later equals signs.
    for (const QString &variable : variables)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    QTEST(ActivationToken::fromEnvironment(environment), "token");
}

// The Q_OBJECT class is defined in a .cpp, so its moc output is included below, after the class
// definition it needs.
QTEST_MAIN(tst_ActivationToken)
#include "tst_activationtoken.moc"
