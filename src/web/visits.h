#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace corvalind::web {

// One browser's visit: what its pages keep between requests (their state holders), found again by the
// visit's cookie. The browser holds nothing but the cookie's random id.
struct Visit
{
    QByteArray id;
    QString client; // the address it was opened from, by the shared address rule
    qint64 lastSeenMs = 0;
    std::map<QString, std::shared_ptr<void>> holders;
    // The holders that keep something of the visitor (typed data, an intake under way, an open job): such a
    // visit never gives way to a newcomer, only to its idle time.
    std::set<QString> keeping;

    bool keeps() const { return !keeping.empty(); }
    void setKeeps(const QString &key, bool keeps)
    {
        if (keeps)
            keeping.insert(key);
        else
            keeping.erase(key);
    }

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

// The live visits, bounded in all and per client address, so memory stays bounded whatever clients do. A visit
// idle for longer than the idle time is gone. A new visit takes the place of the visit idle longest that keeps
// nothing (its client's own, once that client holds its share); when every candidate keeps something, the
// newcomer is refused: a flood of new visitors never ends a visit that holds a visitor's input.
class Visits
{
public:
    static constexpr const char *kCookieName = "corvalind_visit";

    using Clock = std::function<qint64()>; // milliseconds
    Visits(std::size_t maxVisits, std::chrono::milliseconds idleTime, Clock clock = {},
           std::size_t maxVisitsPerClient = 64);

    // The visit the request's cookie names, touched; none when unknown or expired.
    std::shared_ptr<Visit> find(const QByteArray &cookieValue);
    // A new visit for the client; none when there is no room for it.
    std::shared_ptr<Visit> open(const QString &client = {});
    // Forgets every expired visit.
    void sweep();
    std::size_t size() const { return m_visits.size(); }

    // The Set-Cookie value for the visit: HttpOnly, SameSite=Lax, the whole site; Secure behind TLS.
    QByteArray cookieFor(const Visit &visit, bool secure) const;

private:
    qint64 now() const;
    bool expired(const Visit &visit, qint64 nowMs) const;
    // Ends the idlest visit that keeps nothing, of the client when one is named; false when there is none.
    bool makeRoom(const QString *client);

    std::size_t m_maxVisits;
    std::size_t m_maxVisitsPerClient;
    std::chrono::milliseconds m_idleTime;
    Clock m_clock;
    std::map<QByteArray, std::shared_ptr<Visit>> m_visits;
};

} // namespace corvalind::web
