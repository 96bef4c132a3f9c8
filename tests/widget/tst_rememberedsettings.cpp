/*
 * Qt tests for a program that can keep its settings in a JSON file: they change the windows,
 * restart the program and compare what comes back, then put broken, odd or hand-edited files at
 * the same name and start again. A temporary configuration folder is made for each test, and
 * start() plays a program start in it, so a second call within a test is a restart on the same
 * files. Timer1 is stopped there, so tests set the test clock and call Timer1Timer() by hand to
 * make a tick.
 */
#include "AlarmRinger.h"
#include "RememberedSettings.h"
#include "SlotRing.h"
#include "TestProgram.h"
#include "Unit1.h"
#include "SlotDays.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Soon.h"

#include <QAction>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QElapsedTimer>
#include <QScopeGuard>

#include <memory>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// Qt Test runs the private slots in the order declared, with init() and cleanup() around each test
// and each row of its _data() function, so no settings file passes from one to the next. A new
// test has to be declared here as a private slot to be run at all.
class tst_RememberedSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void offWritesNothing();
    void everyChangeIsSavedAndRestored_data();
    void everyChangeIsSavedAndRestored();
    void restoredAlarmDoesNotRingForThePast();
    void unusableFileIsKeptAsideAndReportedOnce_data();
    void unusableFileIsKeptAsideAndReportedOnce();
    void hostileFileStartsAtOnce_data();
    void hostileFileStartsAtOnce();
    void hostileDaysAreIgnored_data();
    void hostileDaysAreIgnored();
    void hostileNumbersSpoilOnlyTheirField_data();
    void hostileNumbersSpoilOnlyTheirField();
    void symlinkIsReplacedNotFollowed();
    void pendingSnoozeSurvivesARestart();
    void fullDiskKeepsThePreviousFile();
    void turningOffDeletesTheFile();
    void startAtLoginWritesAndRemovesTheEntry();

private:
    // A new start of the program, at the test clock's usual start unless `at` is given.
    void start(const QDateTime &at = QDateTime());
    // Meant for checks that there is no message: without the wait the list could be empty just
    // because the event loop has not turned yet.
    void startHasSpoken();
    QJsonObject saved() const;
    void writeSettings(const QJsonObject &settings, const QString &where) const;

    // Declared before the program and so destroyed after it: the folder must stay as long as a
    // program may write to it.
    std::unique_ptr<QTemporaryDir> config;
    std::unique_ptr<TestProgram> program;
    // Borrowed from the running program, like repeatAction below; both dangle once `program` is
    // reset, until start() sets them again.
    RememberedSettings *remembered = nullptr;
    QAction *repeatAction = nullptr;
    QString path;
};

void tst_RememberedSettings::init()
{
    config = std::make_unique<QTemporaryDir>();
    QVERIFY(config->isValid());
    // Has to be set before start(): the settings file and the login entry are both expected under
    // this folder, not under the user's own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config->path()));
    path = config->filePath(QStringLiteral("quillbell/quillbell.json"));
    start();
}

void tst_RememberedSettings::cleanup()
{
    // The program goes first, since destroying the QTemporaryDir removes the folder it works in.
    program.reset();
    config.reset();
}

// What main() does at start, on fresh windows.
void tst_RememberedSettings::start(const QDateTime &at)
{
    // The old program must be gone before the new one is built. With the assignment alone,
    // make_unique would construct the second while the first still lives, and the tests reach both
    // through the same globals Form1, Form2 and Form3.
    program.reset();
    // The files under the test's own configuration folder.
    program = std::make_unique<TestProgram>(at.isValid() ? at : TestProgram::usualStart(), [](Program::Outside &outside) {
        outside.settings = SettingsFile();
        outside.autostart = AutostartEntry();
    });
    // A real tick during one of the event loop waits would come at a moment the test did not
    // choose.
    Form1->Timer1->stop();
    repeatAction = Form1->repeatSoundAction;
    remembered = program->program.rememberedSettings();
}

// A start says what it found wrong from the event loop's first turn: once
// a zero timer set after it has fired, it has spoken.
void tst_RememberedSettings::startHasSpoken()
{
    bool turned = false;
    QTimer::singleShot(0, this, [&turned] { turned = true; });
    SOON_VERIFY(turned);
}

QJsonObject tst_RememberedSettings::saved() const
{
    QFile file(path);
    // A missing file and one without a JSON object both end as an empty object, so a comparison
    // with real settings fails instead of passing by chance.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void tst_RememberedSettings::writeSettings(const QJsonObject &settings, const QString &where) const
{
    QVERIFY(QDir().mkpath(QFileInfo(where).absolutePath()));
    // Closed by its destructor at the end of the function, which puts the text on disk before the
    // caller goes on to start().
    QFile file(where);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(settings).toJson());
}

namespace {

// Settings as the program writes them: slot 1 at 05:55:00, slot 2 at
// 06:45:00, a blue clock in 30 pt.
QJsonObject goodSettings()
{
    const auto slot = [](const QString &time) {
        return QJsonObject{{"active", false}, {"time", time}, {"textOnly", false}, {"file", "None."}};
    };
    // These values differ from the defaults the tests expect, 12:00:00 for a time and red for the
    // clock, so a restored field can be told from one that fell back. The colour is #AARRGGBB,
    // which makes #ff0000ff an opaque blue; the second field of the font text is its size in
    // points.
    return {{"slots", QJsonArray{slot("05:55:00"), slot("06:45:00")}},
            {"clockColor", "#ff0000ff"},
            {"clockFont", "DSEG7 Classic,30,-1,5,700,0,0,0,0,0"},
            {"options", QJsonObject()}};
}

}

void tst_RememberedSettings::offWritesNothing()
{
    // The changes below touch a slot, its time and an option. The whole folder is checked as well
    // as the path, so a temporary or misplaced file would show too.
    QVERIFY(!Form1->rememberSettingsAction->isChecked());
    Form2->CheckBox1->setChecked(true);
    Form2->Edit1->setText(QStringLiteral("07:30:00"));
    repeatAction->setChecked(true);
    QVERIFY(!QFile::exists(path));
    QVERIFY(QDir(config->path()).isEmpty());
}

void tst_RememberedSettings::everyChangeIsSavedAndRestored_data()
{
    // Each row names one change. The test makes that one and afterwards checks several other
    // fields against their defaults, so a value restored into the wrong field fails as well.
    QTest::addColumn<QString>("change");
    QTest::newRow("slot 1 box") << "box1";
    QTest::newRow("slot 2 time") << "time2";
    QTest::newRow("slot 1 text only") << "textOnly1";
    QTest::newRow("slot 2 file") << "file2";
    QTest::newRow("slot 2 time while off") << "time2off";
    QTest::newRow("slot 1 skips its next ring") << "skip1";
    QTest::newRow("slot 2 rings on weekdays") << "days2";
    QTest::newRow("slot 1 has a label") << "label1";
    QTest::newRow("slot 2 rings once") << "once2";
    QTest::newRow("clock colour") << "colour";
    QTest::newRow("opt-in item") << "option";
}

void tst_RememberedSettings::everyChangeIsSavedAndRestored()
{
    QFETCH(QString, change);
    // Turning the option on writes the file at once, which gives a `before` with both slots in it
    // to compare with.
    Form1->rememberSettingsAction->setChecked(true);
    const QJsonObject before = saved();
    QCOMPARE(before.value("slots").toArray().size(), 2);

    // Slot 1 is CheckBox1 for on, Edit1 for the time, CheckBox2 for text only and Edit2 for the
    // file; slot 2 has CheckBox3, Edit3 and Edit4 for on, time and file.
    if (change == u"box1") {
        Form2->CheckBox1->setChecked(true);
    } else if (change == u"time2") {
        Form2->CheckBox3->setChecked(true);
        Form2->Edit3->setText(QStringLiteral("06:45:00"));
    } else if (change == u"skip1") {
        Form2->CheckBox1->setChecked(true);
        // The skip items are brought up to date as their menu opens. No menu opens here, so the
        // signal is emitted by hand before the item is triggered.
        emit Form1->skipMenu->aboutToShow();
        Form1->skipSlot1Action->trigger();
    } else if (change == u"once2") {
        Form2->setSlotOnce(2, true);
    } else if (change == u"label1") {
        Form2->setSlotLabel(1, QStringLiteral("Работа"));
    } else if (change == u"days2") {
        Form2->setSlotDays(2, SlotDays::weekdays);
    } else if (change == u"time2off") {
        // Makes sure the row tests what it is for: a time typed into a slot that is off has to be
        // saved too.
        QVERIFY(!Form2->CheckBox3->isChecked());
        Form2->Edit3->setText(QStringLiteral("06:45:00"));
    } else if (change == u"textOnly1") {
        Form2->CheckBox2->setChecked(true);
    } else if (change == u"file2") {
        Form2->Edit4->setText(QStringLiteral("/home/someone/bell.wav"));
    } else if (change == u"colour") {
        // Stands in for the user at the dialog that N8Click() opens: it picks a colour, and what
        // it returns is taken as the dialog's result.
        program->script.answer = [](QDialog &dialog) {
            static_cast<QColorDialog &>(dialog).setCurrentColor(Qt::blue);
            return int(QDialog::Accepted);
        };
        Form1->N8Click();
    } else {
        repeatAction->setChecked(true);
    }
    const QJsonObject after = saved();
    // Both checks are needed: the first alone would accept a partial save, the second alone a
    // change that reached neither the program nor the file.
    QVERIFY(after != before);
    QCOMPARE(after, remembered->current());

    start();
    QVERIFY(Form1->rememberSettingsAction->isChecked());
    QCOMPARE(remembered->current(), after);
    // startsWith() covers the rows time2 and time2off together.
    QCOMPARE(Form2->Edit3->text(), change.startsWith(u"time2") ? QStringLiteral("06:45:00") : QStringLiteral("12:00:00"));
    QCOMPARE(Form1->Label1->palette().color(QPalette::WindowText),
             change == u"colour" ? QColor(Qt::blue) : QColor(Qt::red));
    QCOMPARE(repeatAction->isChecked(), change == u"option");
    // Slot 1 is at its default 12:00:00 and the clock stands at 07:05:09 on 15 December, so the
    // nearest ring, the one skipped, is noon of the same day.
    QCOMPARE(Form1->skippedRing(1),
             change == u"skip1" ? QDateTime(QDate(2026, 12, 15), QTime(12, 0)) : QDateTime());
    QCOMPARE(Form2->slotDays(2), change == u"days2" ? SlotDays::weekdays : SlotDays::everyDay);
    QCOMPARE(Form2->slotDays(1), SlotDays::everyDay);
    QCOMPARE(Form2->slotLabel(1), change == u"label1" ? QStringLiteral("Работа") : QString());
    QCOMPARE(Form2->slotOnce(2), change == u"once2");
    QCOMPARE(Form2->GroupBox1->title(), change == u"once2"   ? QStringLiteral(" Будильник 2 — один раз ")
                                        : change == u"days2" ? QStringLiteral(" Будильник 2 — по будням ")
                                                             : QStringLiteral(" Будильник 2 "));
}

void tst_RememberedSettings::hostileDaysAreIgnored_data()
{
    QTest::addColumn<QByteArray>("days");
    QTest::addColumn<int>("restored");
    // Day n is bit n - 1 of the result: days 1, 3 and 5 give 1 + 4 + 16 = 21, which is 0x15.
    QTest::newRow("as the program writes them") << QByteArray("[1, 3, 5]") << 0x15;
    // An empty list is a valid choice of no day at all and comes back as 0, unlike a broken list,
    // which falls back to every day.
    QTest::newRow("none") << QByteArray("[]") << 0;
    QTest::newRow("twice the same day") << QByteArray("[6, 6, 7]") << int(SlotDays::weekend);
    QTest::newRow("a text") << QByteArray("\"weekdays\"") << int(SlotDays::everyDay);
    // Read as a mask, 31 would be days 1 to 5 (1 + 2 + 4 + 8 + 16). The file holds a list of days,
    // so a bare number counts as broken.
    QTest::newRow("a number for all") << QByteArray("31") << int(SlotDays::everyDay);
    // One bad entry spoils the whole list: day 1 is good here, yet the result is every day and not
    // day 1 alone.
    QTest::newRow("day 0") << QByteArray("[0, 1]") << int(SlotDays::everyDay);
    QTest::newRow("day 8") << QByteArray("[1, 8]") << int(SlotDays::everyDay);
    QTest::newRow("half a day") << QByteArray("[1.5]") << int(SlotDays::everyDay);
    QTest::newRow("1e300") << QByteArray("[1e300]") << int(SlotDays::everyDay);
    QTest::newRow("a day as a text") << QByteArray("[\"1\"]") << int(SlotDays::everyDay);
}

// Days from a hand-edited file come back only when each is a day.
void tst_RememberedSettings::hostileDaysAreIgnored()
{
    QFETCH(QByteArray, days);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"slots": [{"active": true, "time": "07:30:00", "textOnly": true, "file": "None.", "days": )" + days
               + R"(}]})");
    // The QFile lives until the end of the test, so it is closed by hand: its buffer must reach
    // the disk before start() reads the file.
    file.close();

    start();
    QVERIFY(program->script.messages.isEmpty());
    QVERIFY(Form2->CheckBox1->isChecked());
    QTEST(int(Form2->slotDays(1)), "restored");
}

void tst_RememberedSettings::restoredAlarmDoesNotRingForThePast()
{
    // Saved at 07:00, the clock was closed until after its 07:05:00 alarm.
    Form1->rememberSettingsAction->setChecked(true);
    Form2->CheckBox1->setChecked(true);
    Form2->CheckBox2->setChecked(true);
    Form2->Edit1->setText(QStringLiteral("07:05:00"));

    start(); // at 07:05:09
    QVERIFY(Form2->CheckBox1->isChecked());
    // The clock is nine seconds past the alarm and the slot has come back switched on. Neither the
    // first tick nor the one a second later may ring for 07:05:00; a ring would show as Form3
    // becoming visible.
    Form1->Timer1Timer();
    program->clock.advance(1000);
    Form1->Timer1Timer();
    QVERIFY(Form3->isHidden());

    // The next one still rings.
    program->clock.set(QDateTime(QDate(2026, 12, 16), QTime(7, 5, 0, 2)));
    Form1->Timer1Timer();
    QVERIFY(Form3->isVisible());
}

void tst_RememberedSettings::unusableFileIsKeptAsideAndReportedOnce_data()
{
    QTest::addColumn<QByteArray>("content");
    // The first row breaks off in the middle of a word; the second is valid JSON, but with an
    // array where the settings object should be.
    QTest::newRow("not JSON") << QByteArray("{\"slots\": [tru");
    QTest::newRow("not an object") << QByteArray("[1, 2]");
}

void tst_RememberedSettings::unusableFileIsKeptAsideAndReportedOnce()
{
    QFETCH(QByteArray, content);
    const QDir folder = QFileInfo(path).absoluteDir();
    QVERIFY(QDir().mkpath(folder.path()));
    const auto spoil = [this](const QByteArray &with) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(with);
    };
    spoil(content);

    start();
    // The message comes from the event loop, so the test waits for it. Each start() builds a new
    // TestProgram, and the messages are counted from that start: one is expected again after the
    // second spoiling below.
    SOON_COMPARE(program->script.messages.size(), 1);
    QCOMPARE(program->script.messages.first().icon, QMessageBox::Warning);
    QVERIFY(!QFile::exists(path));
    // Named for the start that put it there, on the program's clock.
    const QString stem = QStringLiteral("quillbell.json.corrupt-20261215-070509");
    QCOMPARE(folder.entryList({"quillbell.json.corrupt-*"}), QStringList{stem});
    QVERIFY(program->script.messages.first().text.contains(stem));
    QFile kept(folder.filePath(stem));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), content);
    kept.close();
    // A settings file at the path is what switches remembering on at a start. With the file moved
    // aside, the program comes up with the option off and its defaults.
    QVERIFY(!Form1->rememberSettingsAction->isChecked());
    QCOMPARE(Form2->Edit1->text(), QStringLiteral("12:00:00"));

    // Nothing stands at the path now, and the copy kept aside must not be reported a second time.
    start();
    startHasSpoken();
    QVERIFY(program->script.messages.isEmpty());

    // Spoilt again within the same second: the one kept before stays.
    spoil("not even json");
    start();
    SOON_COMPARE(program->script.messages.size(), 1);
    // Each start has the same clock time, so the name made from it is already taken. The new copy
    // gets the ending -2 instead of overwriting the first.
    QCOMPARE(folder.entryList({"quillbell.json.corrupt-*"}), (QStringList{stem, stem + "-2"}));
    QVERIFY(program->script.messages.first().text.contains(stem + "-2"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), content);
    QFile second(folder.filePath(stem + "-2"));
    QVERIFY(second.open(QIODevice::ReadOnly));
    QCOMPARE(second.readAll(), QByteArray("not even json"));
}


void tst_RememberedSettings::hostileFileStartsAtOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("keptAside");
    QTest::newRow("fifo") << "fifo" << true;
    QTest::newRow("link to a device") << "device" << true;
    QTest::newRow("directory") << "directory" << true;
    QTest::newRow("link to another file") << "other" << true;
    QTest::newRow("2 MB file") << "huge" << true;
    QTest::newRow("huge font size") << "fontSize" << false;
    QTest::newRow("transparent colour") << "colour" << false;
    QTest::newRow("huge family name") << "family" << false;
    QTest::newRow("huge time text") << "time" << false;
}

// Whatever stands at the settings file's name, the clock starts at once:
// what cannot be read is kept aside with one message, a value out of range
// falls back to its default alone.
void tst_RememberedSettings::hostileFileStartsAtOnce()
{
    QFETCH(QString, kind);
    QFETCH(bool, keptAside);
    // Taken from the program that init() started without a settings file, so these are the
    // defaults to fall back to.
    const QFont defaultFont = Form1->Label1->font();
    const QColor defaultColor = Form1->Label1->palette().color(QPalette::WindowText);
    const QString folder = QFileInfo(path).absolutePath();
    QVERIFY(QDir().mkpath(folder));
    const QString other = config->filePath(QStringLiteral("notes.txt"));
    const QByteArray notes("my own notes, not settings\n");
    QJsonObject settings = goodSettings();
    // The kind of entry expected under the name kept aside. Left at S_IFREG, it also means that
    // the settings are still to be written to the path below.
    mode_t type = S_IFREG;
    if (kind == u"fifo") {
        // Opening a fifo to read normally blocks until a writer comes, and none does here;
        // /dev/zero in the next case never ends. A start that simply read the path would hang on
        // either.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        type = S_IFIFO;
    } else if (kind == u"device") {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        type = S_IFLNK;
    } else if (kind == u"directory") {
        QVERIFY(QDir().mkpath(path));
        type = S_IFDIR;
    } else if (kind == u"other") {
        // The link leads to a text that is not JSON. The link itself has to be moved aside, and
        // the notes behind it must stay as they were.
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(notes);
        file.close();
        QVERIFY(QFile::link(other, path));
        type = S_IFLNK;
    } else if (kind == u"huge") {
        // The settings are good and the JSON is valid; the padding of 2 * 1024 * 1024 characters
        // is all that makes the file unfit.
        settings.insert("padding", QString(2 * 1024 * 1024, u'x'));
    } else if (kind == u"fontSize") {
        settings.insert("clockFont", "DSEG7 Classic,100000,-1,5,700,0,0,0,0,0");
    } else if (kind == u"colour") {
        settings.insert("clockColor", "#00000000");
    } else if (kind == u"family") {
        // The size in this text is still 30, yet the test expects the default size: a bad family
        // drops the whole font and not just its name.
        settings.insert("clockFont", QString(100 * 1024, u'F') + ",30,-1,5,700,0,0,0,0,0");
    } else if (kind == u"time") {
        // The getters give copies, so the changed slot has to be put back into the array and the
        // array back into the object.
        QJsonArray slotList = settings.value("slots").toArray();
        QJsonObject first = slotList.at(0).toObject();
        first.insert("time", QString(100 * 1024, u'7'));
        slotList.replace(0, first);
        settings.insert("slots", slotList);
    }
    // The other kinds have made their entry already. Writing here would block on the fifo, or go
    // through a link into its target.
    if (type == S_IFREG)
        writeSettings(settings, path);

    QElapsedTimer started;
    started.start();
    start();
    QVERIFY2(started.elapsed() < 1000, qPrintable(QString::number(started.elapsed())));

    if (keptAside) {
        SOON_COMPARE(program->script.messages.size(), 1);
        // Without QDir::System the listing would leave out a fifo.
        const QStringList aside = QDir(folder).entryList({"quillbell.json.corrupt-*"}, QDir::AllEntries | QDir::System);
        QCOMPARE(aside.size(), 1);
        struct stat status;
        // lstat() looks at the entry itself; stat() would follow a link and report the device or
        // file behind it.
        QCOMPARE(::lstat(QFile::encodeName(QDir(folder).filePath(aside.first())).constData(), &status), 0);
        QCOMPARE(status.st_mode & S_IFMT, type);
        QVERIFY(!Form1->rememberSettingsAction->isChecked());
        QCOMPARE(Form2->Edit3->text(), QStringLiteral("12:00:00"));
        if (kind == u"other") {
            QFile file(other);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), notes);
        }
        return;
    }
    startHasSpoken();
    QVERIFY(program->script.messages.isEmpty());
    QVERIFY(Form1->rememberSettingsAction->isChecked());
    QCOMPARE(Form2->Edit3->text(), QStringLiteral("06:45:00"));
    // The huge time costs slot 1 its own time and nothing else: slot 2 still has 06:45:00 in the
    // check above.
    QCOMPARE(Form2->Edit1->text(), kind == u"time" ? QStringLiteral("12:00:00") : QStringLiteral("05:55:00"));
    const bool fontKept = kind != u"fontSize" && kind != u"family";
    QCOMPARE(Form1->Label1->font().pointSize(), fontKept ? 30 : defaultFont.pointSize());
    QCOMPARE(Form1->Label1->palette().color(QPalette::WindowText),
             kind == u"colour" ? defaultColor : QColor(Qt::blue));
}

void tst_RememberedSettings::hostileNumbersSpoilOnlyTheirField_data()
{
    // Slot 1's numbers as hand-edited in the file, written as they stand;
    // then the skip, the snooze (none: invalid) and its count that come back.
    QTest::addColumn<QByteArray>("numbers");
    QTest::addColumn<QDateTime>("skip");
    QTest::addColumn<QDateTime>("snoozedUntil");
    QTest::addColumn<int>("snoozes");
    const QDateTime skip(QDate(2026, 12, 16), QTime(7, 30));
    const QDateTime snooze(QDate(2026, 12, 15), QTime(7, 15));
    // Moments stand in the file as whole seconds since 1970.
    const QByteArray skipped = "\"skip\": " + QByteArray::number(skip.toSecsSinceEpoch());
    const QByteArray snoozed = "\"snoozedUntil\": " + QByteArray::number(snooze.toSecsSinceEpoch());
    const QByteArray twice = "\"snoozes\": 2";
    // The return type has to be written out: a deduced one would drop the reference and ask for a
    // copy of the QTestData, while the rows below go on adding their columns to the original.
    const auto row = [](const char *name, const QList<QByteArray> &fields) -> QTestData & {
        return QTest::newRow(name) << fields.join(", ");
    };

    row("as the program writes them", {skipped, snoozed, twice}) << skip << snooze << 2;
    row("skip 1e300", {"\"skip\": 1e300", snoozed, twice}) << QDateTime() << snooze << 2;
    row("skip -1e15", {"\"skip\": -1e15", snoozed, twice}) << QDateTime() << snooze << 2;
    row("skip in 1999", {"\"skip\": 946684799", snoozed, twice}) << QDateTime() << snooze << 2;
    row("skip as a text", {"\"skip\": \"1797000000\"", snoozed, twice}) << QDateTime() << snooze << 2;
    // The count is compared only along with a valid snooze, so the 0 in this and similar rows just
    // fills the column.
    row("snooze 1e300", {skipped, "\"snoozedUntil\": 1e300", twice}) << skip << QDateTime() << 0;
    row("snooze -1e15", {skipped, "\"snoozedUntil\": -1e15", twice}) << skip << QDateTime() << 0;
    row("snooze 1e12 s on", {skipped, "\"snoozedUntil\": 1e12", twice}) << skip << QDateTime() << 0;
    // 253402300799 is the last second of 9999 in UTC and is still accepted in the next row; this
    // one, a second later, is refused.
    row("snooze in 10000", {skipped, "\"snoozedUntil\": 253402300800", twice}) << skip << QDateTime() << 0;
    row("snooze in the last second of 9999", {skipped, "\"snoozedUntil\": 253402300799", twice})
            << skip << QDateTime::fromSecsSinceEpoch(253402300799) << 2;
    // A count that is too large but fits an int is cut to the maximum. Those below that fit no
    // int, or are less than 1, come back as 1.
    row("snoozes 2^31-1: capped", {skipped, snoozed, "\"snoozes\": 2147483647"})
            << skip << snooze << SlotRing::maximumSnoozes;
    row("snoozes 1e300", {skipped, snoozed, "\"snoozes\": 1e300"}) << skip << snooze << 1;
    row("snoozes -5", {skipped, snoozed, "\"snoozes\": -5"}) << skip << snooze << 1;
    // From here on the numbers lie outside what a double can hold, with the exponent in several
    // spellings. QJsonDocument could not write them, which is why the rows are made of raw text.
    row("1e999 spoils the skip alone", {"\"skip\": 1e999", snoozed, twice}) << QDateTime() << snooze << 2;
    row("-1e999 spoils the snooze alone", {skipped, "\"snoozedUntil\": -1e999", twice})
            << skip << QDateTime() << 0;
    row("1e-999 spoils the count alone", {skipped, snoozed, "\"snoozes\": 1e-999"}) << skip << snooze << 1;
    row("1E+999 spoils the count alone", {skipped, snoozed, "\"snoozes\": 1E+999"}) << skip << snooze << 1;
}

// Every number is checked before it is converted; one no double holds
// spoils its own field, never the file.
void tst_RememberedSettings::hostileNumbersSpoilOnlyTheirField()
{
    QFETCH(QByteArray, numbers);
    QFETCH(QDateTime, skip);
    QFETCH(QDateTime, snoozedUntil);
    QFETCH(int, snoozes);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A text with quotes, a backslash and a number in it stays a text.
    file.write(R"({"slots": [{"active": true, "time": "07:30:00", "textOnly": true, "file": "a \"1e999\" b\\", )"
               + numbers
               + R"(}, {"active": false, "time": "06:45:00", "textOnly": false, "file": "None."}],
                     "options": {"repeatSoundAction": true}})");
    file.close();

    start();
    startHasSpoken();
    QVERIFY(program->script.messages.isEmpty());
    QVERIFY(Form1->rememberSettingsAction->isChecked());
    QVERIFY(Form2->CheckBox1->isChecked());
    QCOMPARE(Form2->Edit1->text(), QStringLiteral("07:30:00"));
    QCOMPARE(Form2->Edit2->text(), QStringLiteral("a \"1e999\" b\\"));
    QCOMPARE(Form2->Edit3->text(), QStringLiteral("06:45:00"));
    // The options stand after the slots in the file, so this shows that the part behind the spoilt
    // number was read too.
    QVERIFY(repeatAction->isChecked());
    QCOMPARE(Form1->skippedRing(1), skip);
    QCOMPARE(Form1->ringer()->snoozedUntil(1), snoozedUntil);
    if (snoozedUntil.isValid())
        QCOMPARE(Form1->ringer()->snoozeCount(1), snoozes);

    // Written back in range; the count stays capped through another snooze.
    Form2->Edit4->setText(QStringLiteral("None.wav"));
    // The edit of slot 2 above saves both slots, which shows slot 1's numbers as the program now
    // holds them. A refused snooze must not be written back.
    const QJsonObject slot = saved().value("slots").toArray().at(0).toObject();
    QCOMPARE(slot.contains("snoozedUntil"), snoozedUntil.isValid());
    // Without a snooze there is nothing left to ring, and the one in 9999 is not played through.
    if (!snoozedUntil.isValid() || snoozedUntil.date().year() == 9999)
        return;
    QCOMPARE(slot.value("snoozes").toInt(), snoozes);
    // Two milliseconds past the snoozed moment a tick rings. Snoozing again adds one to the
    // restored count, so 1 becomes 2, while a count at the maximum stays there.
    program->clock.set(snoozedUntil.addMSecs(2));
    Form1->Timer1Timer();
    QVERIFY(Form3->isVisible());
    Form1->ringer()->snooze(10);
    QCOMPARE(saved().value("slots").toArray().at(0).toObject().value("snoozes").toInt(),
             std::min(snoozes + 1, SlotRing::maximumSnoozes));
}

void tst_RememberedSettings::symlinkIsReplacedNotFollowed()
{
    const QString other = config->filePath(QStringLiteral("dotfiles/quillbell.json"));
    writeSettings(goodSettings(), other);
    QFile original(other);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray content = original.readAll();
    original.close();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QVERIFY(QFile::link(other, path));

    start();
    // Reading follows the link, as 06:45:00 comes from the file behind it. Saving does not: the
    // edit below puts a regular file in the link's place and leaves the target byte for byte the
    // same.
    QCOMPARE(Form2->Edit3->text(), QStringLiteral("06:45:00"));
    Form2->Edit1->setText(QStringLiteral("08:15:00"));

    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(saved(), remembered->current());
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), content);
}

// As after kill -9: the snooze chosen and the one pending come back, and
// it rings at its moment.
void tst_RememberedSettings::pendingSnoozeSurvivesARestart()
{
    Form1->rememberSettingsAction->setChecked(true);
    Form1->snooze10Action->trigger();
    Form2->CheckBox1->setChecked(true);
    Form2->CheckBox2->setChecked(true);
    Form2->Edit1->setText(QStringLiteral("07:05:10"));
    program->clock.set(QTime(7, 5, 10, 2));
    Form1->Timer1Timer();
    QVERIFY(Form3->isVisible());
    Form1->ringer()->snooze(Form1->snoozeMinutes());
    QVERIFY(Form3->isHidden());
    // The alarm second 07:05:10 plus the ten minutes chosen above; the 2 ms of the tick do not
    // count.
    const QDateTime snoozedTo(QDate(2026, 12, 15), QTime(7, 15, 10));
    // The file must be complete before the restart, as a killed program has no chance to save on
    // its way out.
    QCOMPARE(saved(), remembered->current());

    start(QDateTime(QDate(2026, 12, 15), QTime(7, 6, 0, 300)));
    QCOMPARE(Form1->snoozeMinutes(), 10);
    QCOMPARE(Form1->ringer()->snoozedUntil(1), snoozedTo);
    program->clock.set(snoozedTo.addMSecs(2));
    Form1->Timer1Timer();
    QVERIFY(Form3->isVisible());
    QCOMPARE(Form3->noticeLabel->text(), QStringLiteral("Отложен 1 раз"));
    // Once it has rung, the snooze is over, and its moment has to leave the file or a later start
    // would bring it back.
    QVERIFY(!saved().value("slots").toArray().at(0).toObject().contains("snoozedUntil"));
}

// On a full disk the last good file stays, one message says so, and the
// next change tries again.
void tst_RememberedSettings::fullDiskKeepsThePreviousFile()
{
    if (::geteuid() != 0)
        QSKIP("mounts a small file system of its own, which needs root");
    program.reset();
    // The process takes a mount namespace of its own and makes its mounts private, so the tmpfs
    // does not show in the rest of the system. With shared propagation left on, the mount could be
    // passed back.
    QCOMPARE(::unshare(CLONE_NEWNS), 0);
    QCOMPARE(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    QCOMPARE(::mount("tmpfs", QFile::encodeName(config->path()).constData(), "tmpfs", 0, "size=64k"), 0);
    // Runs on each way out from here, a failed check included, so the folder is uncovered again
    // before cleanup() removes it.
    const auto unmount = qScopeGuard([this] { ::umount(QFile::encodeName(config->path()).constData()); });
    start();
    Form1->rememberSettingsAction->setChecked(true);
    Form2->Edit1->setText(QStringLiteral("06:00:00"));
    const QJsonObject good = saved();
    QCOMPARE(good, remembered->current());

    const QString filler = config->filePath(QStringLiteral("filler"));
    {
        QFile file(filler);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        // Unbuffered, so that each write goes to the file system and a short or failed one shows
        // that the 64 KB are used up.
        const QByteArray block(4096, 'x');
        while (file.write(block) == block.size()) {
        }
    }
    Form2->Edit1->setText(QStringLiteral("06:30:00"));
    Form2->Edit3->setText(QStringLiteral("07:30:00"));
    // Both edits above fail to save, yet one message is expected for the two.
    SOON_COMPARE(program->script.messages.size(), 1);
    QVERIFY(program->script.messages.first().text.contains(path));
    QCOMPARE(saved(), good);
    // A single file in the folder means the failed attempts left no half-written one beside the
    // good one.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files).size(), 1);

    // Nothing starts at login from an entry that could not be written.
    Form1->startAtLoginAction->setChecked(true);
    SOON_COMPARE(program->script.messages.size(), 2);
    QVERIFY(!Form1->startAtLoginAction->isChecked());
    QVERIFY(!QFile::exists(config->filePath(QStringLiteral("autostart/quillbell.desktop"))));

    QVERIFY(QFile::remove(filler));
    Form2->Edit1->setText(QStringLiteral("06:45:00"));
    // With space again, one ordinary change saves everything, the two that failed included, and
    // adds no message.
    QCOMPARE(saved(), remembered->current());
    QCOMPARE(program->script.messages.size(), 2);
    // Ended while the small file system is still mounted; the guard unmounts it right after.
    program.reset();
}

void tst_RememberedSettings::turningOffDeletesTheFile()
{
    Form1->rememberSettingsAction->setChecked(true);
    QVERIFY(QFile::exists(path));
    Form1->rememberSettingsAction->setChecked(false);
    QVERIFY(!QFile::exists(path));
    // A change made now must not bring the file back, or the next start would find remembering
    // switched on again.
    Form2->Edit1->setText(QStringLiteral("08:00:00"));
    QVERIFY(!QFile::exists(path));
}

void tst_RememberedSettings::startAtLoginWritesAndRemovesTheEntry()
{
    const QString entry = config->filePath(QStringLiteral("autostart/quillbell.desktop"));
    QVERIFY(!Form1->startAtLoginAction->isChecked());
    Form1->startAtLoginAction->setChecked(true);
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    // The path is in quotes, so a space in it does not split the command.
    QVERIFY(text.contains(QStringLiteral("Exec=\"%1\"\n").arg(QCoreApplication::applicationFilePath())));
    file.close();

    start();
    // Remembering is off in this test and there is no settings file, so the entry itself is what
    // tells the new program that the item is on.
    QVERIFY(Form1->startAtLoginAction->isChecked());
    Form1->startAtLoginAction->setChecked(false);
    QVERIFY(!QFile::exists(entry));
}

// Makes the application object and runs the class. The .moc include after it is needed because a
// class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(tst_RememberedSettings)
#include "tst_rememberedsettings.moc"
