#pragma once

#include <QString>

#include <deque>
#include <list>
#include <map>
#include <mutex>

namespace corvalind::server {

// Failed tries per key (an address, a name, a job). Five within a quarter of an hour lock the key until the
// oldest of them is a quarter of an hour old, so guessing a password or a PIN is too slow to succeed.
// What is kept stays bounded whatever keys are tried: a key whose failures are all older is forgotten, and of
// at most maxKeys kept the one whose last failure is the oldest gives way to a new one. Room is never made by
// refusing a key not yet seen: that would let whoever fills the table lock out everybody else. Whoever pushes a
// key out had to fail that many times first, and the per-visitor count (see TryLimit) bounds how often a
// visitor may.
class AccessAttempts
{
public:
    static constexpr std::size_t kAllowedFailures = 5;
    static constexpr qint64 kWindowMs = 15 * 60 * 1000;
    static constexpr std::size_t kMaxKeys = 1000;

    explicit AccessAttempts(std::size_t allowedFailures = kAllowedFailures, std::size_t maxKeys = kMaxKeys);

    bool locked(const QString &key, qint64 now);
    void failed(const QString &key, qint64 now);
    void succeeded(const QString &key);
    std::size_t trackedKeys() const;
    std::size_t maxKeys() const { return m_maxKeys; }

private:
    struct Failures
    {
        std::deque<qint64> times;
        std::list<QString>::iterator recency;
    };
    using Table = std::map<QString, Failures>;

    // The key's failures of the window; none when it has none left.
    Table::iterator current(const QString &key, qint64 now);
    void forget(Table::iterator entry);
    void forgetPassed(qint64 now);
    // Forgets what has passed and, when the table is full, the key with the oldest last failure.
    void makeRoom(qint64 now);

    std::size_t m_allowedFailures;
    std::size_t m_maxKeys;
    mutable std::mutex m_mutex;
    Table m_keys;
    std::list<QString> m_byLastFailure; // oldest last failure first
};

} // namespace corvalind::server
