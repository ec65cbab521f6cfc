#pragma once

#include "server/services/attempt_limiter.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace corvalind::server {

// The attempt counts of one server, in memory: a restart forgets them, which only ever lets a caller try sooner.
// Keys whose window passed are forgotten, so memory follows the callers of the last window, not every caller ever
// seen; and at most maxKeys are kept even within one window, a new key being refused while that many are live
// (AttemptLimiter says why none is pushed out). A key keeps at most `limit` attempts, as refused ones are not kept.
class RateLimiter final : public AttemptLimiter
{
public:
    RateLimiter(int limit, qint64 windowSeconds, std::size_t maxKeys = kDefaultMaxKeys)
        : m_limit(limit)
        , m_windowSeconds(windowSeconds)
        , m_maxKeys(std::max<std::size_t>(1, maxKeys))
    { }

    Result hit(const QString &key) override;
    Result peek(const QString &key) override;
    void forget(const QString &key) override { m_hits.erase(key); }
    int limit() const override { return m_limit; }
    std::size_t keyCount() const override { return m_hits.size(); }
    std::size_t maxKeys() const override { return m_maxKeys; }

    // Limiters of one server, each counting in memory of its own.
    static AttemptLimiterFactory factory();

private:
    Result state(const QString &key, qint64 now);
    // The state of a key not held: refused while the table is full.
    Result newcomer(qint64 now);
    void forgetPassed(qint64 now);
    // When the full table has room again; none while it has room now.
    std::optional<qint64> fullUntil(qint64 now);

    int m_limit;
    qint64 m_windowSeconds;
    std::size_t m_maxKeys;
    std::map<QString, std::vector<qint64>> m_hits;
    qint64 m_lastSweep = 0;
    qint64 m_fullUntil = 0;
};

} // namespace corvalind::server
