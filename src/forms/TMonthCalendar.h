#pragma once

#include <QCalendarWidget>
#include <QDate>

class QLabel;

// A month calendar that circles today's date and names it at its foot.
class TMonthCalendar : public QCalendarWidget
{
    Q_OBJECT
    // The selected date as a day count since 30 December 1899.
    Q_PROPERTY(double date READ date WRITE setDate)

public:
    explicit TMonthCalendar(QWidget *parent = nullptr);

    double date() const;
    void setDate(double days);

    QDate today() const { return m_today; }
    void setToday(const QDate &today, const QString &text);

protected:
    void paintCell(QPainter *painter, const QRect &rect, QDate date) const override;

private:
    QLabel *m_footer;
    QDate m_today;
};
