#pragma once

#include <QDialog>

#include <array>

class QCheckBox;

// "Дни и подписи": for each slot, the days of the week it rings on, with
// presets for every day, weekdays and the weekend.
class SlotScheduleDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SlotScheduleDialog(QWidget *parent = nullptr);

    // slot: 1 or 2; days as SlotDays holds them.
    quint8 days(int slot) const;
    void setDays(int slot, quint8 days);

private:
    std::array<std::array<QCheckBox *, 7>, 2> m_days{};
};
