#pragma once

#include <functional>
#include <vector>

namespace corvalind::server {

// The steps a connection runs once its outermost transaction has committed, in the order registered, and drops
// when it rolls back. A step that throws is logged and does not keep the others from running: the data is
// committed either way.
class AfterCommit
{
public:
    void add(std::function<void()> step) { m_steps.push_back(std::move(step)); }
    void drop() noexcept { m_steps.clear(); }
    // Runs the steps registered so far. They are taken first: a step may run a transaction with steps of its own.
    void run();
    // Runs one step as run() runs each: a failure is logged, not thrown.
    static void runLogged(const std::function<void()> &step);

private:
    std::vector<std::function<void()>> m_steps;
};

} // namespace corvalind::server
