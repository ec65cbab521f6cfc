#pragma once

#include "slow_attack.h"

#include "support/shop_process.h"

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace corvalind::testing {

// A client that watches the server as a monitor or an open list does: the same requests again and again at a
// steady pace, on a kept-alive connection from 127.0.0.1 and a thread of its own, from its start until stop(). Each
// answer's wait is timed from the request's sending; one that does not come within kGiveUp, or comes with another
// status, counts as kGiveUp and the connection is opened again. A round that took longer than the pace is followed
// at once by the next.
class PacedClient
{
public:
    static constexpr std::chrono::milliseconds kGiveUp{10'000};

    PacedClient(quint16 port, std::vector<Step> round, std::chrono::milliseconds pace);
    ~PacedClient() { stop(); }
    PacedClient(const PacedClient &) = delete;
    PacedClient &operator=(const PacedClient &) = delete;

    void stop();
    int rounds() const { return m_rounds; }
    // Every wait so far, in the order asked.
    std::vector<std::chrono::milliseconds> waits() const;
    // The requests not answered as expected in time.
    int failed() const { return m_failed; }

private:
    void run(quint16 port, const std::vector<Step> &round, std::chrono::milliseconds pace);

    std::atomic<bool> m_stop{false};
    std::atomic<int> m_rounds{0};
    std::atomic<int> m_failed{0};
    mutable std::mutex m_mutex;
    std::vector<std::chrono::milliseconds> m_waits;
    std::thread m_thread;
};

// What a monitor and an open list of the shop ask: the health route, and the first page of the collection the CSV
// import of conditions fills.
std::vector<Step> watchingRound(const ShopProcess &shop);

} // namespace corvalind::testing
