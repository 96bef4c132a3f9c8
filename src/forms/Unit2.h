#pragma once

#include "SlotDays.h"
#include "ui_Unit2.h"

#include <QWidget>

#include <array>

class DialogHost;
class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TMediaPlayer;

// The alarm options window: its controls are the two alarms' settings, and
// it owns the two alarm players.
class TForm2 : public QWidget, public Ui::TForm2
{
    Q_OBJECT

public:
    explicit TForm2(DialogHost &dialogs, QWidget *parent = nullptr);
    ~TForm2() override;

    QTimer *Timer1;
    TMediaPlayer *MediaPlayer1;
    TMediaPlayer *MediaPlayer2;

    // One slot's controls, wherever a feature reads a slot.
    struct AlarmSlot
    {
        int number;
        QCheckBox *active;
        QLineEdit *time;
        QCheckBox *textOnly;
        QLineEdit *file;
        TMediaPlayer *player;
        // The lines under the slot: its time never shows, its sound would
        // not be heard.
        QLabel *warning;
        QLabel *silence;
        // Beside the warning: types what the clock shows in place of a time
        // that reads as one.
        QPushButton *fix;
    };
    // slot: 1 or 2.
    AlarmSlot alarmSlot(int slot) const;

    // The days of the week the slot rings on (SlotDays), named beside it
    // when not every day.
    quint8 slotDays(int slot) const { return m_days.at(slot - 1); }
    void setSlotDays(int slot, quint8 days);

    // The slot's own name, shown while it rings; at most maximumLabelLength
    // characters, empty for none.
    static constexpr int maximumLabelLength = 64;
    QString slotLabel(int slot) const { return m_labels.at(slot - 1); }
    void setSlotLabel(int slot, const QString &label);
    // "Один раз": the slot switches itself off once its ring is over.
    bool slotOnce(int slot) const { return m_once.at(slot - 1); }
    void setSlotOnce(int slot, bool once);

signals:
    void slotDaysChanged(int slot);
    void slotLabelChanged(int slot);
    void slotOnceChanged(int slot);

public slots:
    void Timer1Timer();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QFileDialog *openDialog();
    static QString startFolder(const QLineEdit *fileField);
    void browse(QLineEdit *fileField);
    void play(QLineEdit *fileField, TMediaPlayer *player);
    void stop(QLineEdit *fileField, TMediaPlayer *player);

    DialogHost &m_dialogs;
    std::array<quint8, 2> m_days{SlotDays::everyDay, SlotDays::everyDay};
    std::array<QString, 2> m_labels;
    std::array<bool, 2> m_once{};

    void showSchedule(int slot);
    // Made on first use: a file dialog keeps watching its folder from the
    // moment it exists, which an idle clock should not pay for.
    QFileDialog *OpenDialog1 = nullptr;
};
