/*
 * Repeats one round of requests on a background thread and times each answer. The waits are shared
 * under a mutex and the counters are atomic, so a test can read them while the thread still runs.
 */
#include "paced_client.h"

#include "loopback_socket.h"
#include "raw_socket.h"

#include "corvalind/backend_ids.h"

#include <algorithm>
#include <memory>

namespace corvalind::testing {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The thread holds its own copy of the round, so the reference run() takes stays valid until the
// join. m_thread is declared last, so the members run() uses exist before it starts.
PacedClient::PacedClient(quint16 port, std::vector<Step> round, milliseconds pace)
    : m_thread([this, port, round = std::move(round), pace] { run(port, round, pace); })
{ }

void PacedClient::stop()
{
    // The flag is read between rounds only, so a round under way is finished first.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

std::vector<milliseconds> PacedClient::waits() const
{
    const std::lock_guard lock(m_mutex);
    return m_waits;
}

void PacedClient::run(quint16 port, const std::vector<Step> &round, milliseconds pace)
{
    const auto open = [port] { return std::make_unique<LoopbackSocket>("127.0.0.1", port); };
    std::unique_ptr<LoopbackSocket> socket = open();
    Clock::time_point due = Clock::now();
    while (!m_stop) {
        for (const Step &step : round) {
            const Clock::time_point sent = Clock::now();
            const bool answered = socket->send(step.request) && socket->readAnswer(kGiveUp) == step.status;
            {
                const std::lock_guard lock(m_mutex);
                m_waits.push_back(answered ? elapsedSince(sent) : kGiveUp);
            }
            // A new connection keeps a late answer from being taken for the next request's.
            if (!answered) {
                ++m_failed;
                socket = open();
            }
        }
        ++m_rounds;
        // At a pace of 100 ms, a 30 ms round leaves 70 ms to sleep; a 250 ms round makes the next
        // due now, so missed rounds are not made up in a burst.
        due = std::max(due + pace, Clock::now());
        // The watcher's pace, not a wait for the server: stop() ends it within one period.
        std::this_thread::sleep_until(due);
    }
}

std::vector<Step> watchingRound(const ShopProcess &shop)
{
    const QByteArray project = "X-Appwrite-Project: " + QByteArray(backend_ids::kProject) + "\r\n";
    const QByteArray signedIn = project + "X-Appwrite-Session: " + shop.session.toUtf8() + "\r\n";
    const QString page = QStringLiteral("/v1/databases/%1/collections/%2/documents")
                             .arg(shop.databaseId, QLatin1String(backend_ids::collection::kConditions)) +
        RawHttp::queryString({Json{{"method", "limit"}, {"values", {5}}}});
    return {{rawRequest("GET", "/v1/health", project)}, {rawRequest("GET", page.toUtf8(), signedIn)}};
}

} // namespace corvalind::testing
