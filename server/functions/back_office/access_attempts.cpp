/*
 * Counts recent failures per key and tells whether a key is locked, judged by the time the caller
 * passes in. A map holds each key's failure times and a list holds the keys by how recently they
 * failed. A map entry keeps the iterator of its list node, so the two must change together, under
 * the one mutex. The private helpers take no lock and rely on the public methods holding it.
 */
#include "server/functions/back_office/access_attempts.h"

#include <algorithm>

namespace corvalind::server {

// At least one key must fit: with a limit of 0, makeRoom() would go on after the table is empty
// and read the front of an empty list.
AccessAttempts::AccessAttempts(std::size_t allowedFailures, std::size_t maxKeys)
    : m_allowedFailures(allowedFailures)
    , m_maxKeys(std::max<std::size_t>(1, maxKeys))
{ }

AccessAttempts::Table::iterator AccessAttempts::current(const QString &key, qint64 now)
{
    const auto found = m_keys.find(key);
    if (found == m_keys.end())
        return found;
    std::deque<qint64> &times = found->second.times;
    // With five failures allowed, failures at minutes 0 to 4 lock a key until minute 15, when the
    // first drops out and four are left.
    while (!times.empty() && now - times.front() >= kWindowMs)
        times.pop_front();
    if (!times.empty())
        return found;
    forget(found);
    return m_keys.end();
}

void AccessAttempts::forget(Table::iterator entry)
{
    // The list node goes first, because its iterator is stored in the map entry that is destroyed
    // next.
    m_byLastFailure.erase(entry->second.recency);
    m_keys.erase(entry);
}

void AccessAttempts::forgetPassed(qint64 now)
{
    // The keys are in the order of their last failures, so the passed ones are at the front.
    while (!m_byLastFailure.empty()) {
        const auto oldest = m_keys.find(m_byLastFailure.front());
        if (now - oldest->second.times.back() < kWindowMs)
            return;
        forget(oldest);
    }
}

void AccessAttempts::makeRoom(qint64 now)
{
    forgetPassed(now);
    while (m_keys.size() >= m_maxKeys)
        forget(m_keys.find(m_byLastFailure.front()));
}

bool AccessAttempts::locked(const QString &key, qint64 now)
{
    const std::lock_guard lock(m_mutex);
    forgetPassed(now);
    const auto found = current(key, now);
    return found != m_keys.end() && found->second.times.size() >= m_allowedFailures;
}

void AccessAttempts::failed(const QString &key, qint64 now)
{
    const std::lock_guard lock(m_mutex);
    auto found = current(key, now);
    if (found == m_keys.end()) {
        // Room is made before the key is added, so the new key cannot be the one that gives way.
        makeRoom(now);
        found = m_keys.emplace(key, Failures{{}, m_byLastFailure.end()}).first;
    } else {
        m_byLastFailure.erase(found->second.recency);
    }
    found->second.recency = m_byLastFailure.insert(m_byLastFailure.end(), key);
    // A locked key's further failures would only lengthen its lock, and the count stays small.
    if (found->second.times.size() < m_allowedFailures)
        found->second.times.push_back(now);
}

void AccessAttempts::succeeded(const QString &key)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_keys.find(key);
    if (found != m_keys.end())
        forget(found);
}

std::size_t AccessAttempts::trackedKeys() const
{
    const std::lock_guard lock(m_mutex);
    return m_keys.size();
}

} // namespace corvalind::server
