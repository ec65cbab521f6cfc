/*
 * Works out the answers a limiter gives from numbers handed in: the limit, the window, the count
 * of attempts and the oldest one's time. Nothing is counted or stored here.
 */
#include "server/services/attempt_limiter.h"

#include <algorithm>

namespace corvalind::server {

AttemptLimiter::Result AttemptLimiter::stateOf(int limit, qint64 windowSeconds, std::size_t count, qint64 oldest,
                                               qint64 now)
{
    Result result;
    result.limit = limit;
    result.remaining = limit;
    result.resetEpochSeconds = now + windowSeconds;
    result.allowed = qint64(count) < limit; // a limit of 0 allows nothing, not one attempt
    if (count == 0)
        return result;
    result.remaining = int(std::max<qint64>(0, limit - qint64(count)));
    // Room comes back when the oldest attempt leaves the window: oldest 100 and a window of 60
    // give 160.
    result.resetEpochSeconds = oldest + windowSeconds;
    return result;
}

AttemptLimiter::Result AttemptLimiter::counted(int limit, qint64 windowSeconds, std::size_t count, qint64 oldest,
                                               qint64 now)
{
    Result result = stateOf(limit, windowSeconds, count, oldest, now);
    // For the fifth attempt of five, stateOf() finds 5 < 5 false and would refuse it.
    result.allowed = true; // this attempt was counted
    return result;
}

AttemptLimiter::Result AttemptLimiter::refusedUntil(int limit, qint64 until)
{
    Result result;
    result.allowed = false;
    result.limit = limit;
    result.remaining = 0;
    result.resetEpochSeconds = until;
    return result;
}

} // namespace corvalind::server
