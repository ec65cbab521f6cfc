#pragma once

#include <QString>

#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace corvalind::server {

// Failed password checks per store and address. Five within a quarter of an hour lock the address until the
// oldest of them is a quarter of an hour old, so guessing a business password is too slow to succeed.
// What is kept stays bounded whatever addresses are tried: an address whose failures are all older is
// forgotten, and a store keeps at most kMaxAddressesPerStore; a further address of that store waits like a
// locked one until room is free again.
class AccessAttempts
{
public:
    static constexpr std::size_t kAllowedFailures = 5;
    static constexpr qint64 kWindowMs = 15 * 60 * 1000;
    static constexpr std::size_t kMaxAddressesPerStore = 1000;

    explicit AccessAttempts(std::size_t allowedFailures = kAllowedFailures)
        : m_allowedFailures(allowedFailures)
    { }

    bool locked(const std::string &store, const QString &address, qint64 now);
    void failed(const std::string &store, const QString &address, qint64 now);
    void succeeded(const std::string &store, const QString &address);
    std::size_t trackedAddresses() const;

private:
    using Failures = std::map<QString, std::deque<qint64>>;
    // The store's addresses, their failures of the window only; none is left without a failure.
    Failures &current(const std::string &store, qint64 now);

    std::size_t m_allowedFailures;
    mutable std::mutex m_mutex;
    std::map<std::string, Failures> m_stores;
};

} // namespace corvalind::server
