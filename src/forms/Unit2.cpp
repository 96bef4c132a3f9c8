/*
 * Lets the person set up two alarm slots, try their sounds and choose their files. Slots are
 * numbered from 1, while the arrays of days, labels and once flags count from 0. The button
 * handlers hand their slot's file field and player to the shared play, stop and browse, and other
 * windows reach the same controls through alarmSlot. The setters drop a value that changes nothing
 * and signal the others. Leaving the window hides it and brings Form1 back.
 */
#include "Unit2.h"

#include "DialogHost.h"
#include "FormLayout.h"
#include "MediaBackend.h"
#include "PlayableFiles.h"
#include "TMediaPlayer.h"
#include "WindowSet.h"
#include "Unit1.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>

namespace {

const QString noneMarker = QStringLiteral("None.");
const QString chooseFileFirst = QStringLiteral("Файл надо выбрать однако...");
// Room for a file's name and its size, kind and date beside it; the
// columns are as wide as what they show.
constexpr QSize openDialogSize(800, 500);

}

TForm2::TForm2(DialogHost &dialogs, QWidget *parent)
    : QWidget(parent)
    , Timer1(new QTimer(this))
    , MediaPlayer1(new TMediaPlayer(this))
    , MediaPlayer2(new TMediaPlayer(this))
    , m_dialogs(dialogs)
{
    setupUi(this);
    FormLayout::place(this);

    MediaPlayer1->setObjectName(QStringLiteral("MediaPlayer1"));
    MediaPlayer2->setObjectName(QStringLiteral("MediaPlayer2"));
    // A file found unplayable after its open returned is shown as a failed
    // open would have been.
    for (TMediaPlayer *player : {MediaPlayer1, MediaPlayer2})
        connect(player, &TMediaPlayer::failed, &m_dialogs, &DialogHost::showFailure);

    // The rule follows the boxes' toggles; a time field switched by anything
    // else is put back 1 ms later. Nothing polls, so an idle window costs
    // nothing.
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);
    Edit1->installEventFilter(this);
    Edit3->installEventFilter(this);
    // A time field's fix comes next from the keyboard, while it shows.
    setTabOrder(Edit1, slot1Fix);
    // Each call places one widget right after another, so the pairs link up as time field, fix,
    // file field.
    setTabOrder(slot1Fix, Edit2);
    setTabOrder(Edit3, slot2Fix);
    setTabOrder(slot2Fix, Edit4);
    // Ticking a slot means a sound will be wanted: GStreamer is loaded in the
    // background then, not at start and not when the alarm goes off.
    for (QCheckBox *active : {CheckBox1, CheckBox3}) {
        connect(active, &QCheckBox::toggled, this, [](bool checked) {
            if (checked)
                MediaBackend::loadInBackground();
        });
    }
    // Brings both time fields in line with their boxes now, before any toggle.
    Timer1Timer();
}

TForm2::~TForm2() = default;

void TForm2::Timer1Timer()
{
    // Enabling a field sends EnabledChange back through eventFilter, but by then the field agrees
    // with its box, so the timer is not started again.
    Edit1->setEnabled(CheckBox1->isChecked());
    Edit3->setEnabled(CheckBox3->isChecked());
}

TForm2::AlarmSlot TForm2::alarmSlot(int slot) const
{
    // Any number other than 1 is answered with slot 2.
    if (slot == 1)
        return {1, CheckBox1, Edit1, CheckBox2, Edit2, MediaPlayer1, slot1Warning, slot1Silence, slot1Fix};
    return {2, CheckBox3, Edit3, CheckBox4, Edit4, MediaPlayer2, slot2Warning, slot2Silence, slot2Fix};
}

void TForm2::setSlotDays(int slot, quint8 days)
{
    // Bits outside everyDay are cleared before the comparison, so a value that differs only in
    // them counts as no change and emits nothing.
    days &= SlotDays::everyDay;
    if (m_days.at(slot - 1) == days)
        return;
    // Stored and shown before the signal, so whatever it calls finds the new days and title in
    // place.
    m_days.at(slot - 1) = days;
    showSchedule(slot);
    emit slotDaysChanged(slot);
}

void TForm2::setSlotOnce(int slot, bool once)
{
    if (m_once.at(slot - 1) == once)
        return;
    m_once.at(slot - 1) = once;
    showSchedule(slot);
    emit slotOnceChanged(slot);
}

// In the slot's title, only when it is not every day: its look is unchanged
// until then.
void TForm2::showSchedule(int slot)
{
    QStringList schedule;
    if (const QString days = SlotDays::text(m_days.at(slot - 1)); !days.isEmpty())
        schedule << days;
    // With no days text and the once flag set, slot 1 reads " Будильник 1 — один раз "; with both
    // parts, a comma joins them. The boxes are numbered the other way round: slot 1 sits in
    // GroupBox2.
    if (m_once.at(slot - 1))
        schedule << QStringLiteral("один раз");
    (slot == 1 ? GroupBox2 : GroupBox1)
            ->setTitle(schedule.isEmpty()
                               ? QStringLiteral(" Будильник %1 ").arg(slot)
                               : QStringLiteral(" Будильник %1 — %2 ").arg(slot).arg(schedule.join(QStringLiteral(", "))));
}

void TForm2::setSlotLabel(int slot, const QString &label)
{
    // Spaces are tidied before the cut, so they don't use up the length: "  Wake   up " is kept as
    // "Wake up". The comparison uses the tidied text, so a label that differs only in spacing
    // emits nothing.
    const QString kept = label.simplified().left(maximumLabelLength);
    if (m_labels.at(slot - 1) == kept)
        return;
    m_labels.at(slot - 1) = kept;
    emit slotLabelChanged(slot);
}

void TForm2::Button1Click()
{
    Form1->show();
    hide();
}

void TForm2::Button2Click()
{
    // Edit2 belongs with MediaPlayer1 and Edit4 with MediaPlayer2, as in alarmSlot; a mixed pair
    // would load one slot's file into the other slot's player.
    play(Edit2, MediaPlayer1);
}

void TForm2::Button3Click()
{
    stop(Edit2, MediaPlayer1);
}

void TForm2::Button4Click()
{
    browse(Edit2);
}

void TForm2::Button5Click()
{
    browse(Edit4);
}

void TForm2::Button6Click()
{
    play(Edit4, MediaPlayer2);
}

void TForm2::Button7Click()
{
    stop(Edit4, MediaPlayer2);
}

QFileDialog *TForm2::openDialog()
{
    // Built on the first browse and then shared by both slots, so browse sets the folder anew each
    // time.
    if (!OpenDialog1) {
        OpenDialog1 = new QFileDialog(this);
        OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
        OpenDialog1->setFileMode(QFileDialog::ExistingFile);
        QStringList filters = property("openDialogFilter").toString().split(QStringLiteral(";;"));
        filters << QStringLiteral("Все звуки и видео (%1)").arg(PlayableFiles::patterns().join(u' '))
                << QStringLiteral("Все файлы (*)");
        OpenDialog1->setNameFilters(filters);
        OpenDialog1->resize(OpenDialog1->sizeHint().expandedTo(openDialogSize));
        // The details list is an inner widget of Qt's own dialog, found by its object name; if it
        // isn't there, the columns keep their default widths.
        if (auto *details = OpenDialog1->findChild<QTreeView *>(QStringLiteral("treeView")))
            details->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    }
    return OpenDialog1;
}

// The folder of the slot's file, else the person's music folder, else home.
QString TForm2::startFolder(const QLineEdit *fileField)
{
    const QString file = fileField->text();
    // The marker is no path: taken as a relative file name, it would lead to the program's working
    // folder.
    if (!file.isEmpty() && file != noneMarker) {
        // Only the folder has to exist: for "/home/u/a.wav" it is "/home/u", even if the file
        // itself is gone.
        const QFileInfo folder(QFileInfo(QDir::fromNativeSeparators(file)).absolutePath());
        if (folder.isDir())
            return folder.filePath();
    }
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty() && QFileInfo(music).isDir())
        return music;
    return QDir::homePath();
}

void TForm2::browse(QLineEdit *fileField)
{
    QFileDialog *dialog = openDialog();
    // The folder is set first, because selectFile gets a bare file name that is looked up in it.
    dialog->setDirectory(startFolder(fileField));
    const QFileInfo current(QDir::fromNativeSeparators(fileField->text()));
    dialog->selectFile(current.isFile() ? current.fileName() : QString());
    if (m_dialogs.run(*dialog) != QDialog::Accepted)
        return;
    const QStringList chosen = dialog->selectedFiles();
    // The field holds the platform's separators and Qt's file classes want forward slashes, hence
    // the conversion here and the reverse one wherever the field is read as a path. A cancelled
    // dialog leaves the field as it was.
    if (!chosen.isEmpty())
        fileField->setText(QDir::toNativeSeparators(chosen.first()));
}

void TForm2::play(QLineEdit *fileField, TMediaPlayer *player)
{
    // Only the exact marker is turned away here; other text, even an empty field, goes on to the
    // player.
    if (fileField->text() == noneMarker) {
        m_dialogs.showMessage(chooseFileFirst);
        return;
    }
    m_dialogs.guard([&] {
        player->setFileName(fileField->text());
        // alarmSlot hands out this same player, so the flag is set on every trial play instead of
        // relying on what was set before.
        player->setAlarmStream(false);
        // If Open throws, Play is skipped.
        player->Open();
        player->Play();
    });
}

void TForm2::stop(QLineEdit *fileField, TMediaPlayer *player)
{
    if (fileField->text() == noneMarker) {
        m_dialogs.showMessage(chooseFileFirst);
        return;
    }
    m_dialogs.guard([&] {
        player->Stop();
        player->Close();
    });
}

void TForm2::showEvent(QShowEvent *event)
{
    // The play buttons work with neither slot ticked, so showing the window starts the loading as
    // well.
    MediaBackend::loadInBackground();
    QWidget::showEvent(event);
}

bool TForm2::eventFilter(QObject *watched, QEvent *event)
{
    // One pending shot is enough, since Timer1Timer sets both fields.
    if (event->type() == QEvent::EnabledChange && !Timer1->isActive()) {
        // The filter is installed on two fields only, so what isn't Edit1 is Edit3. If Edit1 gets
        // enabled while CheckBox1 is unticked, wanted is false, the two differ and the timer
        // disables it again.
        const bool wanted = watched == Edit1 ? CheckBox1->isChecked() : CheckBox3->isChecked();
        if (static_cast<QWidget *>(watched)->isEnabled() != wanted)
            Timer1->start();
    }
    // The event is only watched, not swallowed: the field still handles it.
    return QWidget::eventFilter(watched, event);
}

void TForm2::closeEvent(QCloseEvent *event)
{
    // Closing leads back to the main window, as Button1Click does. Form1 is shown first, so Qt's
    // rule of quitting when the last window closes doesn't apply here.
    Form1->show();
    hide();
    event->accept();
}
