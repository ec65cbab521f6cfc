/*
 * Works out which visitor a call without sign-in counts against, and keeps the counts of failed
 * guesses and kiosk intakes. An address is chosen first, then reduced to a key, and the limiters
 * count by that key. Callers ask before the guarded step and report its outcome afterwards; asking
 * only peeks and adds nothing to a count.
 */
#include "server/functions/back_office/visitor_limits.h"

#include "server/functions/function_input.h"

#include <QHostAddress>

#include <algorithm>
#include <optional>

namespace corvalind::server::back_office {

namespace {

// The web program's longest visitor: an IPv6 address with its zone.
constexpr qsizetype kMaxVisitorLength = 64;
// What a call without any address counts against, so that it is counted all the same.
const QString kNoAddress = QStringLiteral("ohne Adresse");

// An IPv4 address also when it arrives mapped into IPv6; none when the text is no address.
std::optional<QHostAddress> parsedAddress(const QString &text)
{
    QHostAddress address;
    if (!address.setAddress(text))
        return std::nullopt;
    bool isIpv4 = false;
    // Without this step the mapped IPv4 addresses would all end up as one visitor, since the first
    // eight bytes of the mapped form are zero and only those survive in visitorKey.
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4) : address;
}

bool isLoopback(const QString &text)
{
    // Text that is no address is not loopback, so a call with an unknown connection address cannot
    // name its visitor.
    const std::optional<QHostAddress> address = parsedAddress(text);
    return address && address->isLoopback();
}

} // namespace

QString visitorKey(const QString &address)
{
    const std::optional<QHostAddress> parsed = parsedAddress(address);
    if (!parsed)
        return address.isEmpty() ? kNoAddress : address;
    if (parsed->protocol() != QAbstractSocket::IPv6Protocol)
        return parsed->toString();
    Q_IPV6ADDR bytes = parsed->toIPv6Address();
    // Bytes 0 to 7 are the /64 prefix and stay; bytes 8 to 15 are cleared, so addresses differing
    // only there share a key.
    std::fill(std::begin(bytes.c) + 8, std::end(bytes.c), quint8(0));
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

QString visitorOf(const FunctionRequest &request, const Json &body)
{
    const QString named = function_input::text(body, "clientAddress", kMaxVisitorLength).trimmed();
    const bool fromWebProgram = isLoopback(request.clientAddress);
    // If the web program names nobody, or only blanks, the call counts against the loopback
    // address itself.
    return visitorKey(fromWebProgram && !named.isEmpty() ? named : request.clientAddress);
}

// Each kind gets two limiters under different names. The targets' table has room for 20 × 4000 =
// 80000 keys.
TryLimit::TryLimit(const AttemptLimiterFactory &limiters, const QString &kind)
    : m_visitors(limiters(kind + QStringLiteral("-visitors"), int(kFailuresPerVisitor), kWindowSeconds, kMaxVisitors))
    , m_targets(limiters(kind + QStringLiteral("-targets"), int(kFailuresPerTarget), kWindowSeconds, kMaxTargets))
{ }

bool TryLimit::locked(const QString &visitor, const QString &target)
{
    const std::lock_guard lock(m_mutex);
    const bool visitorLocked = !visitor.isEmpty() && !m_visitors->peek(visitor).allowed;
    return visitorLocked || (!target.isEmpty() && !m_targets->peek(target).allowed);
}

void TryLimit::failed(const QString &visitor, const QString &target)
{
    const std::lock_guard lock(m_mutex);
    if (!visitor.isEmpty())
        m_visitors->hit(visitor);
    if (!target.isEmpty())
        m_targets->hit(target);
}

void TryLimit::succeeded(const QString &target)
{
    const std::lock_guard lock(m_mutex);
    // Only the target is forgiven. The visitor's failures stay, so succeeding at one known target
    // does not buy more guesses at others.
    if (!target.isEmpty())
        m_targets->forget(target);
}

VisitorLimits::VisitorLimits(const AttemptLimiterFactory &limiters)
    : outsideRepairer(limiters, QStringLiteral("outside-repairer"))
    , regularCustomers(limiters, QStringLiteral("regular-customers"))
    , businessCustomers(limiters, QStringLiteral("business-customers"))
    , m_intakes(limiters(QStringLiteral("kiosk-intakes"), kIntakesPerHour, 3600))
{ }

bool VisitorLimits::mayTakeIn(const QString &visitor)
{
    const std::lock_guard lock(m_mutex);
    return m_intakes->peek(visitor).allowed;
}

void VisitorLimits::tookIn(const QString &visitor)
{
    const std::lock_guard lock(m_mutex);
    // Unlike in TryLimit, an empty visitor is not passed over here but counted as a key like any
    // other.
    m_intakes->hit(visitor);
}

std::size_t VisitorLimits::intakeVisitors() const
{
    const std::lock_guard lock(m_mutex);
    return m_intakes->keyCount();
}

} // namespace corvalind::server::back_office
