#include "TestProgram.h"
#include "TMediaPlayer.h"
#include "TestMedia.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit5.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <memory>

// How a slot is set up for a test row.
struct SlotSetup
{
    bool active = false;
    QString time = QStringLiteral("12:00:00");
    bool textOnly = false;
    QString file = QStringLiteral("None.");
};
Q_DECLARE_METATYPE(SlotSetup)

class tst_Unit3 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void reminderLayout();
    void check_data();
    void check();
    void repeatedTickInOneSecondFiresOnce();
    void failingSlotDoesNotCostTheOther();
    void dismissal_data();
    void dismissal();
    void goesOffWithMainWindowHidden_data();
    void goesOffWithMainWindowHidden();
    void buttonIgnoresTheFirstSecond_data();
    void buttonIgnoresTheFirstSecond();

private:
    void setUp(int slot, const SlotSetup &setup);
    void tickAt(const QTime &time);
    QString marker() const { return Form1->Label2->text(); }

    QTemporaryDir media;
    QString tone;
    std::unique_ptr<TestProgram> program;
};

void tst_Unit3::initTestCase()
{
    QVERIFY(media.isValid());
    tone = media.filePath(QStringLiteral("tone.wav"));
    QVERIFY(TestMedia::writeWave(tone, 5.0));
}

void tst_Unit3::init()
{
    program = std::make_unique<TestProgram>(QDateTime(QDate(2026, 12, 15), QTime(11, 59, 58, 2)));
    TestMedia::silence(Form2->MediaPlayer1);
    TestMedia::silence(Form2->MediaPlayer2);
    Form1->Timer1->stop();
    Form1->Timer1Timer();
}

void tst_Unit3::cleanup()
{
    program.reset();
}

void tst_Unit3::setUp(int slot, const SlotSetup &setup)
{
    (slot == 1 ? Form2->CheckBox1 : Form2->CheckBox3)->setChecked(setup.active);
    (slot == 1 ? Form2->Edit1 : Form2->Edit3)->setText(setup.time);
    (slot == 1 ? Form2->CheckBox2 : Form2->CheckBox4)->setChecked(setup.textOnly);
    (slot == 1 ? Form2->Edit2 : Form2->Edit4)->setText(setup.file == u"tone" ? tone : setup.file);
}

void tst_Unit3::tickAt(const QTime &time)
{
    program->clock.set(time);
    Form1->Timer1Timer();
}

void tst_Unit3::reminderLayout()
{
    QVERIFY(Form3->isHidden());
    QCOMPARE(Form3->pos(), QPoint(209, 171));
    QCOMPARE(Form3->size(), QSize(304, 219));
    QVERIFY(Form3->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(Form3->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(Form3->palette().color(QPalette::Window), QColor(Qt::yellow));
    auto *button = Form3->findChild<QPushButton *>("Button1");
    QCOMPARE(button->text(), QStringLiteral("Я проснулся!"));
    QVERIFY(button->font().bold() && button->font().italic());
    QCOMPARE(marker(), QStringLiteral("Label2"));
}

void tst_Unit3::check_data()
{
    QTest::addColumn<SlotSetup>("slot1");
    QTest::addColumn<SlotSetup>("slot2");
    QTest::addColumn<QList<QTime>>("ticks");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<bool>("reminder");
    QTest::addColumn<bool>("player1Playing");
    QTest::addColumn<bool>("player2Playing");
    QTest::addColumn<QString>("player1FileName");

    const SlotSetup off{false, "12:00:00", false, "tone"};
    const SlotSetup sound{true, "12:00:00", false, "tone"};
    const SlotSetup textOnly{true, "12:00:00", true, "tone"};
    const SlotSetup other{true, "12:00:01", false, "tone"};
    const QList<QTime> atNoon{QTime(12, 0, 0, 2)};
    const QString untouched;
    const QString copied = QStringLiteral("tone");

    QTest::newRow("inactive slot does nothing")
            << off << SlotSetup() << atNoon << "Label2" << false << false << false << untouched;
    QTest::newRow("active, time not reached")
            << other << SlotSetup() << atNoon << "Label2" << false << false << false << copied;
    QTest::newRow("active, time matches")
            << sound << SlotSetup() << atNoon << "1" << true << true << false << copied;
    QTest::newRow("text only shows the reminder in silence")
            << textOnly << SlotSetup() << atNoon << "1" << true << false << false << copied;
    QTest::newRow("slot 2 alone")
            << SlotSetup() << sound << atNoon << "2" << true << false << true << untouched;
    QTest::newRow("both on one tick, marker ends as 2")
            << sound << sound << atNoon << "2" << true << true << true << copied;
    QTest::newRow("late tick across the alarm second")
            << sound << SlotSetup() << QList<QTime>{QTime(11, 59, 59, 2), QTime(12, 0, 1, 700)}
            << "1" << true << true << false << copied;
    QTest::newRow("early tick before the boundary, then on time")
            << sound << SlotSetup() << QList<QTime>{QTime(11, 59, 59, 998), QTime(12, 0, 0, 2)}
            << "1" << true << true << false << copied;
    QTest::newRow("gap over a minute checks only the current second")
            << sound << SlotSetup() << QList<QTime>{QTime(11, 0, 0, 2), QTime(13, 0, 0, 2)}
            << "Label2" << false << false << false << copied;
    SlotSetup onePm = sound;
    onePm.time = QStringLiteral("13:00:00");
    QTest::newRow("2-hour gap onto the alarm second")
            << onePm << SlotSetup() << QList<QTime>{QTime(11, 0, 0, 2), QTime(13, 0, 0, 2)}
            << "1" << true << true << false << copied;
    SlotSetup padded = sound;
    padded.time = QStringLiteral(" 12:00:00");
    QTest::newRow("text equality is exact")
            << padded << SlotSetup() << atNoon << "Label2" << false << false << false << copied;
}

void tst_Unit3::check()
{
    QFETCH(SlotSetup, slot1);
    QFETCH(SlotSetup, slot2);
    QFETCH(QList<QTime>, ticks);
    QFETCH(QString, player1FileName);
    setUp(1, slot1);
    setUp(2, slot2);

    for (const QTime &time : ticks)
        tickAt(time);

    QTEST(marker(), "marker");
    QTEST(Form3->isVisible(), "reminder");
    QTEST(Form2->MediaPlayer1->isOpen(), "player1Playing");
    QTEST(Form2->MediaPlayer2->isOpen(), "player2Playing");
    QFETCH(bool, player1Playing);
    QFETCH(bool, player2Playing);
    if (player1Playing)
        QTRY_VERIFY(Form2->MediaPlayer1->isPlaying());
    if (player2Playing)
        QTRY_VERIFY(Form2->MediaPlayer2->isPlaying());
    QCOMPARE(Form2->MediaPlayer1->FileName(), player1FileName == u"tone" ? tone : player1FileName);
    QTest::qWait(20);
    QVERIFY(program->script.messages.isEmpty());
}

void tst_Unit3::repeatedTickInOneSecondFiresOnce()
{
    setUp(1, {true, "12:00:00", false, "tone"});
    tickAt(QTime(12, 0, 0, 2));
    QVERIFY(Form3->isVisible());
    Form3->Button1Click();
    QVERIFY(!Form2->MediaPlayer1->isOpen());

    tickAt(QTime(12, 0, 0, 600));
    QVERIFY(Form3->isHidden());
    QVERIFY(!Form2->MediaPlayer1->isOpen());

    // The next day at the same clock text it goes off again.
    program->clock.set(QDateTime(QDate(2026, 12, 16), QTime(12, 0, 0, 2)));
    Form1->Timer1Timer();
    QVERIFY(Form3->isVisible());
    QVERIFY(Form2->MediaPlayer1->isOpen());
}

void tst_Unit3::failingSlotDoesNotCostTheOther()
{
    setUp(1, {true, "12:00:00", false, "/nonexistent/alarm.wav"});
    setUp(2, {true, "12:00:00", false, "tone"});
    tickAt(QTime(12, 0, 0, 2));

    QCOMPARE(marker(), QStringLiteral("2"));
    QVERIFY(Form3->isVisible());
    QVERIFY(!Form2->MediaPlayer1->isOpen());
    QVERIFY(Form2->MediaPlayer2->isOpen());
    // The later steps of the tick still ran.
    QCOMPARE(Form2->Label6->text(), QStringLiteral("12:00:00"));
    QCOMPARE(Form5->Label1->text(), QStringLiteral("12:00:00"));
    QCOMPARE(Form1->Panel1->text(), QStringLiteral("Вторник"));
    QTRY_COMPARE(program->script.messages.size(), 1);
    QCOMPARE(program->script.messages.first().icon, QMessageBox::Critical);
}

void tst_Unit3::dismissal_data()
{
    QTest::addColumn<SlotSetup>("slot1");
    QTest::addColumn<SlotSetup>("slot2");
    QTest::addColumn<bool>("playSlot2ByHand");
    QTest::addColumn<bool>("stopSlot1ByHand");
    QTest::addColumn<bool>("byCloseCommand");
    QTest::addColumn<bool>("player1OpenAfter");
    QTest::addColumn<bool>("player2OpenAfter");

    const SlotSetup sound{true, "12:00:00", false, "tone"};
    const SlotSetup textOnly{true, "12:00:00", true, "tone"};
    const SlotSetup idle{false, "12:00:00", false, "tone"};
    const SlotSetup broken{true, "12:00:00", false, "/nonexistent/alarm.wav"};

    QTest::newRow("slot 1 with sound; slot 2 playing from its button")
            << sound << idle << true << false << false << false << true;
    QTest::newRow("slot 2 text only while slot 1 plays from its button")
            << SlotSetup{false, "12:00:00", false, "tone"} << textOnly << false << false << false << true << false;
    QTest::newRow("both with sound") << sound << sound << false << false << false << false << false;
    QTest::newRow("player already stopped") << sound << idle << false << true << false << false << false;
    QTest::newRow("open had failed") << broken << idle << false << false << false << false << false;
    QTest::newRow("reminder closed by the window manager")
            << sound << sound << false << false << true << false << false;
}

void tst_Unit3::dismissal()
{
    QFETCH(SlotSetup, slot1);
    QFETCH(SlotSetup, slot2);
    QFETCH(bool, playSlot2ByHand);
    QFETCH(bool, stopSlot1ByHand);
    setUp(1, slot1);
    setUp(2, slot2);
    if (playSlot2ByHand)
        Form2->Button6Click();
    if (!slot1.active)
        Form2->Button2Click();

    tickAt(QTime(12, 0, 0, 2));
    QVERIFY(Form3->isVisible());
    if (stopSlot1ByHand)
        Form2->Button3Click();
    QTest::qWait(20);
    program->script.messages.clear();

    QFETCH(bool, byCloseCommand);
    QTRY_VERIFY(Form3->Button1->isEnabled());
    if (byCloseCommand)
        QVERIFY(Form3->close());
    else
        QTest::mouseClick(Form3->Button1, Qt::LeftButton);

    QVERIFY(Form3->isHidden());
    QTEST(Form2->MediaPlayer1->isOpen(), "player1OpenAfter");
    QTEST(Form2->MediaPlayer2->isOpen(), "player2OpenAfter");
    QTest::qWait(20);
    QVERIFY(program->script.messages.isEmpty());
}

void tst_Unit3::goesOffWithMainWindowHidden_data()
{
    QTest::addColumn<QString>("standIn");
    QTest::newRow("options window") << "options";
    QTest::newRow("compact clock") << "compact";
    QTest::newRow("main window minimised away") << "none";
}

void tst_Unit3::goesOffWithMainWindowHidden()
{
    QFETCH(QString, standIn);
    Form1->show();
    if (standIn == u"options")
        Form1->N4Click();
    else if (standIn == u"compact")
        Form1->N10Click();
    else
        Form1->hide();
    QVERIFY(Form1->isHidden());

    setUp(1, {true, "12:00:00", false, "tone"});
    program->clock.set(QTime(12, 0, 0, 2));
    Form1->Timer1->start(0);
    QTRY_VERIFY(Form3->isVisible());
    QVERIFY(Form2->MediaPlayer1->isOpen());
}

void tst_Unit3::buttonIgnoresTheFirstSecond_data()
{
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("before");
    QTest::newRow("click") << "click" << "";
    QTest::newRow("space") << "space" << "";
    QTest::newRow("click, shown again after a dismissal") << "click" << "dismissed";
}

void tst_Unit3::buttonIgnoresTheFirstSecond()
{
    QFETCH(QString, press);
    QFETCH(QString, before);
    setUp(1, {true, "12:00:00", false, "tone"});
    const auto pressButton = [&press] {
        if (press == u"click")
            QTest::mouseClick(Form3->Button1, Qt::LeftButton);
        else
            QTest::keyClick(Form3->Button1, Qt::Key_Space);
    };
    if (before == u"dismissed") {
        Form3->remind();
        QTRY_VERIFY(Form3->Button1->isEnabled());
        pressButton();
        QVERIFY(Form3->isHidden());
    }

    tickAt(QTime(12, 0, 0, 2));
    QVERIFY(Form3->isVisible());
    QVERIFY(!Form3->Button1->isEnabled());
    QTest::qWait(TForm3::buttonGuardMs * 9 / 10);
    pressButton();
    QVERIFY(!Form3->close());
    QVERIFY(Form3->isVisible());
    QVERIFY(Form2->MediaPlayer1->isOpen());

    // A second alarm while the reminder is up leaves the button live.
    QTRY_VERIFY_WITH_TIMEOUT(Form3->Button1->isEnabled(), TForm3::buttonGuardMs);
    Form3->remind();
    QVERIFY(Form3->Button1->isEnabled());

    Form3->Button1->setFocus();
    pressButton();
    QVERIFY(Form3->isHidden());
    QVERIFY(!Form2->MediaPlayer1->isOpen());
}

QTEST_MAIN(tst_Unit3)
#include "tst_unit3.moc"
