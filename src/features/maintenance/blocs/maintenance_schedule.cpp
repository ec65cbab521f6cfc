/*
 * Moves dates by whole days, counts the days between two dates and reads a day count from typed
 * text; unusable input gives none, or 0 from the count.
 */
#include "features/maintenance/blocs/maintenance_schedule.h"

#include "core/utils/clock.h"

#include <limits>

namespace corvalind {

namespace {

constexpr qint64 kSecondsPerDay = 86400;

} // namespace

std::optional<QDateTime> addMaintenanceDays(const QDateTime &date, qint64 days)
{
    if (!date.isValid())
        return std::nullopt;
    // Beyond this the seconds overflow; far before it the date leaves the calendar and is invalid anyway.
    constexpr qint64 kLimit = std::numeric_limits<qint64>::max() / kSecondsPerDay / 1000;
    if (days > kLimit || days < -kLimit)
        return std::nullopt;
    QDateTime moved = date.addSecs(days * kSecondsPerDay);
    if (!moved.isValid())
        return std::nullopt;
    return moved;
}

qint64 maintenanceCycleBetween(const QDateTime &last, const QDateTime &next)
{
    if (!last.isValid() || !next.isValid())
        return 0;
    // From 23:00 to 01:00 the next day counts 1; the result is negative when next lies before
    // last.
    return Clock::dateOf(last).daysTo(Clock::dateOf(next));
}

std::optional<qint64> readMaintenanceCycle(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // isDigit() also accepts digits of other scripts, so the upper bound keeps to 0 to 9. A sign
    // fails here too.
    for (const QChar character : trimmed)
        if (!character.isDigit() || character.unicode() > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace corvalind
