#pragma once

#include <QDialog>

#include <array>

class QCheckBox;
class QLineEdit;

// "Дни и подписи": for each slot, the days of the week it rings on, with
// presets for every day, weekdays and the weekend, and its label.
class SlotScheduleDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SlotScheduleDialog(QWidget *parent = nullptr);

    // slot: 1 or 2; days as SlotDays holds them.
    quint8 days(int slot) const;
    void setDays(int slot, quint8 days);
    QString label(int slot) const;
    void setLabel(int slot, const QString &label);
    bool once(int slot) const;
    void setOnce(int slot, bool once);

private:
    std::array<std::array<QCheckBox *, 7>, 2> m_days{};
    std::array<QLineEdit *, 2> m_labels{};
    std::array<QCheckBox *, 2> m_once{};
};
