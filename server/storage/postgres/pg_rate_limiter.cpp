/*
 * Limits attempts per key over a sliding window, with the counts kept in a database table that
 * several servers update. hit() does its work in one transaction: it sweeps expired rows when due,
 * reads the key's row under lock, checks room for a new key, and stores the attempt only if it is
 * allowed. peek() gives the same kind of answer without locking or writing. The table is shared
 * state, while the time of the last sweep and the time until which the table is full are
 * remembered per object. createTables() has to run before any limiter is used.
 */
#include "server/storage/postgres/pg_rate_limiter.h"

#include "core/utils/clock.h"
#include "server/storage/postgres/pg_database.h"

#include <QCryptographicHash>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace corvalind::server {

namespace {

// The advisory lock the table is made under ("cvrate" in ASCII): servers that start together make it once.
constexpr qint64 kAttemptSchemaLock = 0x637672'617465;

// The index serves the sweep and the live count, which both select one limiter's rows by
// last_attempt.
constexpr std::string_view kAttemptSchema = R"(
CREATE TABLE IF NOT EXISTS attempt_counts (limiter text COLLATE "C" NOT NULL, key text COLLATE "C" NOT NULL,
  attempts bigint[] NOT NULL, last_attempt bigint NOT NULL, PRIMARY KEY (limiter, key));
CREATE INDEX IF NOT EXISTS attempt_counts_by_age ON attempt_counts (limiter, last_attempt);
)";

QByteArray sha256(const QString &text)
{
    return QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char *>(text.utf16()), text.size() * 2),
                                    QCryptographicHash::Sha256);
}

// Every server derives the same advisory lock from the limiter's name.
qint64 lockOf(const QString &name)
{
    // The first eight digest bytes become the lock number. Two names that collided would only wait
    // for each other, as their rows stay apart by limiter name.
    const QByteArray digest = sha256(QStringLiteral("attempt-limiter:") + name);
    qint64 key = 0;
    std::memcpy(&key, digest.constData(), sizeof key);
    return key;
}

std::vector<qint64> parseAttempts(QStringView text)
{
    std::vector<qint64> attempts;
    for (const QStringView part : text.split(u',', Qt::SkipEmptyParts))
        attempts.push_back(part.toLongLong());
    return attempts;
}

QString arrayText(const std::vector<qint64> &attempts)
{
    QStringList parts;
    for (const qint64 attempt : attempts)
        parts.push_back(QString::number(attempt));
    return u'{' + parts.join(u',') + u'}';
}

} // namespace

// maxKeys is at least 1, because with 0 the live count could never be below it and every new key
// would be refused.
PgRateLimiter::PgRateLimiter(PgDatabase &db, const QString &name, int limit, qint64 windowSeconds, std::size_t maxKeys)
    : m_db(db)
    , m_name(name)
    , m_lock(lockOf(name))
    , m_limit(limit)
    , m_windowSeconds(windowSeconds)
    , m_maxKeys(std::max<std::size_t>(1, maxKeys))
{ }

void PgRateLimiter::createTables(PgDatabase &db)
{
    db.transaction([&] {
        db.lockUntilTransactionEnds(kAttemptSchemaLock);
        db.exec(kAttemptSchema);
    });
}

// The factory and its limiters keep a reference to db, which must outlive them.
AttemptLimiterFactory PgRateLimiter::factory(PgDatabase &db)
{
    createTables(db);
    return AttemptLimiterFactory([&db](const QString &name, int limit, qint64 windowSeconds, std::size_t maxKeys) {
        return std::make_unique<PgRateLimiter>(db, name, limit, windowSeconds, maxKeys);
    });
}

// A row whose attempts have all passed gives an empty list, not nullopt, so its key still counts
// as held and skips the check for room.
std::optional<std::vector<qint64>> PgRateLimiter::attemptsOf(const QString &keyId, qint64 now, bool locked) const
{
    const PgResult row = m_db.query(
        locked ? "SELECT array_to_string(attempts, ',') FROM attempt_counts WHERE limiter = $1 AND key = $2 FOR UPDATE"
               : "SELECT array_to_string(attempts, ',') FROM attempt_counts WHERE limiter = $1 AND key = $2",
        {m_name, keyId});
    if (row.rows() == 0)
        return std::nullopt;
    std::vector<qint64> attempts = parseAttempts(row.text(0, 0));
    // With a window of 60 and now at 160, an attempt at 100 is dropped and one at 101 still
    // counts.
    std::erase_if(attempts, [&](qint64 at) { return at <= now - m_windowSeconds; });
    // Servers' clocks differ and a hit may wait for the row after taking its time, so stored order
    // is not relied on: front() must be the oldest.
    std::sort(attempts.begin(), attempts.end());
    return attempts;
}

AttemptLimiter::Result PgRateLimiter::stateOfAttempts(const std::vector<qint64> &attempts, qint64 now) const
{
    return stateOf(m_limit, m_windowSeconds, attempts.size(), attempts.empty() ? now : attempts.front(), now);
}

QString PgRateLimiter::idOf(const QString &key) { return QString::fromLatin1(sha256(key).toHex()); }

// Must be called inside a transaction, whose end releases the lock.
void PgRateLimiter::takeTurn() { m_db.lockUntilTransactionEnds(m_lock); }

void PgRateLimiter::forgetPassed(qint64 now)
{
    // Starts at 0, so an object's first hit() sweeps.
    m_lastSweep = now;
    m_db.query("DELETE FROM attempt_counts WHERE limiter = $1 AND last_attempt <= $2", {m_name, now - m_windowSeconds});
}

std::optional<qint64> PgRateLimiter::fullUntil(qint64 now)
{
    // Keys leave a full table only as their windows pass (or a right guess forgets one), so until the earliest
    // passes no server can have added one: a flood of refused keys costs no count.
    if (now < m_fullUntil)
        return m_fullUntil;
    const PgResult live = m_db.query("SELECT count(*), coalesce(min(last_attempt), 0) FROM attempt_counts "
                                     "WHERE limiter = $1 AND last_attempt > $2",
                                     {m_name, now - m_windowSeconds});
    if (std::size_t(live.integer(0, 0)) < m_maxKeys)
        return std::nullopt;
    // If the earliest last attempt is 100 and the window 60, new keys are refused until 160
    // without another query.
    m_fullUntil = live.integer(0, 1) + m_windowSeconds;
    return m_fullUntil;
}

AttemptLimiter::Result PgRateLimiter::newcomer(qint64 now)
{
    const std::optional<qint64> full = fullUntil(now);
    return full ? refusedUntil(m_limit, *full) : stateOfAttempts({}, now);
}

// Replaces the key's whole list; attempts must not be empty, since back() becomes last_attempt.
void PgRateLimiter::store(const QString &keyId, const std::vector<qint64> &attempts)
{
    m_db.query("INSERT INTO attempt_counts (limiter, key, attempts, last_attempt) VALUES ($1, $2, $3::bigint[], $4) "
               "ON CONFLICT (limiter, key) DO UPDATE SET attempts = excluded.attempts, "
               "last_attempt = excluded.last_attempt",
               {m_name, keyId, arrayText(attempts), attempts.back()});
}

AttemptLimiter::Result PgRateLimiter::hit(const QString &key)
{
    const qint64 now = Clock::nowUtc().toSecsSinceEpoch();
    const QString keyId = idOf(key);
    return m_db.transaction([&] {
        // The limiter's lock comes before any row lock, so a server holding it never waits on one that waits for it.
        bool alone = false;
        if (now - m_lastSweep >= m_windowSeconds) {
            takeTurn();
            alone = true;
            forgetPassed(now);
        }
        // FOR UPDATE locks nothing when the row is missing, so two servers could both take the key
        // for new; the limiter's lock below settles that.
        std::optional<std::vector<qint64>> attempts = attemptsOf(keyId, now, true);
        if (!attempts && !alone) {
            takeTurn();
            forgetPassed(now); // what passed goes before the live keys are counted
            attempts = attemptsOf(keyId, now, true); // another server may have added it meanwhile
        }
        if (!attempts)
            if (const std::optional<qint64> full = fullUntil(now))
                return refusedUntil(m_limit, *full);
        std::vector<qint64> counting = std::move(attempts).value_or(std::vector<qint64>());
        const Result result = stateOfAttempts(counting, now);
        // A refused attempt is not stored, so repeating it does not prolong the refusal.
        if (!result.allowed)
            return result;
        counting.push_back(now);
        store(keyId, counting);
        return counted(m_limit, m_windowSeconds, counting.size(), counting.front(), now);
    });
}

AttemptLimiter::Result PgRateLimiter::peek(const QString &key)
{
    const qint64 now = Clock::nowUtc().toSecsSinceEpoch();
    const std::optional<std::vector<qint64>> attempts = attemptsOf(idOf(key), now, false);
    return attempts ? stateOfAttempts(*attempts, now) : newcomer(now);
}

void PgRateLimiter::forget(const QString &key)
{
    m_db.query("DELETE FROM attempt_counts WHERE limiter = $1 AND key = $2", {m_name, idOf(key)});
}

// Counts rows, including those whose window has passed but which no sweep has removed yet.
std::size_t PgRateLimiter::keyCount() const
{
    return std::size_t(m_db.query("SELECT count(*) FROM attempt_counts WHERE limiter = $1", {m_name}).integer(0, 0));
}

} // namespace corvalind::server
