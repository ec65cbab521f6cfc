/*
 * Runs the registered steps one by one, each behind its own catch, so a failure ends that step
 * alone.
 */
#include "server/storage/after_commit.h"

#include <QtDebug>

#include <exception>

namespace corvalind::server {

void AfterCommit::run()
{
    if (m_steps.empty())
        return;
    const std::vector<std::function<void()>> steps = std::move(m_steps);
    // A moved-from vector has no promised content; clearing it lets steps added meanwhile start
    // from an empty list.
    m_steps.clear();
    for (const auto &step : steps)
        runLogged(step);
}

void AfterCommit::runLogged(const std::function<void()> &step)
{
    try {
        step();
    } catch (const std::exception &error) {
        qWarning("corvalind-server: a step after a commit failed: %s", error.what());
    } catch (...) {
        qWarning("corvalind-server: a step after a commit failed");
    }
}

} // namespace corvalind::server
