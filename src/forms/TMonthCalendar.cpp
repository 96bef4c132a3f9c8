/*
 * Stands in for a calendar until the page is first shown. Each setter stores its value and passes
 * it on if the calendar exists; the first showEvent builds it through calendar(), which applies
 * the stored values. From then on the built calendar holds the selection, so a date picked there
 * is read from it and not from the stored copy.
 */
#include "TMonthCalendar.h"

#include "ClockTexts.h"
#include "TodayCalendar.h"

TMonthCalendar::TMonthCalendar(QWidget *parent)
    : QWidget(parent)
{
}

double TMonthCalendar::date() const
{
    const QDate shown = m_calendar ? m_calendar->selectedDate() : m_selected;
    // Counts from day 0, so 1 January 1900 gives 2; an invalid date gives 0 too.
    return shown.isValid() ? QDate(1899, 12, 30).daysTo(shown) : 0;
}

void TMonthCalendar::setDate(double days)
{
    m_selected = ClockTexts::fromDayCount(days).date();
    if (m_calendar)
        m_calendar->setSelectedDate(m_selected);
}

void TMonthCalendar::setSelectionMode(QCalendarWidget::SelectionMode mode)
{
    m_selectionMode = mode;
    if (m_calendar)
        m_calendar->setSelectionMode(mode);
}

void TMonthCalendar::setVerticalHeaderFormat(QCalendarWidget::VerticalHeaderFormat format)
{
    m_verticalHeader = format;
    if (m_calendar)
        m_calendar->setVerticalHeaderFormat(format);
}

void TMonthCalendar::setHorizontalHeaderFormat(QCalendarWidget::HorizontalHeaderFormat format)
{
    m_horizontalHeader = format;
    if (m_calendar)
        m_calendar->setHorizontalHeaderFormat(format);
}

void TMonthCalendar::setToday(const QDate &today, const QString &text)
{
    m_today = today;
    m_todayText = text;
    if (m_calendar)
        m_calendar->setToday(today, text);
}

TodayCalendar *TMonthCalendar::calendar()
{
    if (!m_calendar) {
        m_calendar = new TodayCalendar(this);
        m_calendar->setObjectName(QStringLiteral("Calendar"));
        m_calendar->setSelectionMode(m_selectionMode);
        m_calendar->setVerticalHeaderFormat(m_verticalHeader);
        m_calendar->setHorizontalHeaderFormat(m_horizontalHeader);
        // With no date chosen it opens on today's, not on the widget's own.
        m_calendar->setSelectedDate(m_selected.isValid() ? m_selected : m_today);
        m_calendar->setToday(m_today, m_todayText);
        m_calendar->setGeometry(rect());
        // Focus given to this widget goes on to the calendar, whose focus policy it takes over.
        setFocusProxy(m_calendar);
        setFocusPolicy(m_calendar->focusPolicy());
    }
    return m_calendar;
}

void TMonthCalendar::showEvent(QShowEvent *event)
{
    // A child made while its parent is already being shown stays hidden until shown itself.
    calendar()->show();
    QWidget::showEvent(event);
}

void TMonthCalendar::resizeEvent(QResizeEvent *event)
{
    if (m_calendar)
        m_calendar->setGeometry(rect());
    QWidget::resizeEvent(event);
}
