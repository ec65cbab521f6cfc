#include "server/services/rate_limiter.h"

#include "core/utils/clock.h"

namespace corvalind::server {

void RateLimiter::forgetPassed(qint64 now)
{
    // A sweep per window keeps the cost per hit constant on average.
    if (now - m_lastSweep < m_windowSeconds && m_hits.size() < 4096)
        return;
    m_lastSweep = now;
    for (auto it = m_hits.begin(); it != m_hits.end();) {
        if (it->second.empty() || it->second.back() <= now - m_windowSeconds)
            it = m_hits.erase(it);
        else
            ++it;
    }
}

void RateLimiter::makeRoom(qint64 now)
{
    if (m_hits.size() < m_maxKeys)
        return;
    m_lastSweep = now - m_windowSeconds; // a full table is swept at once
    forgetPassed(now);
    while (m_hits.size() >= m_maxKeys) {
        const auto oldest = std::min_element(m_hits.begin(), m_hits.end(), [](const auto &a, const auto &b) {
            return a.second.back() < b.second.back();
        });
        m_hits.erase(oldest);
    }
}

RateLimiter::Result RateLimiter::state(const QString &key, qint64 now)
{
    const auto found = m_hits.find(key);
    if (found == m_hits.end())
        return stateOf(m_limit, m_windowSeconds, 0, now, now);
    auto &hits = found->second;
    while (!hits.empty() && hits.front() <= now - m_windowSeconds)
        hits.pop_front();
    if (hits.empty()) {
        m_hits.erase(found);
        return stateOf(m_limit, m_windowSeconds, 0, now, now);
    }
    return stateOf(m_limit, m_windowSeconds, hits.size(), hits.front(), now);
}

RateLimiter::Result RateLimiter::peek(const QString &key) { return state(key, Clock::nowUtc().toSecsSinceEpoch()); }

RateLimiter::Result RateLimiter::hit(const QString &key)
{
    const qint64 now = Clock::nowUtc().toSecsSinceEpoch();
    forgetPassed(now);
    Result result = state(key, now);
    if (!result.allowed)
        return result;
    auto found = m_hits.find(key);
    if (found == m_hits.end()) {
        makeRoom(now);
        found = m_hits.emplace(key, std::deque<qint64>()).first;
    }
    auto &hits = found->second;
    hits.push_back(now);
    result = stateOf(m_limit, m_windowSeconds, hits.size(), hits.front(), now);
    result.allowed = true; // this attempt was counted
    return result;
}

AttemptLimiterFactory RateLimiter::factory()
{
    return AttemptLimiterFactory([](const QString &, int limit, qint64 windowSeconds, std::size_t maxKeys) {
        return std::make_unique<RateLimiter>(limit, windowSeconds, maxKeys);
    });
}

} // namespace corvalind::server
