#pragma once

#include <QCalendarWidget>
#include <QDate>

class QLabel;

// A month calendar that circles today's date and names it at its foot.
class TodayCalendar : public QCalendarWidget
{
    Q_OBJECT

public:
    explicit TodayCalendar(QWidget *parent = nullptr);

    QDate today() const { return m_today; }
    void setToday(const QDate &today, const QString &text);

protected:
    void paintCell(QPainter *painter, const QRect &rect, QDate date) const override;

private:
    QLabel *m_footer;
    QDate m_today;
};
