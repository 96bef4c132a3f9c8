#pragma once

#include "FormatSettings.h"

#include <QDateTime>
#include <QString>

// The texts the windows show, derived from a moment and the format settings.
namespace ClockTexts {

QString render(const QString &pattern, const FormatSettings &settings, const QDateTime &moment);
QString clockText(const FormatSettings &settings, const QDateTime &moment);
QString dateText(const FormatSettings &settings, const QDateTime &moment);

// 1 for Sunday up to 7 for Saturday.
int weekdayNumber(const QDate &date);
QString weekdayName(const QDate &date);

// Dates counted in days since 30 December 1899, the time of day as the fraction.
QDateTime fromDayCount(double days);

}
