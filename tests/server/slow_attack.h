#pragma once

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace corvalind::testing {

// One kind of slow client: what it sends at once from its address, then `trickle` once per period, for ever.
struct SlowKind
{
    const char *name;
    const char *from;
    QByteArray opening;
    QByteArray trickle;
};

// Many connections of each slow kind, opened again `reopenAfter` after the server closed one, on a thread of their
// own.
class SlowAttack
{
public:
    SlowAttack(quint16 port, std::vector<SlowKind> kinds, int perKind, std::chrono::milliseconds period,
               std::chrono::milliseconds reopenAfter = std::chrono::milliseconds(100));
    ~SlowAttack() { stop(); }
    SlowAttack(const SlowAttack &) = delete;
    SlowAttack &operator=(const SlowAttack &) = delete;

    void stop();
    // The longest time the server let one admitted slow connection live, per kind (open ones counted at stop).
    std::chrono::milliseconds longestHold(const char *kind) const;
    int timedOut() const;

private:
    struct Held
    {
        const char *kind;
        std::chrono::milliseconds lifetime;
        bool timedOut;
    };

    void run(quint16 port, const std::vector<SlowKind> &kinds, int perKind, std::chrono::milliseconds period,
             std::chrono::milliseconds reopenAfter);

    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<Held> m_history;
    std::thread m_thread;
};

// A request and the status its answer must have.
struct Step
{
    QByteArray request;
    int status = 200;
};

// What one well-behaved client does on its kept-alive connection from 127.0.0.1: its opening steps once, then
// its repeated steps again and again until the time is up.
struct Errand
{
    std::vector<Step> opening;
    std::vector<Step> repeated;
    // Each request on a connection of its own, whose opening counts in its time: being let in is timed too.
    bool newConnections = false;
};

// Well-behaved clients, each on its own thread, timing every answer. An answer that does not come within three
// seconds or has another status counts as taking for ever.
class Clients
{
public:
    static constexpr std::chrono::milliseconds kFailed{1'000'000};

    Clients(quint16 port, const std::vector<Errand> &errands, std::chrono::milliseconds duration);
    ~Clients() { join(); }
    Clients(const Clients &) = delete;
    Clients &operator=(const Clients &) = delete;

    void join();
    bool finished() const { return m_finished == int(m_threads.size()); }
    std::vector<std::chrono::milliseconds> latencies() const;

private:
    void run(quint16 port, const Errand &errand, std::chrono::milliseconds duration);

    mutable std::mutex m_mutex;
    std::vector<std::chrono::milliseconds> m_latencies;
    std::atomic<int> m_finished{0};
    std::vector<std::thread> m_threads;
};

std::chrono::milliseconds elapsedSince(std::chrono::steady_clock::time_point start);

// The latency below which `percent` of the values lie; kFailed for none.
std::chrono::milliseconds percentile(std::vector<std::chrono::milliseconds> values, int percent);

} // namespace corvalind::testing
