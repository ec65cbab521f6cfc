#pragma once

#include <QDateTime>
#include <QTimeZone>

namespace corvalind {

// The first date start + k × interval (k ≥ 1) that is not before now. One day is exactly 24 hours, not a
// calendar day. An interval below one day would never reach now: it throws std::invalid_argument with a
// German message instead.
QDateTime calculateNextMaintenanceDate(const QDateTime &now, const QDateTime &start, int intervalDays);

// The maintenance before the next one: calculateNextMaintenanceDate(…) minus one interval.
QDateTime calculateLastMaintenanceDate(const QDateTime &now, const QDateTime &start, int intervalDays);

} // namespace corvalind
