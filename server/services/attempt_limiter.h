#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

namespace corvalind::server {

// Counts attempts per key in a sliding window and says whether one more is allowed: the service's abuse limits
// (sign-in failures, mails per member, visitors' wrong guesses). One server keeps the counts in memory (RateLimiter);
// servers that share a database keep them there (PgRateLimiter), so a caller gets one budget however many servers it
// reaches.
//
// Both forget keys whose window passed and keep at most maxKeys keys, but a key with an attempt within its window is
// never pushed out to make room: if it were, whoever can add keys could empty a locked target's count and guess on
// (a thousand failures at made-up job numbers bought five more PINs for one job). While maxKeys keys are live, a key
// not held is refused instead, hit and peek alike, as if at its limit, until the first of them leaves its window.
// So that a flood cannot lock out everybody else that way, a caller that counts what visitors aim at (a job, an
// e-mail) also counts each visitor's attempts by address and gives the aimed-at table room for every address's whole
// budget: only the table of addresses can fill, and only from as many addresses as it holds.
class AttemptLimiter
{
public:
    static constexpr std::size_t kDefaultMaxKeys = 10000;

    struct Result
    {
        bool allowed = true;
        int limit = 0;
        int remaining = 0;
        qint64 resetEpochSeconds = 0;
    };

    virtual ~AttemptLimiter() = default;

    // Counts an attempt unless the key is at its limit.
    virtual Result hit(const QString &key) = 0;
    // The state of a key without counting.
    virtual Result peek(const QString &key) = 0;
    // Drops the key's attempts: a right guess gives the key its whole budget back.
    virtual void forget(const QString &key) = 0;
    virtual int limit() const = 0;
    virtual std::size_t keyCount() const = 0;
    virtual std::size_t maxKeys() const = 0;

protected:
    // The state of a key with `count` attempts within the window, the oldest at `oldest`.
    static Result stateOf(int limit, qint64 windowSeconds, std::size_t count, qint64 oldest, qint64 now);
    // The state of a key whose attempt was just counted as the count-th.
    static Result counted(int limit, qint64 windowSeconds, std::size_t count, qint64 oldest, qint64 now);
    // A key not held while the table is full of live keys, until `until`.
    static Result refusedUntil(int limit, qint64 until);

    AttemptLimiter() = default;
    AttemptLimiter(const AttemptLimiter &) = default;
    AttemptLimiter &operator=(const AttemptLimiter &) = default;
    AttemptLimiter(AttemptLimiter &&) = default;
    AttemptLimiter &operator=(AttemptLimiter &&) = default;
};

// Makes a server's limiters where the server is assembled. `name` tells one limiter's keys from another's where
// several share one table; `limit` attempts per `windowSeconds`, at most `maxKeys` keys.
class AttemptLimiterFactory
{
public:
    using Make = std::function<std::unique_ptr<AttemptLimiter>(const QString &name, int limit, qint64 windowSeconds,
                                                               std::size_t maxKeys)>;

    explicit AttemptLimiterFactory(Make make)
        : m_make(std::move(make))
    { }

    std::unique_ptr<AttemptLimiter> operator()(const QString &name, int limit, qint64 windowSeconds,
                                               std::size_t maxKeys = AttemptLimiter::kDefaultMaxKeys) const
    {
        return m_make(name, limit, windowSeconds, maxKeys);
    }

private:
    Make m_make;
};

} // namespace corvalind::server
