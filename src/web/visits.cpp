/*
 * Keeps live visits in a map keyed by cookie id and hands them out as shared pointers. Opening one
 * sweeps the expired visits, then makes room under the client's limit and the overall limit before
 * inserting. Finding one restarts its idle time; an expired one is erased on lookup, without
 * waiting for a sweep.
 */
#include "web/visits.h"

#include "core/utils/document_id.h"

#include <QDateTime>

#include <algorithm>

namespace corvalind::web {

// Both limits are at least 1: with 0 an empty map would already count as full, makeRoom would find
// nothing to end, and every newcomer would be refused.
Visits::Visits(std::size_t maxVisits, std::chrono::milliseconds idleTime, Clock clock, std::size_t maxVisitsPerClient)
    : m_maxVisits(std::max<std::size_t>(1, maxVisits))
    , m_maxVisitsPerClient(std::max<std::size_t>(1, maxVisitsPerClient))
    , m_idleTime(idleTime)
    , m_clock(std::move(clock))
{ }

qint64 Visits::now() const { return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch(); }

bool Visits::expired(const Visit &visit, qint64 nowMs) const { return nowMs - visit.lastSeenMs >= m_idleTime.count(); }

std::shared_ptr<Visit> Visits::find(const QByteArray &cookieValue)
{
    const auto found = m_visits.find(cookieValue);
    if (found == m_visits.end())
        return nullptr;
    const qint64 nowMs = now();
    if (expired(*found->second, nowMs)) {
        m_visits.erase(found);
        return nullptr;
    }
    found->second->lastSeenMs = nowMs;
    return found->second;
}

bool Visits::makeRoom(const QString *client)
{
    auto idlest = m_visits.end();
    for (auto it = m_visits.begin(); it != m_visits.end(); ++it) {
        const Visit &visit = *it->second;
        if (visit.keeps() || (client && visit.client != *client))
            continue;
        if (idlest == m_visits.end() || visit.lastSeenMs < idlest->second->lastSeenMs)
            idlest = it;
    }
    if (idlest == m_visits.end())
        return false;
    m_visits.erase(idlest);
    return true;
}

std::shared_ptr<Visit> Visits::open(const QString &client)
{
    sweep();
    const auto ofClient = std::size_t(std::count_if(m_visits.begin(), m_visits.end(),
                                                    [&](const auto &entry) { return entry.second->client == client; }));
    // The client's limit goes first because a place freed here also counts for the whole: at 2000
    // of 2000 visits, ending one of the client's own leaves 1999, so the next check ends nobody
    // else's.
    if (ofClient >= m_maxVisitsPerClient && !makeRoom(&client))
        return nullptr;
    if (m_visits.size() >= m_maxVisits && !makeRoom(nullptr))
        return nullptr;
    auto visit = std::make_shared<Visit>();
    visit->id = newSecret().toLatin1();
    visit->client = client;
    visit->lastSeenMs = now();
    m_visits.emplace(visit->id, visit);
    return visit;
}

void Visits::sweep()
{
    const qint64 nowMs = now();
    std::erase_if(m_visits, [&](const auto &entry) { return expired(*entry.second, nowMs); });
}

QByteArray Visits::cookieFor(const Visit &visit, bool secure) const
{
    QByteArray cookie = QByteArray(kCookieName) + '=' + visit.id + "; Path=/; HttpOnly; SameSite=Lax";
    // Browsers do not send a Secure cookie over plain HTTP, so there every request would open a
    // new visit.
    if (secure)
        cookie += "; Secure";
    return cookie;
}

} // namespace corvalind::web
