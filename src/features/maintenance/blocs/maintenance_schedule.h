#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace corvalind {

// The editor's day arithmetic. A day added to a date is exactly 24 hours on the time line, as the
// schedule's own dates advance, so a date near a clock change may land an hour off midnight.

// The date `days` days of 24 hours after `date`; none when the result lies outside what a date can hold.
std::optional<QDateTime> addMaintenanceDays(const QDateTime &date, qint64 days);

// The cycle that leads from `last` to `next`: the calendar days between their local days. A time of day
// on either date does not count, so midnight to midnight one year later and now to that midnight are both
// 365 days.
qint64 maintenanceCycleBetween(const QDateTime &last, const QDateTime &next);

// The cycle field's text as a whole number of days; none when it is not one (empty, a sign, letters, or
// more digits than a 64-bit number holds).
std::optional<qint64> readMaintenanceCycle(const QString &text);

} // namespace corvalind
