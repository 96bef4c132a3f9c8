/*
 * Builds one group of day boxes, preset buttons, a one-time box and a text field for each alarm
 * slot, and gives their values out through getters and setters. The widgets themselves hold the
 * state: a caller fills them before running the dialog and reads them afterwards. Cancel only
 * closes the dialog and puts no earlier values back, so the caller must check the result before
 * using them.
 */
#include "SlotScheduleDialog.h"

#include "SlotDays.h"
#include "Unit2.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SlotScheduleDialog::SlotScheduleDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SlotScheduleDialog"));
    setWindowTitle(QStringLiteral("Дни и подписи"));
    auto *layout = new QVBoxLayout(this);
    // Slots and days count from 1 here and in the object names, but from 0 in the arrays: day 7 of
    // slot 2 is kept at [1][6].
    for (int slot = 1; slot <= int(m_days.size()); ++slot) {
        // The ampersand makes the number a shortcut: Alt+1 goes to the first group.
        auto *group = new QGroupBox(QStringLiteral("Будильник &%1").arg(slot), this);
        group->setObjectName(QStringLiteral("slot%1Schedule").arg(slot));
        auto *rows = new QVBoxLayout(group);
        auto *dayRow = new QHBoxLayout;
        for (int day = 1; day <= 7; ++day) {
            auto *box = new QCheckBox(SlotDays::shortName(day), group);
            box->setObjectName(QStringLiteral("slot%1Day%2").arg(slot).arg(day));
            box->setChecked(true);
            dayRow->addWidget(box);
            m_days.at(slot - 1).at(day - 1) = box;
        }
        rows->addLayout(dayRow);
        auto *presetRow = new QHBoxLayout;
        const std::pair<const char *, quint8> presets[] = {
            {"EveryDay", SlotDays::everyDay}, {"Weekdays", SlotDays::weekdays}, {"Weekend", SlotDays::weekend}};
        // In the same order as presets, since one index reads both.
        const QString names[] = {QStringLiteral("Каждый день"), QStringLiteral("Будни"), QStringLiteral("Выходные")};
        for (int i = 0; i < 3; ++i) {
            auto *button = new QPushButton(names[i], group);
            button->setObjectName(QStringLiteral("slot%1%2").arg(slot).arg(QLatin1String(presets[i].first)));
            // In a dialog push buttons are auto-default, so Enter in a text field could press a
            // preset and overwrite the days.
            button->setAutoDefault(false);
            // slot and days are captured by value, because the loop variables are gone by the time
            // of a click.
            connect(button, &QPushButton::clicked, this, [this, slot, days = presets[i].second] { setDays(slot, days); });
            presetRow->addWidget(button);
        }
        presetRow->addStretch();
        rows->addLayout(presetRow);
        auto *once = new QCheckBox(QStringLiteral("Один раз"), group);
        once->setObjectName(QStringLiteral("slot%1Once").arg(slot));
        rows->addWidget(once);
        m_once.at(slot - 1) = once;
        auto *labelRow = new QHBoxLayout;
        auto *caption = new QLabel(QStringLiteral("Подпись:"), group);
        auto *label = new QLineEdit(group);
        label->setObjectName(QStringLiteral("slot%1Label").arg(slot));
        label->setMaxLength(TForm2::maximumLabelLength);
        caption->setBuddy(label);
        labelRow->addWidget(caption);
        labelRow->addWidget(label, 1);
        rows->addLayout(labelRow);
        m_labels.at(slot - 1) = label;
        layout->addWidget(group);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Joins the bits of the ticked boxes: with days 1 and 3 ticked the result is bitOf(1) | bitOf(3),
// and with none ticked it is 0.
quint8 SlotScheduleDialog::days(int slot) const
{
    quint8 days = 0;
    for (int day = 1; day <= 7; ++day) {
        if (m_days.at(slot - 1).at(day - 1)->isChecked())
            days |= SlotDays::bitOf(day);
    }
    return days;
}

// Sets all seven boxes, so a day missing from the mask is unticked rather than left as it was. The
// presets come through here too.
void SlotScheduleDialog::setDays(int slot, quint8 days)
{
    for (int day = 1; day <= 7; ++day)
        m_days.at(slot - 1).at(day - 1)->setChecked(days & SlotDays::bitOf(day));
}

QString SlotScheduleDialog::label(int slot) const
{
    return m_labels.at(slot - 1)->text();
}

void SlotScheduleDialog::setLabel(int slot, const QString &label)
{
    // The field's maximum length holds here as well: a longer text is cut to it, and label() then
    // returns the shortened one.
    m_labels.at(slot - 1)->setText(label);
}

bool SlotScheduleDialog::once(int slot) const
{
    return m_once.at(slot - 1)->isChecked();
}

void SlotScheduleDialog::setOnce(int slot, bool once)
{
    m_once.at(slot - 1)->setChecked(once);
}
