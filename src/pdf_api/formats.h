#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace corvalind::pdf {

// Day, month and year joined by "_": the date in document file names.
QString fileDate(const QDate &date);

// The calendar day of a backend time (stored in UTC) in the shop's time zone (the clock's): a job taken in
// at half past midnight carries the day it was taken in, not the day before.
QDate shopDay(const QDateTime &instant);

// A repair limit typed as free text: a number with a decimal point (blanks around it allowed) above 0;
// anything else (a decimal comma, a currency word, 0) is no limit.
std::optional<double> repairLimit(const QString &text);

} // namespace corvalind::pdf
