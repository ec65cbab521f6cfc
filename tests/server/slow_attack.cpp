/*
 * Puts a server on the loopback interface under two loads: slow connections that one thread keeps
 * open with a trickle of bytes, and well-behaved clients, each on its own thread, that time their
 * answers. Both gather results under a mutex, and these are complete only after stop() for the
 * first and join() for the second.
 */
#include "slow_attack.h"

#include "loopback_socket.h"

#include <poll.h>

#include <algorithm>
#include <memory>

namespace corvalind::testing {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A place for one connection, empty between a close and `reopen`. `kind` points into the list
// given to run(), which must not change meanwhile.
struct Slot
{
    const SlowKind *kind;
    std::unique_ptr<LoopbackSocket> socket;
    Clock::time_point nextByte;
    Clock::time_point reopen;
    bool news = false; // something arrived, or it opened
};

// One look at all open sockets, so that only those with news are read: a call for each socket in each round would
// cost this thread more than the server it floods.
void lookAt(std::vector<Slot> &slots)
{
    std::vector<pollfd> watched;
    std::vector<Slot *> watchedSlots;
    for (Slot &slot : slots) {
        // A socket that is no longer open cannot be watched, so it counts as news itself and run()
        // still looks at it.
        slot.news = slot.socket && !slot.socket->isOpen();
        if (!slot.socket || !slot.socket->isOpen())
            continue;
        // A connection still being made turns writable once it succeeds or fails; an established
        // one turns readable on data and on the server's close.
        watched.push_back({slot.socket->descriptor(), short(slot.socket->isConnected() ? POLLIN : POLLOUT), 0});
        watchedSlots.push_back(&slot);
    }
    if (::poll(watched.data(), nfds_t(watched.size()), 0) <= 0)
        return;
    for (std::size_t i = 0; i < watched.size(); ++i)
        watchedSlots[i]->news = watched[i].revents != 0;
}

} // namespace

// The thread starts here and uses the other members, so m_thread has to stay declared last. The
// lambda owns the kinds for as long as run() refers to them.
SlowAttack::SlowAttack(quint16 port, std::vector<SlowKind> kinds, int perKind, milliseconds period,
                       milliseconds reopenAfter)
    : m_thread([this, port, kinds = std::move(kinds), perKind, period, reopenAfter] {
        run(port, kinds, perKind, period, reopenAfter);
    })
{ }

// A second call, such as the destructor's, finds nothing to join. When it returns, run() has also
// noted the connections still open.
void SlowAttack::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

milliseconds SlowAttack::longestHold(const char *kind) const
{
    const std::lock_guard lock(m_mutex);
    milliseconds longest{0};
    for (const Held &held : m_history)
        if (std::string_view(held.kind) == kind)
            longest = std::max(longest, held.lifetime);
    return longest;
}

int SlowAttack::timedOut() const
{
    const std::lock_guard lock(m_mutex);
    return int(std::count_if(m_history.begin(), m_history.end(), [](const Held &held) { return held.timedOut; }));
}

void SlowAttack::run(quint16 port, const std::vector<SlowKind> &kinds, int perKind, milliseconds period,
                     milliseconds reopenAfter)
{
    // A connection refused at once holds nothing; the others are what the deadlines are about.
    const auto note = [this](const Slot &slot) {
        if (!slot.socket->isConnected() || slot.socket->received().startsWith("HTTP/1.1 503"))
            return;
        const std::lock_guard lock(m_mutex);
        // The name is kept as a pointer, so its text must outlive this object.
        m_history.push_back({slot.kind->name, elapsedSince(slot.socket->connectedAt()),
                             slot.socket->received().startsWith("HTTP/1.1 408")});
    };
    std::vector<Slot> slots;
    for (const SlowKind &kind : kinds)
        for (int i = 0; i < perKind; ++i)
            slots.push_back({&kind, nullptr, {}, {}, false});
    while (!m_stop) {
        lookAt(slots);
        for (Slot &slot : slots) {
            if (!slot.socket && Clock::now() >= slot.reopen) {
                // Opened without waiting, since one slow connect would hold up all the other slots
                // on this thread.
                slot.socket = std::make_unique<LoopbackSocket>(slot.kind->from, port, false);
                slot.nextByte = Clock::now() + period;
                slot.socket->send(slot.kind->opening);
                continue;
            }
            if (!slot.socket)
                continue;
            if (slot.news)
                slot.socket->poll();
            if (slot.socket->closedByServer()) {
                note(slot);
                slot.socket.reset();
                slot.reopen = Clock::now() + reopenAfter;
            } else if (Clock::now() >= slot.nextByte) {
                slot.socket->send(slot.kind->trickle);
                // Counted from the planned time, so delays do not add up: with a period of 1000
                // ms, a trickle sent at 1007 is followed by one due at 2000, not 2007.
                slot.nextByte += period;
            }
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
    // Without these the connections held longest, those never closed, would be missing from
    // longestHold().
    for (Slot &slot : slots)
        if (slot.socket)
            note(slot);
}

Clients::Clients(quint16 port, const std::vector<Errand> &errands, milliseconds duration)
{
    for (const Errand &errand : errands)
        m_threads.emplace_back([this, port, errand, duration] { run(port, errand, duration); });
}

void Clients::join()
{
    for (std::thread &thread : m_threads)
        if (thread.joinable())
            thread.join();
}

std::vector<milliseconds> Clients::latencies() const
{
    const std::lock_guard lock(m_mutex);
    return m_latencies;
}

void Clients::run(quint16 port, const Errand &errand, milliseconds duration)
{
    // Gathered here and handed over once at the end, so that no client waits for the mutex between
    // its requests.
    std::vector<milliseconds> mine;
    // A new connection is opened without waiting: a server that takes none in is then told by the answer's time.
    const auto open = [&] { return std::make_unique<LoopbackSocket>("127.0.0.1", port, !errand.newConnections); };
    std::unique_ptr<LoopbackSocket> socket = errand.newConnections ? nullptr : open();
    const auto take = [&](const Step &step) {
        const Clock::time_point start = Clock::now();
        if (errand.newConnections)
            socket = open();
        const bool answered = socket->send(step.request) && socket->readAnswer(milliseconds(3000)) == step.status;
        mine.push_back(answered ? elapsedSince(start) : kFailed);
        // On a fresh connection a late answer to this request cannot be taken for the answer to
        // the next.
        if (!answered)
            socket = open();
        std::this_thread::sleep_for(milliseconds(10));
    };
    for (const Step &step : errand.opening)
        take(step);
    // The time starts after the opening steps and is checked only between full passes, so a client
    // may run over it.
    const Clock::time_point end = Clock::now() + duration;
    while (Clock::now() < end)
        for (const Step &step : errand.repeated)
            take(step);
    const std::lock_guard lock(m_mutex);
    m_latencies.insert(m_latencies.end(), mine.begin(), mine.end());
    // Raised after the values are in, so that finished() means latencies() has them all.
    ++m_finished;
}

milliseconds elapsedSince(Clock::time_point start)
{
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

milliseconds percentile(std::vector<milliseconds> values, int percent)
{
    if (values.empty())
        return Clients::kFailed;
    std::sort(values.begin(), values.end());
    // The rank is rounded up: 50 percent of 10 values gives 599 / 100 = 5, index 4, and 95 percent
    // gives 1049 / 100 = 10, index 9. `percent` must be from 1 to 100. Failed answers sort last
    // and so show in the high percentiles.
    return values[(values.size() * std::size_t(percent) + 99) / 100 - 1];
}

} // namespace corvalind::testing
