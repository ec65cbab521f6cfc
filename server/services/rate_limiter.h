#pragma once

#include <QDateTime>
#include <QString>

#include <deque>
#include <map>

namespace corvalind::server {

// Counts attempts per key in a sliding window (the service's abuse limits). Kept in memory: a restart
// forgets the counts, which only ever lets a caller try sooner. Keys whose window passed are forgotten, so
// memory follows the callers of the last window, not every caller ever seen.
class RateLimiter
{
public:
    RateLimiter(int limit, qint64 windowSeconds)
        : m_limit(limit)
        , m_windowSeconds(windowSeconds)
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

    int m_limit;
    qint64 m_windowSeconds;
    std::map<QString, std::deque<qint64>> m_hits;
    qint64 m_lastSweep = 0;
};

} // namespace corvalind::server
