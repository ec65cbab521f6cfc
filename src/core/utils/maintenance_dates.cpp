#include "core/utils/maintenance_dates.h"

#include <stdexcept>

namespace corvalind {

namespace {
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

qint64 intervalMs(int intervalDays)
{
    if (intervalDays < 1)
        throw std::invalid_argument("Das Wartungsintervall muss mindestens einen Tag betragen.");
    return qint64(intervalDays) * kDayMs;
}
} // namespace

QDateTime calculateNextMaintenanceDate(const QDateTime &now, const QDateTime &start, int intervalDays)
{
    const qint64 step = intervalMs(intervalDays);
    // Steps needed so that start + steps × interval is not before now; at least one. Computed at once rather
    // than stepped, so a start decades ago costs nothing.
    const qint64 behind = start.msecsTo(now);
    qint64 steps = 1;
    if (behind > step)
        steps = behind / step + (behind % step != 0 ? 1 : 0);
    return start.addMSecs(steps * step);
}

QDateTime calculateLastMaintenanceDate(const QDateTime &now, const QDateTime &start, int intervalDays)
{
    return calculateNextMaintenanceDate(now, start, intervalDays).addMSecs(-intervalMs(intervalDays));
}

} // namespace corvalind
