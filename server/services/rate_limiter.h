#pragma once

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <deque>
#include <map>

namespace corvalind::server {

// Counts attempts per key in a sliding window (the service's abuse limits). Kept in memory: a restart
// forgets the counts, which only ever lets a caller try sooner. Keys whose window passed are forgotten, so
// memory follows the callers of the last window, not every caller ever seen; and at most maxKeys are kept
// even within one window: a new key then takes the place of the one whose last attempt is the oldest (a
// client that can send from that many addresses gets that many budgets anyway).
class RateLimiter
{
public:
    static constexpr std::size_t kDefaultMaxKeys = 10000;

    RateLimiter(int limit, qint64 windowSeconds, std::size_t maxKeys = kDefaultMaxKeys)
        : m_limit(limit)
        , m_windowSeconds(windowSeconds)
        , m_maxKeys(std::max<std::size_t>(1, maxKeys))
    { }

    struct Result
    {
        bool allowed = true;
        int limit = 0;
        int remaining = 0;
        qint64 resetEpochSeconds = 0;
    };

    // Counts an attempt unless the key is at its limit.
    Result hit(const QString &key);
    // The state of a key without counting.
    Result peek(const QString &key);
    int limit() const { return m_limit; }
    std::size_t keyCount() const { return m_hits.size(); }

private:
    Result state(const QString &key, qint64 now);
    void forgetPassed(qint64 now);
    void makeRoom(qint64 now);

    int m_limit;
    qint64 m_windowSeconds;
    std::size_t m_maxKeys;
    std::map<QString, std::deque<qint64>> m_hits;
    qint64 m_lastSweep = 0;
};

} // namespace corvalind::server
