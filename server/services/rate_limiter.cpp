#include "server/services/rate_limiter.h"

#include "core/utils/clock.h"

namespace corvalind::server {

void RateLimiter::forgetPassed(qint64 now)
{
    // A sweep per window keeps the cost per hit constant on average; a table of live keys is swept no more often
    // however large it is, and what passed meanwhile stays within maxKeys.
    if (now - m_lastSweep < m_windowSeconds)
        return;
    m_lastSweep = now;
    for (auto it = m_hits.begin(); it != m_hits.end();) {
        if (it->second.empty() || it->second.back() <= now - m_windowSeconds)
            it = m_hits.erase(it);
        else
            ++it;
    }
}

std::optional<qint64> RateLimiter::fullUntil(qint64 now)
{
    if (m_hits.size() < m_maxKeys)
        return std::nullopt;
    // Until the earliest last attempt leaves its window nothing can have, so a flood of refused keys costs no sweep.
    if (now < m_fullUntil)
        return m_fullUntil;
    m_lastSweep = now - m_windowSeconds; // a full table is swept at once
    forgetPassed(now);
    if (m_hits.size() < m_maxKeys)
        return std::nullopt;
    const auto earliest = std::min_element(
        m_hits.begin(), m_hits.end(), [](const auto &a, const auto &b) { return a.second.back() < b.second.back(); });
    m_fullUntil = earliest->second.back() + m_windowSeconds;
    return m_fullUntil;
}

RateLimiter::Result RateLimiter::state(const QString &key, qint64 now)
{
    const auto found = m_hits.find(key);
    if (found == m_hits.end())
        return newcomer(now);
    auto &hits = found->second;
    std::erase_if(hits, [&](qint64 at) { return at <= now - m_windowSeconds; });
    if (hits.empty()) {
        m_hits.erase(found);
        return newcomer(now);
    }
    return stateOf(m_limit, m_windowSeconds, hits.size(), hits.front(), now);
}

RateLimiter::Result RateLimiter::newcomer(qint64 now)
{
    const std::optional<qint64> full = fullUntil(now);
    return full ? refusedUntil(m_limit, *full) : stateOf(m_limit, m_windowSeconds, 0, now, now);
}

RateLimiter::Result RateLimiter::peek(const QString &key) { return state(key, Clock::nowUtc().toSecsSinceEpoch()); }

RateLimiter::Result RateLimiter::hit(const QString &key)
{
    const qint64 now = Clock::nowUtc().toSecsSinceEpoch();
    forgetPassed(now);
    Result result = state(key, now);
    if (!result.allowed)
        return result;
    auto &hits = m_hits[key];
    hits.push_back(now);
    return counted(m_limit, m_windowSeconds, hits.size(), hits.front(), now);
}

AttemptLimiterFactory RateLimiter::factory()
{
    return AttemptLimiterFactory([](const QString &, int limit, qint64 windowSeconds, std::size_t maxKeys) {
        return std::make_unique<RateLimiter>(limit, windowSeconds, maxKeys);
    });
}

} // namespace corvalind::server
