#pragma once

#include <QDateTime>
#include <QString>

#include <deque>
#include <map>

namespace corvalind::server {

// Counts attempts per key in a sliding window (the service's abuse limits). Kept in memory: a restart
// forgets the counts, which only ever lets a caller try sooner.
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
        int remaining = 0;
        qint64 resetEpochSeconds = 0;
    };

    Result hit(const QString &key);
    int limit() const { return m_limit; }

private:
    int m_limit;
    qint64 m_windowSeconds;
    std::map<QString, std::deque<qint64>> m_hits;
};

} // namespace corvalind::server
