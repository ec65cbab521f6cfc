#pragma once

#include "server/services/attempt_limiter.h"

#include <optional>
#include <vector>

namespace corvalind::server {

class PgDatabase;

// The attempt counts of servers that share a PostgreSQL database, one row per limiter and key in `attempt_counts`,
// so a caller has one budget however many servers it reaches. A hit is one short transaction that reads the key's
// row under its row lock and writes it back: servers racing on one key take turns there and let through no more
// than the limit together. A new key takes the limiter's advisory lock first, so new keys come one at a time: keys
// whose window passed are removed then (and at least once a window), the live ones are counted, and while maxKeys
// are live the new key is refused, however many servers add keys (AttemptLimiter says why none is pushed out).
// Keys are stored as their SHA-256, so the table holds no e-mail or address and any text a caller sends is a valid
// key. The connection is used from one thread at a time, as PgDatabase requires.
class PgRateLimiter final : public AttemptLimiter
{
public:
    PgRateLimiter(PgDatabase &db, const QString &name, int limit, qint64 windowSeconds,
                  std::size_t maxKeys = kDefaultMaxKeys);

    static void createTables(PgDatabase &db);
    // Makes the table once and then limiters on the connection.
    static AttemptLimiterFactory factory(PgDatabase &db);

    Result hit(const QString &key) override;
    Result peek(const QString &key) override;
    void forget(const QString &key) override;
    int limit() const override { return m_limit; }
    std::size_t keyCount() const override;
    std::size_t maxKeys() const override { return m_maxKeys; }

private:
    // The key's attempts within the window, oldest first; none when the key has no row.
    std::optional<std::vector<qint64>> attemptsOf(const QString &keyId, qint64 now, bool locked) const;
    Result stateOfAttempts(const std::vector<qint64> &attempts, qint64 now) const;
    static QString idOf(const QString &key);
    void takeTurn();
    void forgetPassed(qint64 now);
    // When the full table has room again; none while it has room now.
    std::optional<qint64> fullUntil(qint64 now);
    // The state of a key not held: refused while the table is full.
    Result newcomer(qint64 now);
    void store(const QString &keyId, const std::vector<qint64> &attempts);

    PgDatabase &m_db;
    QString m_name;
    qint64 m_lock;
    int m_limit;
    qint64 m_windowSeconds;
    std::size_t m_maxKeys;
    qint64 m_lastSweep = 0;
    qint64 m_fullUntil = 0;
};

} // namespace corvalind::server
