/*
 * Runs callbacks once after a delay, each on a single-shot QTimer found by its id, and tells a
 * monotonic time. A timer leaves the map when it fires or is cancelled.
 */
#include "widgets/widget_clock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace corvalind {

namespace {
qint64 monotonicMs()
{
    // Started by the first call and shared by all clocks, so their times can be compared.
    static QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}
} // namespace

TimerClock::TimerClock(QObject *parent)
    : QObject(parent)
{ }

qint64 TimerClock::nowMs() const { return monotonicMs(); }

int TimerClock::schedule(std::chrono::milliseconds delay, std::function<void()> callback)
{
    const int id = m_nextId++;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, id, timer, callback = std::move(callback)] {
        // The entry goes before the callback runs, so cancelling this id from inside it does
        // nothing.
        m_timers.erase(id);
        timer->deleteLater();
        callback();
    });
    m_timers[id] = timer;
    timer->start(delay);
    return id;
}

void TimerClock::cancel(int id)
{
    const auto found = m_timers.find(id);
    if (found == m_timers.end())
        return;
    if (found->second) {
        found->second->stop();
        found->second->deleteLater();
    }
    m_timers.erase(found);
}

} // namespace corvalind
