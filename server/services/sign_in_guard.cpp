/*
 * Limits e-mail sign-ins with three counters: tries per e-mail, tries per client address and
 * failures per client address. admit must run before the password is checked, and the caller must
 * report a wrong one through failed, because admit only reads the failure count.
 */
#include "server/services/sign_in_guard.h"

#include "server/http/api_error.h"
#include "server/services/rate_limiter.h"

namespace corvalind::server {

SignInGuard::SignInGuard()
    : SignInGuard(RateLimiter::factory())
{ }

// The e-mail table has room for 60 x 2000 = 120000 keys, one for each try the address table can
// admit in the same hour.
SignInGuard::SignInGuard(const AttemptLimiterFactory &limiters)
    : m_byEmail(limiters(QStringLiteral("sign-in-email"), kAttemptsPerEmail, kEmailWindowSeconds,
                         std::size_t(kAttemptsPerAddress) * kMaxAddresses))
    , m_attemptsByAddress(
          limiters(QStringLiteral("sign-in-attempts"), kAttemptsPerAddress, kEmailWindowSeconds, kMaxAddresses))
    , m_failuresByAddress(limiters(QStringLiteral("sign-in-failures"), 30, 600, kMaxAddresses))
{ }

void SignInGuard::checkFields(const QString &email, const QString &password)
{
    if (email.isEmpty() || email.size() > kMaxEmailLength || !email.contains(u'@'))
        throw ApiError::argumentInvalid(QStringLiteral("Invalid `email` param: Value must be a valid email address"));
    if (password.size() < kMinPasswordLength || password.size() > kMaxPasswordLength)
        throw ApiError::argumentInvalid(
            QStringLiteral("Invalid `password` param: Password must be between 8 and 256 characters long."));
}

AttemptLimiter::Result SignInGuard::admit(const QString &email, const QString &clientAddress)
{
    // Only peeked at, so a refusal here uses up no try.
    const AttemptLimiter::Result failures = m_failuresByAddress->peek(clientAddress);
    if (!failures.allowed)
        return failures;
    // Counted before the e-mail, so a refused address cannot use up an account's ten tries.
    const AttemptLimiter::Result attempts = m_attemptsByAddress->hit(clientAddress);
    if (!attempts.allowed)
        return attempts;
    return m_byEmail->hit(QStringLiteral("email:") + email);
}

void SignInGuard::failed(const QString &clientAddress) { m_failuresByAddress->hit(clientAddress); }

} // namespace corvalind::server
