#pragma once

#include "widgets/widget_clock.h"

#include <map>
#include <utility>

namespace corvalind::testing {

// A clock that stands still until the test moves it on; what falls due runs in the order of its time.
class ManualClock : public WidgetClock
{
public:
    qint64 nowMs() const override { return m_now; }
    int schedule(std::chrono::milliseconds delay, std::function<void()> callback) override
    {
        const int id = m_nextId++;
        m_due.emplace(std::make_pair(m_now + delay.count(), id), std::move(callback));
        return id;
    }
    void cancel(int id) override
    {
        std::erase_if(m_due, [id](const auto &entry) { return entry.first.second == id; });
    }
    // Moves time on by `ms`, running everything that falls due on the way (also what that schedules).
    void advance(qint64 ms)
    {
        const qint64 end = m_now + ms;
        while (!m_due.empty() && m_due.begin()->first.first <= end) {
            auto first = m_due.begin();
            m_now = first->first.first;
            std::function<void()> callback = std::move(first->second);
            m_due.erase(first);
            callback();
        }
        m_now = end;
    }
    std::size_t pending() const { return m_due.size(); }

private:
    qint64 m_now = 0;
    int m_nextId = 1;
    std::map<std::pair<qint64, int>, std::function<void()>> m_due;
};

} // namespace corvalind::testing
