/*
 * Extends Qt's calendar with a footer label and a ring around the date given to setToday().
 */
#include "TodayCalendar.h"

#include <QLabel>
#include <QLayout>
#include <QPainter>

TodayCalendar::TodayCalendar(QWidget *parent)
    : QCalendarWidget(parent)
    , m_footer(new QLabel(this))
{
    m_footer->setObjectName(QStringLiteral("TodayFooter"));
    m_footer->setAlignment(Qt::AlignCenter);
    layout()->addWidget(m_footer);
}

void TodayCalendar::setToday(const QDate &today, const QString &text)
{
    // The text may change while the date does not, so it is set before the early return.
    m_footer->setText(tr("Сегодня: %1").arg(text));
    if (today == m_today)
        return;
    m_today = today;
    updateCells();
}

void TodayCalendar::paintCell(QPainter *painter, const QRect &rect, QDate date) const
{
    // The base cell is painted first, so the ring lies on top.
    QCalendarWidget::paintCell(painter, rect, date);
    if (date != m_today)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(Qt::red, 1.5));
    painter->setBrush(Qt::NoBrush);
    // The inset keeps the 1.5-wide stroke inside the cell.
    painter->drawEllipse(QRectF(rect).adjusted(1.5, 1.5, -1.5, -1.5));
    painter->restore();
}
