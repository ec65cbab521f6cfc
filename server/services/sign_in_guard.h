#pragma once

#include "server/services/attempt_limiter.h"

#include <memory>

namespace corvalind::server {

// What an e-mail sign-in passes before any password is hashed: field lengths capped as the real service caps
// them (so nothing unbounded is ever kept), the service's own 10 attempts per hour and e-mail, and at most
// 30 failed attempts per 10 minutes and client address, unknown e-mails included, so nobody keeps the hashing
// threads busy by trying ever new addresses. Servers sharing a database count in it, so neither budget grows with
// the number of servers.
//
// An e-mail's count is never pushed out by other e-mails, however many are tried (AttemptLimiter), so a flood of
// made-up e-mails gives no account its ten tries back. Each address may also make at most 60 attempts an hour, the
// e-mails' window: every e-mail within its window was tried by an address still counted, so the e-mails' table, with
// room for every address's hour, cannot fill before the addresses' table, and that takes kMaxAddresses addresses.
// Fewer addresses, however much they send, lock out nobody but themselves.
class SignInGuard
{
public:
    static constexpr qsizetype kMaxEmailLength = 320; // 64 local part + @ + 255 domain
    static constexpr qsizetype kMinPasswordLength = 8;
    static constexpr qsizetype kMaxPasswordLength = 256;
    static constexpr int kAttemptsPerEmail = 10;
    static constexpr int kAttemptsPerAddress = 60;
    static constexpr qint64 kEmailWindowSeconds = 3600;
    static constexpr std::size_t kMaxAddresses = 2000;

    // Counts in memory.
    SignInGuard();
    explicit SignInGuard(const AttemptLimiterFactory &limiters);

    // Throws ApiError 400 general_argument_invalid.
    static void checkFields(const QString &email, const QString &password);
    // Counts the attempt; not allowed when the address or the e-mail is at its limit, or the address's table full.
    AttemptLimiter::Result admit(const QString &email, const QString &clientAddress);
    void failed(const QString &clientAddress);

    std::size_t keptKeys() const
    {
        return m_byEmail->keyCount() + m_attemptsByAddress->keyCount() + m_failuresByAddress->keyCount();
    }
    const AttemptLimiter &emails() const { return *m_byEmail; }

private:
    std::unique_ptr<AttemptLimiter> m_byEmail;
    std::unique_ptr<AttemptLimiter> m_attemptsByAddress;
    std::unique_ptr<AttemptLimiter> m_failuresByAddress;
};

} // namespace corvalind::server
