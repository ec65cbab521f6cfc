#include "server/functions/back_office/access_attempts.h"

namespace corvalind::server {

AccessAttempts::Failures &AccessAttempts::current(const std::string &store, qint64 now)
{
    Failures &failures = m_stores[store];
    for (auto address = failures.begin(); address != failures.end();) {
        std::deque<qint64> &times = address->second;
        while (!times.empty() && now - times.front() >= kWindowMs)
            times.pop_front();
        address = times.empty() ? failures.erase(address) : std::next(address);
    }
    return failures;
}

bool AccessAttempts::locked(const std::string &store, const QString &address, qint64 now)
{
    const std::lock_guard lock(m_mutex);
    Failures &failures = current(store, now);
    const auto found = failures.find(address);
    const bool full = found == failures.end() && failures.size() >= kMaxAddressesPerStore;
    const bool lockedOut = found != failures.end() && found->second.size() >= m_allowedFailures;
    if (failures.empty())
        m_stores.erase(store);
    return full || lockedOut;
}

void AccessAttempts::failed(const std::string &store, const QString &address, qint64 now)
{
    const std::lock_guard lock(m_mutex);
    Failures &failures = current(store, now);
    const auto found = failures.find(address);
    if (found != failures.end())
        found->second.push_back(now);
    else if (failures.size() < kMaxAddressesPerStore)
        failures[address].push_back(now);
}

void AccessAttempts::succeeded(const std::string &store, const QString &address)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_stores.find(store);
    if (found == m_stores.end())
        return;
    found->second.erase(address);
    if (found->second.empty())
        m_stores.erase(found);
}

std::size_t AccessAttempts::trackedAddresses() const
{
    const std::lock_guard lock(m_mutex);
    std::size_t count = 0;
    for (const auto &[store, failures] : m_stores)
        count += failures.size();
    return count;
}

} // namespace corvalind::server
