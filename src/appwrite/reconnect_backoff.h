#pragma once

#include <chrono>
#include <functional>

namespace corvalind::appwrite {

// When a dropped realtime connection is tried again. The wait doubles with every attempt that failed in a row, up
// to a cap, and each client waits a random part of it: the workstations a stopped server cut off together neither
// come back in the same instant nor keep knocking once a second at a server that is full. A server that said it is
// full (close code 1013) is given a longer first wait than a connection that merely broke.
struct ReconnectBackoff
{
    std::chrono::milliseconds first{1'000};
    std::chrono::milliseconds firstWhenFull{5'000};
    std::chrono::milliseconds cap{60'000};

    // The wait before attempt `attempt` (1-based): between half the attempt's step and the whole step, where `spread`
    // (0 to 1) says.
    std::chrono::milliseconds delay(int attempt, bool serverFull, double spread) const;
};

// Keeps the wait before the next attempt: a QTimer in the application, a test's hand in tests, which step through
// the waits without spending them.
class RetryTimer
{
public:
    virtual ~RetryTimer() = default;
    // Runs `due` once after `wait`, in place of a wait still pending.
    virtual void start(std::chrono::milliseconds wait, std::function<void()> due) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

} // namespace corvalind::appwrite
