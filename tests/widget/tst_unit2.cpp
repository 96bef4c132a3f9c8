/*
 * Drives the alarm options window Form2 and its neighbours inside a complete program object that
 * is built anew for each test row. The tests play the person: they fill fields, call button
 * handlers or send clicks, and assign program->script.answer to act in a dialog and return its
 * result, then read back fields, players and program->script.messages. Time comes from
 * program->clock, and a tick happens when a test calls Form1->Timer1Timer(). The wave file made
 * once at the start is shared, while windows, clock and script start afresh. Qt Test runs the
 * slots in their declared order, which the GStreamer test depends on.
 */
#include "TestProgram.h"
#include "ForecastAnnouncer.h"
#include "TMediaPlayer.h"
#include "TestMedia.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "SlotDays.h"
#include "SlotScheduleDialog.h"
#include "Soon.h"

#include <QFileDialog>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QHelpEvent>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTreeView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gst/gst.h>

#include <memory>

// Qt Test calls the private slots in order. A slot whose name ends in _data fills the table for
// its namesake, which then runs once per row. initTestCase() runs once, while init() and cleanup()
// surround every row, so a row may leave fields, clock or answers in whatever state it likes.
class tst_Unit2 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // First: it needs a process where nothing has loaded GStreamer yet.
    void gstreamerWaitsForATickedSlot();
    void layoutAndInitialValues();
    void browseDialogOffersEveryKind();
    void browseStartsInTheSlotsFolder_data();
    void browseStartsInTheSlotsFolder();
    void browseColumnsShowWholeTexts();
    void enableRuleFollowsEachBox_data();
    void enableRuleFollowsEachBox();
    void browse_data();
    void browse();
    void noneMarkerAsksForAFile_data();
    void noneMarkerAsksForAFile();
    void playThenStop_data();
    void playThenStop();
    void stopTwiceShowsNoDeviceOpen();
    void playFailureIsShown_data();
    void playFailureIsShown();
    void windowsSwapAndSettingsStay_data();
    void windowsSwapAndSettingsStay();
    void tickShowsCurrentTime();
    void clockKeepsItsWidthWhileTicking();
    void saysWhenEachSlotRings();
    void fixTypesWhatTheClockShows_data();
    void fixTypesWhatTheClockShows();
    void daysDialog_data();
    void daysDialog();
    void slotRingsOnItsDaysOnly();
    void labelIsTypedInTheDialog();

private:
    // Deleted with its content when the test object goes, so the paths below it stay valid through
    // all tests. A test that adds a file here should remove it again, because later tests see the
    // same folder.
    QTemporaryDir media;
    // The name has Cyrillic letters, a space and a '#' on purpose: a path turned into a URI
    // without escaping would be cut at the '#', and the play tests would then fail.
    QString tone;
    // Form1, Form2 and Form3 are used only between init(), which fills this pointer, and
    // cleanup(), which empties it.
    std::unique_ptr<TestProgram> program;
};

void tst_Unit2::initTestCase()
{
    // A failure in this function makes Qt Test skip all the tests, which is right because browsing
    // and playing depend on the folder and the wave file.
    QVERIFY(media.isValid());
    tone = media.filePath(QStringLiteral("будильник #1.wav"));
    QVERIFY(TestMedia::writeWave(tone, 3.0));
}

void tst_Unit2::init()
{
    // The previous program is already gone, thanks to cleanup(). Without that reset, this
    // assignment would build the new program while the old one still existed.
    program = std::make_unique<TestProgram>();
    // Both players are handled before the test body starts, since a row may press Play on either
    // slot.
    TestMedia::silence(Form2->MediaPlayer1);
    TestMedia::silence(Form2->MediaPlayer2);
}

// gst_is_initialized() speaks for the whole process and stays true after the first load. Any
// earlier test that ticked a slot or played a file would make the first check here fail.
void tst_Unit2::gstreamerWaitsForATickedSlot()
{
    Form1->Timer1Timer();
    // Lets the event loop run for a moment, so a load that was only queued by the start or by the
    // tick would be noticed too.
    QTest::qWait(50);
    QVERIFY(!gst_is_initialized());

    Form2->CheckBox1->setChecked(true);
    // The load may finish after setChecked() has returned, so this check waits for it instead of
    // looking once.
    SOON_VERIFY(gst_is_initialized());
}

void tst_Unit2::cleanup()
{
    // Qt Test calls this after a failed row as well, so its windows do not survive into the next
    // one.
    program.reset();
}

void tst_Unit2::layoutAndInitialValues()
{
    QCOMPARE(Form2->windowTitle(), QStringLiteral("Опции будильника"));
    QCOMPARE(Form2->pos(), QPoint(87, 204));
    QVERIFY(Form2->isHidden());
    // The group numbers run against the slot numbers: GroupBox2 frames slot 1 and GroupBox1 frames
    // slot 2. The test for the days dialog picks its titles by the same crossing.
    QCOMPARE(Form2->findChild<QGroupBox *>("GroupBox2")->title(), QStringLiteral(" Будильник 1 "));
    QCOMPARE(Form2->findChild<QGroupBox *>("GroupBox1")->title(), QStringLiteral(" Будильник 2 "));
    // Edit1 and Edit3 are the time fields of slots 1 and 2; Edit2 and Edit4 below are their file
    // fields.
    for (const char *name : {"Edit1", "Edit3"})
        QCOMPARE(Form2->findChild<QLineEdit *>(name)->text(), QStringLiteral("12:00:00"));
    // "None." is an ordinary text in the field that stands for no file chosen. Play and Stop look
    // for exactly this spelling, so a change here also changes what those buttons do.
    for (const char *name : {"Edit2", "Edit4"})
        QCOMPARE(Form2->findChild<QLineEdit *>(name)->text(), QStringLiteral("None."));
    for (const char *name : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4"})
        QVERIFY(!Form2->findChild<QCheckBox *>(name)->isChecked());
    QCOMPARE(Form2->findChild<QPushButton *>("Button1")->text(), QStringLiteral("Да..."));
    QCOMPARE(Form2->findChild<QLineEdit *>("Edit2")->geometry(), QRect(280, 24, 249, 21));
    QCOMPARE(Form2->findChild<QLabel *>("Label6")->text(), QStringLiteral("00:00:00"));
    QVERIFY(!Form2->MediaPlayer1->isOpen());
    QVERIFY(!Form2->MediaPlayer2->isOpen());
}

void tst_Unit2::browseDialogOffersEveryKind()
{
    QStringList filters;
    QString firstSelected;
    // The script calls this in place of a person while the dialog is being run, and the returned
    // number becomes the dialog's result. The captured locals must still exist at the second click
    // below, which uses the same function.
    program->script.answer = [&](QDialog &dialog) {
        auto &files = static_cast<QFileDialog &>(dialog);
        filters = files.nameFilters();
        firstSelected = files.selectedNameFilter();
        // Leaves the last filter selected before cancelling, so the second opening can show
        // whether the choice was kept.
        files.selectNameFilter(filters.last());
        return int(QDialog::Rejected);
    };
    Form2->Button4Click();
    QCOMPARE(filters, QStringList({"Wawe Files (*.wav)", "Midi Files (*.mid)", "Avi Video (*.avi)",
                                   "Все звуки и видео (*.wav *.mid *.midi *.kar *.avi *.ogg *.oga *.opus "
                                   "*.mp3 *.flac *.mkv *.mp4 *.webm)",
                                   "Все файлы (*)"}));
    QCOMPARE(firstSelected, QStringLiteral("Wawe Files (*.wav)"));

    // One dialog serves both slots and remembers where the user left it.
    Form2->Button5Click();
    // The second run has overwritten firstSelected with the filter it found on opening. Had each
    // slot its own dialog, this would again be the wave filter.
    QCOMPARE(firstSelected, QStringLiteral("Все файлы (*)"));
    QCOMPARE(program->script.dialogsRun, 2);
}

// Some cells are words that the test turns into paths: "tone" becomes the shared wave file, and
// "media", "music" and "home" become folders. Any other file text goes into the field as it
// stands. The rows walk down the fallbacks: the file's folder, then the music folder, then home.
void tst_Unit2::browseStartsInTheSlotsFolder_data()
{
    QTest::addColumn<bool>("slotTwo");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("musicFolder");
    QTest::addColumn<QString>("expected");

    QTest::newRow("slot 1's file, its folder") << false << "tone" << true << "media";
    QTest::newRow("slot 2's file, its folder") << true << "tone" << true << "media";
    QTest::newRow("a file whose folder is gone, the music folder") << false << "/nowhere/x.wav" << true
                                                                    << "music";
    QTest::newRow("no file, the music folder") << false << "None." << true << "music";
    QTest::newRow("no file nor music folder, home") << true << "None." << false << "home";
}

void tst_Unit2::browseStartsInTheSlotsFolder()
{
    QFETCH(bool, slotTwo);
    QFETCH(QString, file);
    QFETCH(bool, musicFolder);
    QFETCH(QString, expected);

    // An empty home of its own keeps the result independent of the folders of whoever runs the
    // tests.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray oldHome = qgetenv("HOME");
    // qgetenv() gives a null array for a variable that is not set, and the guard below uses that
    // to tell unset from empty.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
    // A failed QVERIFY returns from the function at once, so the environment is restored by a
    // guard rather than by lines at the end.
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        oldConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    // The person's music folder by its XDG name, as a Russian desktop names it.
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral(".config")));
    // On Linux Qt looks up the music folder in this file, under XDG_CONFIG_HOME. That is why both
    // variables are redirected before the dialog opens.
    QFile userDirs(home.filePath(QStringLiteral(".config/user-dirs.dirs")));
    QVERIFY(userDirs.open(QIODevice::WriteOnly));
    userDirs.write("XDG_MUSIC_DIR=\"$HOME/Музыка\"\n");
    // Closing flushes the text to disk, so the program reads the complete line.
    userDirs.close();
    const QString music = home.filePath(QStringLiteral("Музыка"));
    if (musicFolder)
        QVERIFY(QDir().mkpath(music));

    const QString folders[] = {media.path(), music, home.path()};
    // Picks by position: "media" gives 0, "music" gives 1, and anything else falls through to 2,
    // the home folder.
    const QString wanted = folders[expected == u"media" ? 0 : expected == u"music" ? 1 : 2];
    QString opened;
    program->script.answer = [&](QDialog &dialog) {
        opened = static_cast<QFileDialog &>(dialog).directory().absolutePath();
        return int(QDialog::Rejected);
    };
    (slotTwo ? Form2->Edit4 : Form2->Edit2)->setText(file == u"tone" ? tone : file);
    (slotTwo ? Form2->Edit2 : Form2->Edit4)->setText(QStringLiteral("None."));
    // Only the slot under test names a file and the other holds the none marker. A dialog that
    // read the wrong field would open in the music folder instead of the media folder in the first
    // two rows.
    slotTwo ? Form2->Button5Click() : Form2->Button4Click();
    QCOMPARE(opened, QDir(wanted).absolutePath());
}

void tst_Unit2::browseColumnsShowWholeTexts()
{
    // The name is long so that the name column has to grow beyond what a short name such as
    // "a.wav" needs.
    const QString longName = media.filePath(QStringLiteral("Будильник — рассвет над морем, 2027.flac"));
    QFile longFile(longName);
    QVERIFY(longFile.open(QIODevice::WriteOnly));
    longFile.close();
    // The media folder is shared with later tests, so the extra file goes even when a check fails
    // halfway.
    const auto removeFile = qScopeGuard([&] { longFile.remove(); });
    // Shown first in a folder of short names, then in the long name's.
    QTemporaryDir shortNames;
    QFile shortFile(shortNames.filePath(QStringLiteral("a.wav")));
    QVERIFY(shortFile.open(QIODevice::WriteOnly));
    shortFile.close();
    // Kept after the answer returns, which works because both slots use one dialog that outlives
    // each run.
    QFileDialog *files = nullptr;
    program->script.answer = [&](QDialog &dialog) {
        files = static_cast<QFileDialog *>(&dialog);
        files->selectNameFilter(QStringLiteral("Все файлы (*)"));
        files->setViewMode(QFileDialog::Detail);
        // Shows the dialog again so that its view is laid out and can be measured after the run
        // has ended with Rejected. The guard below hides it at the end.
        files->show();
        return int(QDialog::Rejected);
    };
    // Slot 2 opens the folder of short names first and slot 1 then moves the same dialog to the
    // long name. Columns sized just once, at the first opening, would fail the second measurement.
    Form2->Edit4->setText(shortFile.fileName());
    Form2->Button5Click();
    QVERIFY(files);
    const auto hide = qScopeGuard([&] { files->hide(); });
    // "treeView" is the object name Qt's own file dialog gives its detail view. A native dialog
    // has no such child, and the next check would stop the test.
    QAbstractItemView *details = files->findChild<QTreeView *>(QStringLiteral("treeView"));
    QVERIFY(details);
    auto *header = static_cast<QTreeView *>(details)->header();
    // Each column as wide as its title and its texts, and all of them in view.
    const auto cut = [&] {
        // Collects complaints as text, so an empty result means that everything fits and a failed
        // comparison prints the columns at fault.
        QStringList found;
        int total = 0;
        for (int column = 0; column < header->count(); ++column) {
            if (header->isSectionHidden(column))
                continue;
            // A column needs the larger of its widest text and its title. With texts of 180 px and
            // a title of 60 px it needs 180, so a section of 150 in column 0 is reported as "0:
            // 150 of 180 px".
            const int needed = std::max(details->sizeHintForColumn(column), header->sectionSizeHint(column));
            if (header->sectionSize(column) < needed)
                found << QStringLiteral("%1: %2 of %3 px").arg(column).arg(header->sectionSize(column)).arg(needed);
            total += needed;
        }
        // Adds up the needed widths, not the present ones, so a view that is too narrow is
        // reported even if every single column is wide enough.
        if (total > details->viewport()->width())
            found << QStringLiteral("%1 px in a view of %2").arg(total).arg(details->viewport()->width());
        return found.join(u", ");
    };
    // The one row shows that the folder has been read; measuring an empty view would prove
    // nothing.
    SOON_VERIFY(details->model()->rowCount(details->rootIndex()) == 1);
    SOON_COMPARE(cut(), QString());
    Form2->Edit2->setText(longName);
    Form2->Button4Click();
    // The width of the bare name. The column's hint passes it only when the long name is in the
    // view, so the wait below keeps cut() from judging the short folder's widths.
    const int nameWidth = details->fontMetrics().horizontalAdvance(QFileInfo(longName).fileName());
    // The folder is read in the background.
    SOON_VERIFY(details->sizeHintForColumn(0) > nameWidth);
    SOON_COMPARE(cut(), QString());
}

// The hidden rows matter because the rule has to hold while the options window is closed as well.
void tst_Unit2::enableRuleFollowsEachBox_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("otherField");

    QTest::newRow("slot 1, window shown") << true << "CheckBox1" << "Edit1" << "Edit3";
    QTest::newRow("slot 2, window shown") << true << "CheckBox3" << "Edit3" << "Edit1";
    QTest::newRow("slot 1, window hidden") << false << "CheckBox1" << "Edit1" << "Edit3";
    QTest::newRow("slot 2, window hidden") << false << "CheckBox3" << "Edit3" << "Edit1";
}

void tst_Unit2::enableRuleFollowsEachBox()
{
    QFETCH(bool, shown);
    QFETCH(QString, box);
    QFETCH(QString, field);
    QFETCH(QString, otherField);
    auto *active = Form2->findChild<QCheckBox *>(box);
    auto *edit = Form2->findChild<QLineEdit *>(field);
    auto *other = Form2->findChild<QLineEdit *>(otherField);
    auto *timer = Form2->findChild<QTimer *>("Timer1");

    // N4Click() is the main window's way to open the options. Without it Form2 stays hidden, which
    // the last two rows need.
    if (shown)
        Form1->N4Click();
    // Nothing polls while the boxes stay as they are.
    QVERIFY(!timer->isActive());
    // With an interval of 1 ms a timer left running would wake the program constantly, hence the
    // checks that it is idle before and after.
    QCOMPARE(timer->interval(), 1);
    QVERIFY(!edit->isEnabled());

    active->setChecked(true);
    QVERIFY(edit->isEnabled());
    QVERIFY(!other->isEnabled());
    // The text is typed while the slot is on, then the slot goes off: the field must turn grey
    // without losing its time.
    edit->setText(QStringLiteral("7:30:00"));
    active->setChecked(false);
    QVERIFY(!edit->isEnabled());
    QCOMPARE(edit->text(), QStringLiteral("7:30:00"));

    // Something else may switch the field; the rule puts it back.
    edit->setEnabled(true);
    // The correction comes from the event loop, not from within setEnabled(), so the test waits
    // for it and then for the timer to fall idle again.
    SOON_VERIFY(!edit->isEnabled());
    SOON_VERIFY(!timer->isActive());
}

// The last row is the subtle one: the shared dialog still holds slot 1's choice when slot 2
// cancels, and that file must not slip into slot 2's field.
void tst_Unit2::browse_data()
{
    QTest::addColumn<bool>("slotTwo");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("expectChosen");

    QTest::newRow("slot 1, OK") << false << int(QDialog::Accepted) << true;
    QTest::newRow("slot 2, OK") << true << int(QDialog::Accepted) << true;
    QTest::newRow("slot 1, Cancel keeps the field") << false << int(QDialog::Rejected) << false;
    QTest::newRow("slot 2, Cancel after slot 1 chose") << true << int(QDialog::Rejected) << false;
}

void tst_Unit2::browse()
{
    QFETCH(bool, slotTwo);
    QFETCH(int, answer);
    QFETCH(bool, expectChosen);

    // Slot 1 has already chosen a file in the shared dialog.
    program->script.answer = [&](QDialog &dialog) {
        auto &files = static_cast<QFileDialog &>(dialog);
        files.setDirectory(media.path());
        files.selectFile(tone);
        return int(QDialog::Accepted);
    };
    Form2->Button4Click();
    QCOMPARE(Form2->Edit2->text(), tone);
    // Replaces the chosen path so that the outcomes differ: after OK the field holds the wave file
    // again, after Cancel it holds this text. Left alone, it would read the same in both cases.
    Form2->Edit2->setText(QStringLiteral("typed by hand.wav"));

    // The dialog opens in the slot's own folder: the person picks the file again.
    program->script.answer = [&](QDialog &dialog) {
        static_cast<QFileDialog &>(dialog).selectFile(tone);
        return answer;
    };
    QLineEdit *field = slotTwo ? Form2->Edit4 : Form2->Edit2;
    // For slot 1 this is the text typed above, for slot 2 the initial "None.".
    const QString before = field->text();
    slotTwo ? Form2->Button5Click() : Form2->Button4Click();

    QCOMPARE(program->script.dialogsRun, 2);
    QCOMPARE(field->text(), expectChosen ? tone : before);
}

void tst_Unit2::noneMarkerAsksForAFile_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("slot 1 Play") << "Button2";
    QTest::newRow("slot 1 Stop") << "Button3";
    QTest::newRow("slot 2 Play") << "Button6";
    QTest::newRow("slot 2 Stop") << "Button7";
}

// With the marker in the field, Play and Stop end in the same plain message, and neither gets as
// far as giving a player a file name.
void tst_Unit2::noneMarkerAsksForAFile()
{
    QFETCH(QString, button);
    QTest::mouseClick(Form2->findChild<QPushButton *>(button), Qt::LeftButton);
    QCOMPARE(program->script.messages.size(), 1);
    QCOMPARE(program->script.messages.first().text, QStringLiteral("Файл надо выбрать однако..."));
    // A request to choose a file carries no icon, while real player failures in the tests below
    // are Critical. The icon keeps the two paths apart.
    QCOMPARE(program->script.messages.first().icon, QMessageBox::NoIcon);
    QCOMPARE(Form2->MediaPlayer1->FileName(), QString());
    QCOMPARE(Form2->MediaPlayer2->FileName(), QString());
    QVERIFY(!Form2->MediaPlayer1->isOpen());
    QVERIFY(!Form2->MediaPlayer2->isOpen());
}

void tst_Unit2::playThenStop_data()
{
    QTest::addColumn<bool>("slotTwo");
    QTest::newRow("slot 1") << false;
    QTest::newRow("slot 2") << true;
}

void tst_Unit2::playThenStop()
{
    QFETCH(bool, slotTwo);
    QLineEdit *field = slotTwo ? Form2->Edit4 : Form2->Edit2;
    TMediaPlayer *player = slotTwo ? Form2->MediaPlayer2 : Form2->MediaPlayer1;
    TMediaPlayer *other = slotTwo ? Form2->MediaPlayer1 : Form2->MediaPlayer2;
    field->setText(tone);

    slotTwo ? Form2->Button6Click() : Form2->Button2Click();
    QCOMPARE(player->FileName(), tone);
    QVERIFY(player->isOpen());
    // The device counts as open as soon as the handler returns, but playing begins later, so only
    // this check waits.
    SOON_VERIFY(player->isPlaying());
    QVERIFY(!other->isOpen());

    slotTwo ? Form2->Button7Click() : Form2->Button3Click();
    QVERIFY(!player->isOpen());
    QVERIFY(!player->isPlaying());
    // Gives a late error the time to arrive; without the wait an empty message list would say
    // little.
    QTest::qWait(50);
    QVERIFY(program->script.messages.isEmpty());
}

// The first Stop closes the device quietly and the second finds nothing open. Exactly one message
// proves that only the second complained.
void tst_Unit2::stopTwiceShowsNoDeviceOpen()
{
    Form2->Edit2->setText(tone);
    Form2->Button2Click();
    Form2->Button3Click();
    Form2->Button3Click();
    SOON_COMPARE(program->script.messages.size(), 1);
    QCOMPARE(program->script.messages.first().text, QStringLiteral("No MCI device open."));
    QCOMPARE(program->script.messages.first().icon, QMessageBox::Critical);
}

// The marker is compared letter by letter: "none." and "None. " are taken as file names and fail
// as missing files. The program's own executable exists and can be read but holds no media, so its
// failure comes late.
void tst_Unit2::playFailureIsShown_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("missing file") << "/nonexistent/alarm.wav";
    QTest::newRow("empty text") << "";
    QTest::newRow("none marker in lower case") << "none.";
    QTest::newRow("none marker with a space") << "None. ";
    // Found out only once the file is read, after Play returned.
    QTest::newRow("a file that is no media") << QCoreApplication::applicationFilePath();
}

void tst_Unit2::playFailureIsShown()
{
    QFETCH(QString, fileName);
    Form2->Edit2->setText(fileName);
    Form2->Button2Click();
    // Waits, because an error may come after Button2Click() has returned, and expects one message
    // even if several stages of playing fail.
    SOON_COMPARE(program->script.messages.size(), 1);
    QCOMPARE(program->script.messages.first().icon, QMessageBox::Critical);
    QVERIFY(!program->script.messages.first().text.isEmpty());
    QVERIFY(!Form2->MediaPlayer1->isOpen());
    // The failed name stays in the field, where the person can correct it.
    QCOMPARE(Form2->Edit2->text(), fileName);
}

void tst_Unit2::windowsSwapAndSettingsStay_data()
{
    QTest::addColumn<bool>("byCloseBox");
    QTest::newRow("Да...") << false;
    QTest::newRow("close box") << true;
}

void tst_Unit2::windowsSwapAndSettingsStay()
{
    QFETCH(bool, byCloseBox);
    // The main window is shown first so that its disappearance on N4Click() can be seen.
    Form1->show();
    Form1->N4Click();
    QVERIFY(Form2->isVisible());
    QVERIFY(Form1->isHidden());

    Form2->CheckBox1->setChecked(true);
    Form2->Edit1->setText(QStringLiteral("07:30:00"));
    Form2->Edit2->setText(tone);
    // Both ways out must do the same: hide the options, bring the main window back and keep what
    // was entered. close() returns true only if the window accepted the closing.
    if (byCloseBox)
        QVERIFY(Form2->close());
    else
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);

    QVERIFY(Form1->isVisible());
    QVERIFY(Form2->isHidden());
    QVERIFY(Form2->CheckBox1->isChecked());
    QCOMPARE(Form2->Edit1->text(), QStringLiteral("07:30:00"));
    QCOMPARE(Form2->Edit2->text(), tone);
    QVERIFY(Form2->Edit1->isEnabled());
}

void tst_Unit2::tickShowsCurrentTime()
{
    Form1->N4Click();
    // The clock stands 2 ms past the second; the label shows whole seconds with leading zeros, so
    // 23:4:5 becomes "23:04:05".
    program->clock.set(QTime(23, 4, 5, 2));
    Form1->Timer1Timer();
    QCOMPARE(Form2->Label6->text(), QStringLiteral("23:04:05"));
}

void tst_Unit2::clockKeepsItsWidthWhileTicking()
{
    // The window's face draws its digits in widths of their own; its label
    // neither clips a wide time nor changes its width from second to second.
    QLabel *label = Form2->Label6;
    // Guards the test itself: in a font whose digits are equally wide, the label would keep its
    // width by nature and the loop would prove nothing.
    QVERIFY(label->fontMetrics().horizontalAdvance(u'1') != label->fontMetrics().horizontalAdvance(u'0'));
    Form1->N4Click();
    const int width = label->width();
    // The times mix narrow and wide digits, from all ones to mostly zeros, so a label that
    // followed its text would change width between them.
    for (const QTime &time : {QTime(11, 11, 11), QTime(20, 48, 0), QTime(0, 0, 0), QTime(23, 59, 59)}) {
        program->clock.set(time);
        Form1->Timer1Timer();
        QCOMPARE(label->text(), time.toString(QStringLiteral("hh:mm:ss")));
        QCOMPARE(label->width(), width);
        // A fixed width alone could still clip, so the text's own need is compared too, and a
        // failure names the time that did not fit.
        QVERIFY2(label->sizeHint().width() <= width, qPrintable(label->text()));
    }
}

// The time field's tooltip says when the slot rings, the clocks' tooltip
// the nearer slot; a time the clock never shows is a warning beside the
// slot instead.
void tst_Unit2::saysWhenEachSlotRings()
{
    ForecastAnnouncer *forecasts = program->program.forecasts(); // the clock reads 07:05:09
    Form2->show();
    QCOMPARE(forecasts->slotText(1), QString());
    QCOMPARE(forecasts->nearestText(), QString());

    Form2->CheckBox1->setChecked(true);
    Form2->Edit1->setText(QStringLiteral("7:30"));
    // isVisible() is also false for a child of a hidden window, so this works only because Form2
    // was shown above.
    QVERIFY(Form2->slot1Warning->isVisible());
    QCOMPARE(Form2->slot1Warning->text(), QStringLiteral("Время «7:30» не совпадает с часами: наберите «07:30:00»"));
    QCOMPARE(forecasts->nearestText(), QString());

    Form2->Edit1->setText(QStringLiteral("07:30:00"));
    QVERIFY(Form2->slot1Warning->isHidden());
    // From 07:05:09 to 07:30:00 are 24 min 51 s, and the text drops the seconds: 24 minutes.
    const QString slot1 = QStringLiteral("Будильник 1 сработает 15.12.2026 в 07:30:00, через 24 мин");
    QCOMPARE(forecasts->slotText(1), slot1);
    // The help event is sent by hand, so the test need not move the pointer and wait for Qt's
    // tooltip delay.
    QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), Form2->Edit1->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(Form2->Edit1, &hover);
    SOON_COMPARE(QToolTip::text(), slot1);

    Form2->CheckBox3->setChecked(true);
    Form2->Edit3->setText(QStringLiteral("07:10:00"));
    QCOMPARE(forecasts->nearestText(), QStringLiteral("Будильник 2 сработает 15.12.2026 в 07:10:00, через 4 мин"));
    // No tick follows: the text is worked out from the clock when asked. At 07:20 slot 2's 07:10
    // has passed for today, so slot 1 becomes the nearer one.
    program->clock.set(QTime(7, 20));
    // chopped(6) takes the six characters of "24 мин" off the end, and the 10 minutes left until
    // 07:30 replace them.
    QCOMPARE(forecasts->nearestText(), slot1.chopped(6) + QStringLiteral("10 мин"));

    // A slot that is off has no forecast, and a time that does not match the clock draws no
    // warning there.
    Form2->CheckBox1->setChecked(false);
    QCOMPARE(forecasts->slotText(1), QString());
    Form2->Edit1->setText(QStringLiteral("7:30"));
    QVERIFY(Form2->slot1Warning->isHidden());
}

// An empty "fixed" cell means that the typed text cannot be read as a time, so no correction is
// offered and the button must stay hidden.
void tst_Unit2::fixTypesWhatTheClockShows_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("fixed");
    QTest::newRow("seconds left out") << 1 << "17:46" << "Время «17:46» не совпадает с часами: наберите «17:46:00»"
                                      << "17:46:00";
    QTest::newRow("pm where the clock shows 24 hours, slot 2")
            << 2 << "7:30 pm" << "Время «7:30 pm» не совпадает с часами: наберите «19:30:00»" << "19:30:00";
    QTest::newRow("a dot") << 1 << "7.30" << "Время «7.30» не совпадает с часами: наберите «07:30:00»" << "07:30:00";
    QTest::newRow("no time: nothing to offer")
            << 2 << "в семь утра" << "Время «в семь утра» не совпадает с часами: будильник не сработает" << "";
}

// The red line offers what the clock shows; one click types it and the
// slot rings.
void tst_Unit2::fixTypesWhatTheClockShows()
{
    QFETCH(int, slot);
    QFETCH(QString, typed);
    QFETCH(QString, fixed);
    // Gives the controls of one slot together, so the same checks serve both slots without naming
    // each widget.
    const TForm2::AlarmSlot controls = Form2->alarmSlot(slot);
    Form2->show();
    // The positions compared below and the mouse click need a window that is really laid out on
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(Form2));
    controls.active->setChecked(true);
    controls.time->setText(typed);
    QVERIFY(controls.warning->isVisible());
    QTEST(controls.warning->text(), "warning");
    QCOMPARE(controls.fix->isVisible(), !fixed.isEmpty());
    if (fixed.isEmpty()) {
        // With no button beside it the warning has its full width; the test ends here as there is
        // nothing to click.
        QCOMPARE(controls.warning->width(), 420);
        return;
    }
    QCOMPARE(controls.fix->text(), QStringLiteral("Исправить"));
    // The whole warning shows, and the button beside it inside the group.
    QVERIFY(controls.warning->fontMetrics().horizontalAdvance(controls.warning->text()) <= controls.warning->width());
    // right() is the last pixel inside a widget, x + width - 1. A label ending at pixel 99
    // therefore just clears a button starting at 100.
    QVERIFY(controls.warning->geometry().right() < controls.fix->x());
    QVERIFY(controls.fix->geometry().right() < controls.fix->parentWidget()->width());
    QCOMPARE(controls.fix->y() + controls.fix->height() <= controls.fix->parentWidget()->height(), true);

    // Tab leads straight from the wrong time to the button that repairs it.
    QCOMPARE(controls.time->nextInFocusChain(), controls.fix);
    QTest::mouseClick(controls.fix, Qt::LeftButton);
    QCOMPARE(controls.time->text(), fixed);
    QVERIFY(controls.warning->isHidden());
    QVERIFY(controls.fix->isHidden());
    // Only the beginning is compared, since the date and the remaining time differ from row to
    // row.
    QVERIFY(program->program.forecasts()->slotText(slot).startsWith(
            QStringLiteral("Будильник %1 сработает").arg(slot)));
}

// "presses" lists object names clicked in that order, starting from all seven days ticked. "days"
// is the set of bits the slot must hold afterwards, and "title" the text of its group box.
void tst_Unit2::daysDialog_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("title");
    QTest::newRow("untouched: every day, the title as ever") << 1 << QStringList() << true
                                                             << int(SlotDays::everyDay) << " Будильник 1 ";
    QTest::newRow("weekdays") << 1 << QStringList{"slot1Weekdays"} << true << int(SlotDays::weekdays)
                              << " Будильник 1 — по будням ";
    QTest::newRow("weekend, slot 2") << 2 << QStringList{"slot2Weekend"} << true << int(SlotDays::weekend)
                                     << " Будильник 2 — по выходным ";
    // The preset leaves Monday to Friday, then clicks on days 2 and 4 untick Tuesday and Thursday,
    // so days 1, 3 and 5 remain.
    QTest::newRow("Monday, Wednesday, Friday")
            << 1 << QStringList{"slot1Weekdays", "slot1Day2", "slot1Day4"} << true
            << int(SlotDays::bitOf(1) | SlotDays::bitOf(3) | SlotDays::bitOf(5)) << " Будильник 1 — Пн Ср Пт ";
    QTest::newRow("weekend, then every day again") << 2 << QStringList{"slot2Weekend", "slot2EveryDay"} << true
                                                   << int(SlotDays::everyDay) << " Будильник 2 ";
    // No day at all is a choice that OK accepts: the slot gets 0 and its title says so.
    QTest::newRow("every day unticked") << 1 << QStringList{"slot1Day1", "slot1Day2", "slot1Day3", "slot1Day4",
                                                           "slot1Day5", "slot1Day6", "slot1Day7"}
                                        << true << 0 << " Будильник 1 — ни в один день ";
    QTest::newRow("cancelled: unchanged") << 1 << QStringList{"slot1Weekend"} << false << int(SlotDays::everyDay)
                                          << " Будильник 1 ";
    QTest::newRow("weekdays, once") << 2 << QStringList{"slot2Weekdays", "slot2Once"} << true
                                    << int(SlotDays::weekdays) << " Будильник 2 — по будням, один раз ";
    QTest::newRow("every day, once") << 1 << QStringList{"slot1Once"} << true << int(SlotDays::everyDay)
                                     << " Будильник 1 — один раз ";
}

// Установка → "Дни и подписи...": the presets tick their days, OK hands
// them to the slot, which names them beside itself.
void tst_Unit2::daysDialog()
{
    QFETCH(int, slot);
    QFETCH(QStringList, presses);
    QFETCH(bool, accept);
    int opened = 0;
    program->script.answer = [&](QDialog &dialog) {
        ++opened;
        // QVERIFY and QCOMPARE leave a function with a bare return, which a lambda returning int
        // does not allow. The inner lambda takes that return, and the dialog is still hidden and
        // answered after a failed check.
        [&] {
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Дни и подписи"));
            // The program is new, so each day must be ticked before the first click, whichever
            // slot the row uses.
            for (int day = 1; day <= 7; ++day) {
                auto *box = dialog.findChild<QCheckBox *>(QStringLiteral("slot%1Day%2").arg(slot).arg(day));
                QVERIFY(box);
                QVERIFY(box->isChecked());
                QCOMPARE(box->text(), SlotDays::shortName(day));
            }
            for (const QString &name : presses) {
                auto *button = dialog.findChild<QAbstractButton *>(name);
                QVERIFY2(button, qPrintable(name));
                // On the box or the button's face, wherever the layout stretched it.
                QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
            }
        }();
        dialog.hide();
        return int(accept ? QDialog::Accepted : QDialog::Rejected);
    };
    // Set up before the dialog runs, or the signal sent on OK would be missed.
    QSignalSpy changes(Form2, &TForm2::slotDaysChanged);
    Form1->slotScheduleAction->trigger();
    QCOMPARE(opened, 1);
    QTEST(int(Form2->slotDays(slot)), "days");
    QTEST((slot == 1 ? Form2->GroupBox2 : Form2->GroupBox1)->title(), "title");
    // 3 - slot is the other slot: 2 for 1 and 1 for 2. It must keep its days whatever was clicked.
    QCOMPARE(Form2->slotDays(3 - slot), SlotDays::everyDay);
    QFETCH(int, days);
    // The signal reports a real change of days. Choosing the weekend and then every day again,
    // cancelling, or ticking only "once" leaves the days as they were and sends nothing.
    QCOMPARE(changes.size(), days == SlotDays::everyDay ? 0 : 1);
    QCOMPARE(Form2->slotOnce(slot), presses.contains(QStringLiteral("slot%1Once").arg(slot)) && accept);

    // Opened again, it shows what the slot has.
    program->script.answer = [&](QDialog &dialog) {
        // Null if some other dialog came up, which the check inside then reports. After a
        // cancelled row this also proves that the discarded clicks are not remembered.
        auto *schedule = qobject_cast<SlotScheduleDialog *>(&dialog);
        [&] {
            QVERIFY(schedule);
            QCOMPARE(int(schedule->days(slot)), days);
        }();
        return int(QDialog::Rejected);
    };
    Form1->slotScheduleAction->trigger();
}

// "Подпись" takes at most 64 characters; OK gives it to its slot, Отмена
// keeps what the slot had.
void tst_Unit2::labelIsTypedInTheDialog()
{
    // The order of the passes matters: the first stores a label with OK, and the second types
    // "No", cancels and must find the first label still there.
    for (const bool accept : {true, false}) {
        program->script.answer = [&](QDialog &dialog) {
            dialog.show();
            [&] {
                QVERIFY(QTest::qWaitForWindowExposed(&dialog));
                auto *label = dialog.findChild<QLineEdit *>(QStringLiteral("slot2Label"));
                QVERIFY(label);
                label->clear();
                QTest::keyClicks(label, accept ? QStringLiteral("Work ") + QString(70, u'x') : QStringLiteral("No"));
            }();
            dialog.hide();
            return int(accept ? QDialog::Accepted : QDialog::Rejected);
        };
        Form1->slotScheduleAction->trigger();
        // 5 characters of "Work " and 70 of x make 75; cut to 64 they leave "Work " and 59 x. Both
        // passes expect this text.
        const QString typed = (QStringLiteral("Work ") + QString(70, u'x')).left(TForm2::maximumLabelLength);
        QCOMPARE(Form2->slotLabel(2), typed);
        QCOMPARE(Form2->slotLabel(1), QString());
    }
}

// The days reach the judge, the forecast, --next and the skip menu.
void tst_Unit2::slotRingsOnItsDaysOnly()
{
    ForecastAnnouncer *forecasts = program->program.forecasts(); // Tuesday 15.12.2026, 07:05:09
    Form2->CheckBox1->setChecked(true);
    Form2->Edit1->setText(QStringLiteral("07:30:00"));
    // From Tuesday the 15th the next weekend day is Saturday the 19th, four days on: 4 × 24 = 96
    // hours, plus the 24 whole minutes from 07:05:09 to 07:30:00.
    Form2->setSlotDays(1, SlotDays::weekend);
    QCOMPARE(forecasts->slotText(1), QStringLiteral("Будильник 1 сработает 19.12.2026 в 07:30:00, через 96 ч 24 мин"));
    QVERIFY(forecasts->nextRings().startsWith("1 2026-12-19T07:30:00"));
    QVERIFY(forecasts->nextRings().endsWith(" on\n"));
    QCOMPARE(Form1->nextAlarmSecond(), QDateTime(QDate(2026, 12, 19), QTime(7, 30)));
    // The signal is sent by hand so the menu can bring its texts up to date without being opened.
    emit Form1->skipMenu->aboutToShow();
    QCOMPARE(Form1->skipSlot1Action->text(), QStringLiteral("Будильник &1 — 19.12.2026 07:30:00"));

    // Two ticks, one just before and one just after 07:30:00, carry the clock across the alarm
    // time. On a Tuesday the weekend slot must let it pass, so the alarm window Form3 stays
    // hidden.
    program->clock.set(QTime(7, 29, 59, 2));
    Form1->Timer1Timer();
    program->clock.set(QTime(7, 30, 0, 2));
    Form1->Timer1Timer();
    QVERIFY(Form3->isHidden());

    Form2->setSlotDays(1, 0);
    QCOMPARE(forecasts->nextRings(), QByteArray("1 - never\n"));
    // Form2 is not shown in this test, so isVisible() would be false for the label in any case;
    // isHidden() tells whether the label itself was hidden.
    QVERIFY(!Form2->slot1Warning->isHidden());
    QCOMPARE(Form2->slot1Warning->text(), QStringLiteral("Будильник 1 не сработает: не выбран ни один день"));
    QVERIFY(!Form1->nextAlarmSecond().isValid());

    Form2->setSlotDays(1, SlotDays::everyDay);
    QVERIFY(Form2->slot1Warning->isHidden());
    // The same crossing on the next day, now with every day allowed, must ring. This shows that
    // the earlier silence came from the days and not from the way the test ticks.
    program->clock.set(QDateTime(QDate(2026, 12, 16), QTime(7, 29, 59, 2)));
    Form1->Timer1Timer();
    program->clock.set(QDateTime(QDate(2026, 12, 16), QTime(7, 30, 0, 2)));
    Form1->Timer1Timer();
    QVERIFY(Form3->isVisible());
}

// Supplies main() with a QApplication. The moc file is included after it because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_MAIN(tst_Unit2)
#include "tst_unit2.moc"
