/*
 * Carries the two alarm slots, the clock's look and the checkable options between the forms and
 * one JSON settings file. Signals from the forms, the ringer and the options lead to changed(),
 * which writes the entire state from current(); restore() goes the other way through apply(),
 * keeping a control's present value where the file's is unusable. m_applying is raised while the
 * code itself sets controls, so that their signals neither save nor remove the file. Form1 and
 * Form2 must exist before construction, and an option must be added before restore() to get its
 * saved state back.
 */
#include "RememberedSettings.h"

#include "AlarmRinger.h"
#include "DialogHost.h"
#include "Unit1.h"
#include "Unit2.h"
#include "WindowSet.h"

#include <QAction>
#include <QCoreApplication>
#include <QJsonArray>
#include <QMessageBox>
#include <QTimer>

#include <optional>

namespace {

// Far longer than any clock text or file name a person types.
constexpr qsizetype maximumTimeLength = 64;
constexpr qsizetype maximumFileLength = 4096;
constexpr qsizetype maximumFamilyLength = 256;
// Tested before the description is parsed; the family's limit is tested on the parsed font.
constexpr qsizetype maximumFontDescriptionLength = 1024;
// What the font dialog offers, and the clock shows readably.
constexpr qreal smallestPointSize = 6;
constexpr qreal largestPointSize = 512;

// The years a ring the program set can lie in, in seconds since 1970:
// 2000-01-01 to 9999-12-31 UTC.
constexpr double earliestMoment = 946684800;
constexpr double latestMoment = 253402300799;

// A moment the file names, if it is one; anything else (1e300, -1e15, a
// text) is not converted at all.
QDateTime momentOf(const QJsonValue &value)
{
    // A value that is no number becomes -1, below the range. The test is a negated "inside", so a
    // NaN, which fails both comparisons, is refused too.
    const double secs = value.toDouble(-1);
    if (!value.isDouble() || !(secs >= earliestMoment && secs <= latestMoment))
        return {};
    // The range is tested first because converting a double that does not fit a qint64 is
    // undefined. A fraction is cut off: 1700000000.9 gives 1700000000.
    return QDateTime::fromSecsSinceEpoch(qint64(secs));
}

// Text over the limit is replaced whole by the fallback rather than cut, so half a file name is
// not taken for a real one; text of exactly maximumLength passes. A missing value, or one that is
// no string, gives the fallback as well.
QString boundedText(const QJsonValue &value, qsizetype maximumLength, const QString &fallback)
{
    const QString text = value.toString(fallback);
    return text.size() <= maximumLength ? text : fallback;
}

std::optional<QFont> readableClockFont(const QJsonValue &value)
{
    const QString description = value.toString();
    QFont font;
    if (description.isEmpty() || description.size() > maximumFontDescriptionLength || !font.fromString(description))
        return std::nullopt;
    // A font set in pixels has no point size (pointSizeF() is then -1), so its size is converted
    // at 96 pixels to the inch: 16 pixels count as 12 points, while 7 pixels, 5.25 points, are
    // refused.
    const qreal points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
    if (font.family().size() > maximumFamilyLength || points < smallestPointSize || points > largestPointSize)
        return std::nullopt;
    return font;
}

// The days of the week as numbers from 1 (Monday) to 7; none for anything
// else, which leaves the slot's days as they are.
std::optional<quint8> daysOf(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    quint8 days = 0;
    for (const QJsonValue &day : value.toArray()) {
        const double number = day.toDouble(0);
        // One bad entry refuses the whole list instead of being skipped: [1, 2.5] gives none, not
        // Monday alone.
        if (!day.isDouble() || number != int(number) || number < 1 || number > 7)
            return std::nullopt;
        // Order and repeats do not matter: [3, 1, 3] equals [1, 3]. An empty array never gets here
        // and gives 0, which is a value and not none.
        days |= SlotDays::bitOf(int(number));
    }
    return days;
}

using SlotControls = TForm2::AlarmSlot;

// Slot n is at index n - 1, an order current() and apply() rely on when they pair list positions
// with slot numbers.
QList<SlotControls> slotControls()
{
    return {Form2->alarmSlot(1), Form2->alarmSlot(2)};
}

}

RememberedSettings::RememberedSettings(DialogHost &dialogs, const SettingsFile &file,
                                       const AutostartEntry &autostart, QObject *parent)
    : QObject(parent)
    , m_dialogs(dialogs)
    , m_file(file)
    , m_autostart(autostart)
{
    // What current() reads needs a signal connected here or in addOption(), or a change to it
    // would reach the file only along with the next change elsewhere.
    for (const SlotControls &slot : slotControls()) {
        for (QCheckBox *box : {slot.active, slot.textOnly})
            connect(box, &QCheckBox::toggled, this, &RememberedSettings::changed);
        for (QLineEdit *field : {slot.time, slot.file})
            connect(field, &QLineEdit::textChanged, this, &RememberedSettings::changed);
    }
    connect(Form2, &TForm2::slotDaysChanged, this, &RememberedSettings::changed);
    connect(Form2, &TForm2::slotLabelChanged, this, &RememberedSettings::changed);
    connect(Form2, &TForm2::slotOnceChanged, this, &RememberedSettings::changed);
    connect(Form1, &TForm1::clockStyleChanged, this, &RememberedSettings::changed);
    for (QAction *skip : {Form1->skipSlot1Action, Form1->skipSlot2Action})
        connect(skip, &QAction::toggled, this, &RememberedSettings::changed);
    connect(Form1->ringer(), &AlarmRinger::changed, this, &RememberedSettings::changed);
    for (QAction *length : Form1->snoozeLengths->actions())
        addOption(length);
    connect(Form1->rememberSettingsAction, &QAction::toggled, this, &RememberedSettings::setRemembering);

    // The tick is set before the connection is made. The other way round, this line could itself
    // run setStartingAtLogin() and install the entry anew at each start.
    Form1->startAtLoginAction->setChecked(m_autostart.isInstalled());
    connect(Form1->startAtLoginAction, &QAction::toggled, this, &RememberedSettings::setStartingAtLogin);
}

// The object name is the key in the file, so it must differ from the other options' names and stay
// the same between runs. The action is not owned, and must live as long as current() and apply()
// can be called.
void RememberedSettings::addOption(QAction *action)
{
    m_options.append(action);
    connect(action, &QAction::toggled, this, &RememberedSettings::changed);
}

void RememberedSettings::restore(const QDateTime &now)
{
    // The file's presence is what says remembering was on, as unticking the item removes it.
    if (!m_file.exists())
        return;
    const SettingsFile::Loaded loaded = m_file.load(now);
    if (!loaded.error.isEmpty()) {
        report(QStringLiteral("Запомненные настройки не удалось прочитать (%1); будильник начинает с "
                              "настроек по умолчанию.\nФайл сохранён как %2")
                       .arg(loaded.error, loaded.keptAs.isEmpty() ? m_file.path() : loaded.keptAs));
        // Leaving before the tick below keeps this failed read from turning remembering on, and
        // with it the saving of defaults over a file that may still lie at its path.
        return;
    }
    apply(loaded.settings);
    // apply() has lowered the flag again, so it is raised once more for this tick; without it
    // setRemembering() would write straight back what was just read.
    m_applying = true;
    Form1->rememberSettingsAction->setChecked(true);
    m_applying = false;
}

QJsonObject RememberedSettings::current() const
{
    // Optional keys are written only when they say something: a slot set to every day, not
    // once-only and without label, skip or snooze saves just its first four values.
    QJsonArray slotList;
    int number = 0;
    for (const SlotControls &slot : slotControls()) {
        QJsonObject saved{{QStringLiteral("active"), slot.active->isChecked()},
                          {QStringLiteral("time"), slot.time->text()},
                          {QStringLiteral("textOnly"), slot.textOnly->isChecked()},
                          {QStringLiteral("file"), slot.file->text()}};
        ++number;
        if (const quint8 days = Form2->slotDays(number); days != SlotDays::everyDay) {
            QJsonArray dayList;
            // Days 1, 3 and 5 come out as [1, 3, 5], the form daysOf() reads back.
            for (int day = 1; day <= 7; ++day) {
                if (days & SlotDays::bitOf(day))
                    dayList.append(day);
            }
            saved.insert(QStringLiteral("days"), dayList);
        }
        if (Form2->slotOnce(number))
            saved.insert(QStringLiteral("once"), true);
        if (const QString label = Form2->slotLabel(number); !label.isEmpty())
            saved.insert(QStringLiteral("label"), label);
        if (const QDateTime skipped = Form1->skippedRing(number); skipped.isValid())
            saved.insert(QStringLiteral("skip"), skipped.toSecsSinceEpoch());
        if (const QDateTime snoozed = Form1->ringer()->snoozedUntil(number); snoozed.isValid()) {
            // The count is saved only beside the moment, since apply() looks at it only when the
            // moment is valid.
            saved.insert(QStringLiteral("snoozedUntil"), snoozed.toSecsSinceEpoch());
            saved.insert(QStringLiteral("snoozes"), Form1->ringer()->snoozeCount(number));
        }
        slotList.append(saved);
    }
    QJsonObject options;
    for (const QAction *action : m_options)
        options.insert(action->objectName(), action->isChecked());
    // The colour is written with its alpha, "#ff00ff00" for an opaque green, which apply() tests.
    // The font is written in the form readableClockFont() parses.
    return {{QStringLiteral("slots"), slotList},
            {QStringLiteral("clockColor"),
             Form1->Label1->palette().color(QPalette::WindowText).name(QColor::HexArgb)},
            {QStringLiteral("clockFont"), Form1->Label1->font().toString()},
            {QStringLiteral("options"), options}};
}

void RememberedSettings::apply(const QJsonObject &settings)
{
    // The setters below fire signals that lead to changed(). If the item were already ticked and
    // the flag down, the first control set would save a mix of old and new values.
    m_applying = true;
    const QJsonArray slotList = settings.value(QStringLiteral("slots")).toArray();
    const QList<SlotControls> controls = slotControls();
    // Slots past the second in the file are ignored, and a slot the file lacks keeps its state. An
    // entry that is no object reads as an empty one, so its values fall back to what the controls
    // show.
    for (qsizetype i = 0; i < qMin(slotList.size(), controls.size()); ++i) {
        const QJsonObject slot = slotList.at(i).toObject();
        const SlotControls &control = controls.at(i);
        control.active->setChecked(slot.value(QStringLiteral("active")).toBool(control.active->isChecked()));
        control.time->setText(boundedText(slot.value(QStringLiteral("time")), maximumTimeLength, control.time->text()));
        control.textOnly->setChecked(slot.value(QStringLiteral("textOnly")).toBool(control.textOnly->isChecked()));
        control.file->setText(boundedText(slot.value(QStringLiteral("file")), maximumFileLength, control.file->text()));
        Form2->setSlotLabel(int(i) + 1, boundedText(slot.value(QStringLiteral("label")), TForm2::maximumLabelLength,
                                                    Form2->slotLabel(int(i) + 1)));
        Form2->setSlotOnce(int(i) + 1, slot.value(QStringLiteral("once")).toBool(Form2->slotOnce(int(i) + 1)));
        if (const std::optional<quint8> days = daysOf(slot.value(QStringLiteral("days"))))
            Form2->setSlotDays(int(i) + 1, *days);
        // One already past is dropped at the first tick.
        if (const QDateTime skipped = momentOf(slot.value(QStringLiteral("skip"))); skipped.isValid())
            Form1->setSkippedRing(int(i) + 1, skipped);
        // Rung late or reported missed at the first tick if already past.
        const QDateTime snoozed = momentOf(slot.value(QStringLiteral("snoozedUntil")));
        // The active box was set at the top of the loop, so this tests the restored state: a
        // snooze comes back only for a slot that is on. A missing count is taken as 1.
        if (snoozed.isValid() && control.active->isChecked())
            Form1->ringer()->restoreSnooze(int(i) + 1, snoozed, slot.value(QStringLiteral("snoozes")).toInt(1));
    }
    if (const std::optional<QFont> font = readableClockFont(settings.value(QStringLiteral("clockFont"))))
        Form1->Label1->setFont(*font);
    const QColor color = QColor::fromString(settings.value(QStringLiteral("clockColor")).toString());
    // A clock drawn in a see-through colour cannot be read.
    if (color.isValid() && color.alpha() == 255) {
        // A copy of the palette is changed in one role, so the label's other colours stay as they
        // are.
        QPalette palette = Form1->Label1->palette();
        palette.setColor(QPalette::WindowText, color);
        Form1->Label1->setPalette(palette);
    }
    Form1->Label1->showText(Form1->Label1->text());
    const QJsonObject options = settings.value(QStringLiteral("options")).toObject();
    // The registered actions are walked, not the file's keys: a name that matches no option is
    // ignored, and an option the file does not name keeps its state.
    for (QAction *action : m_options) {
        if (options.contains(action->objectName()))
            action->setChecked(options.value(action->objectName()).toBool());
    }
    m_applying = false;
}

// Any change saves the whole of current(), so a new source of changes needs only a connection to
// this method and its value added to current() and apply().
void RememberedSettings::changed()
{
    if (m_applying || !Form1->rememberSettingsAction->isChecked())
        return;
    // Tried again at every change; said once until a save succeeds again.
    const QString error = m_file.save(current());
    if (error.isEmpty()) {
        m_saveFailureShown = false;
    } else if (!m_saveFailureShown) {
        m_saveFailureShown = true;
        report(QStringLiteral("Настройки не удалось сохранить в %1: %2\n"
                              "Сохранённые ранее настройки не тронуты; будильник попробует снова при "
                              "следующем изменении.")
                       .arg(m_file.path(), error));
    }
}

void RememberedSettings::setRemembering(bool on)
{
    if (m_applying)
        return;
    if (on) {
        // The item is already ticked when toggled arrives, so changed() goes on to save at once.
        // Clearing the flag first lets a failure of this save be reported even if an earlier one
        // was.
        m_saveFailureShown = false;
        changed();
    } else {
        m_file.remove();
    }
}

void RememberedSettings::setStartingAtLogin(bool on)
{
    // The untick after a failed install comes back through here; the flag keeps it from going on
    // to remove the entry.
    if (m_applying)
        return;
    if (!on) {
        m_autostart.remove();
        return;
    }
    const QString error = m_autostart.install(QCoreApplication::applicationFilePath());
    if (error.isEmpty())
        return;
    report(QStringLiteral("Не удалось включить запуск при входе (%1): %2").arg(m_autostart.path(), error));
    // Nothing would start at login: the item must not say otherwise.
    m_applying = true;
    Form1->startAtLoginAction->setChecked(false);
    m_applying = false;
}

// The timer has this object as its context, so a report still queued when the object is destroyed
// is dropped. The text is captured by value because the caller's string may be gone by the time
// the box opens.
void RememberedSettings::report(const QString &text)
{
    // From the event loop, so the windows are up behind it and no handler
    // waits on it.
    QTimer::singleShot(0, this, [this, text] {
        QMessageBox box(QMessageBox::Warning, m_dialogs.title(), text, QMessageBox::Ok);
        m_dialogs.run(box);
    });
}
