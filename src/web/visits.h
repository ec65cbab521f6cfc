#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace corvalind::web {

// One browser's visit: what its pages keep between requests (their state holders), found again by the
// visit's cookie. The browser holds nothing but the cookie's random id.
struct Visit
{
    QByteArray id;
    qint64 lastSeenMs = 0;
    std::map<QString, std::shared_ptr<void>> holders;

    // The page's state holder under `key`, made by `make` when the visit has none yet.
    template <typename Holder>
    std::shared_ptr<Holder> holder(const QString &key, const std::function<std::shared_ptr<Holder>()> &make)
    {
        auto &slot = holders[key];
        if (!slot)
            slot = make();
        return std::static_pointer_cast<Holder>(slot);
    }
};

// The live visits. A visit idle for longer than the idle time is gone; at the cap the visit idle longest makes
// room for a new one, so memory stays bounded whatever clients do.
class Visits
{
public:
    static constexpr const char *kCookieName = "corvalind_visit";

    using Clock = std::function<qint64()>; // milliseconds
    Visits(std::size_t maxVisits, std::chrono::milliseconds idleTime, Clock clock = {});

    // The visit the request's cookie names, touched; none when unknown or expired.
    std::shared_ptr<Visit> find(const QByteArray &cookieValue);
    std::shared_ptr<Visit> open();
    // Forgets every expired visit.
    void sweep();
    std::size_t size() const { return m_visits.size(); }

    // The Set-Cookie value for the visit: HttpOnly, SameSite=Lax, the whole site; Secure behind TLS.
    QByteArray cookieFor(const Visit &visit, bool secure) const;

private:
    qint64 now() const;
    bool expired(const Visit &visit, qint64 nowMs) const;

    std::size_t m_maxVisits;
    std::chrono::milliseconds m_idleTime;
    Clock m_clock;
    std::map<QByteArray, std::shared_ptr<Visit>> m_visits;
};

} // namespace corvalind::web
