#pragma once

#include <QCalendarWidget>
#include <QDate>
#include <QWidget>

class TodayCalendar;

// The main window's month calendar. It lives on a page the window does not
// open on, and building a calendar is the dearest part of starting (its
// arrows are looked up in the icon theme), so the calendar itself is built
// when the page is first shown; until then this keeps what it is to show.
class TMonthCalendar : public QWidget
{
    Q_OBJECT
    // The selected date as a day count since 30 December 1899.
    Q_PROPERTY(double date READ date WRITE setDate)

public:
    explicit TMonthCalendar(QWidget *parent = nullptr);

    double date() const;
    void setDate(double days);
    void setSelectionMode(QCalendarWidget::SelectionMode mode);
    void setVerticalHeaderFormat(QCalendarWidget::VerticalHeaderFormat format);
    void setHorizontalHeaderFormat(QCalendarWidget::HorizontalHeaderFormat format);

    QDate today() const { return m_today; }
    void setToday(const QDate &today, const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Builds the calendar if it is not built yet.
    TodayCalendar *calendar();

    TodayCalendar *m_calendar = nullptr;
    QDate m_selected;
    QCalendarWidget::SelectionMode m_selectionMode = QCalendarWidget::SingleSelection;
    QCalendarWidget::VerticalHeaderFormat m_verticalHeader = QCalendarWidget::ISOWeekNumbers;
    QCalendarWidget::HorizontalHeaderFormat m_horizontalHeader = QCalendarWidget::ShortDayNames;
    QDate m_today;
    QString m_todayText;
};
