#include "server/services/rate_limiter.h"

#include "core/utils/clock.h"

namespace corvalind::server {

RateLimiter::Result RateLimiter::hit(const QString &key)
{
    const qint64 now = Clock::nowUtc().toSecsSinceEpoch();
    auto &hits = m_hits[key];
    while (!hits.empty() && hits.front() <= now - m_windowSeconds)
        hits.pop_front();
    Result result;
    if (int(hits.size()) >= m_limit) {
        result.allowed = false;
        result.remaining = 0;
        result.resetEpochSeconds = hits.front() + m_windowSeconds;
        return result;
    }
    hits.push_back(now);
    result.remaining = m_limit - int(hits.size());
    result.resetEpochSeconds = hits.front() + m_windowSeconds;
    return result;
}

} // namespace corvalind::server
