#pragma once

#include "server/services/attempt_limiter.h"

#include <memory>

namespace corvalind::server {

// What an e-mail sign-in passes before any password is hashed: field lengths capped as the real service caps
// them (so nothing unbounded is ever kept), the service's own 10 attempts per hour and e-mail, and at most
// 30 failed attempts per 10 minutes and client address, unknown e-mails included, so nobody keeps the hashing
// threads busy by trying ever new addresses. Servers sharing a database count in it, so neither budget grows with
// the number of servers.
class SignInGuard
{
public:
    static constexpr qsizetype kMaxEmailLength = 320; // 64 local part + @ + 255 domain
    static constexpr qsizetype kMinPasswordLength = 8;
    static constexpr qsizetype kMaxPasswordLength = 256;

    // Counts in memory.
    SignInGuard();
    explicit SignInGuard(const AttemptLimiterFactory &limiters);

    // Throws ApiError 400 general_argument_invalid.
    static void checkFields(const QString &email, const QString &password);
    // Counts the attempt; not allowed when the address or the e-mail is at its limit.
    AttemptLimiter::Result admit(const QString &email, const QString &clientAddress);
    void failed(const QString &clientAddress);

    std::size_t keptKeys() const { return m_byEmail->keyCount() + m_failuresByAddress->keyCount(); }

private:
    std::unique_ptr<AttemptLimiter> m_byEmail;
    std::unique_ptr<AttemptLimiter> m_failuresByAddress;
};

} // namespace corvalind::server
