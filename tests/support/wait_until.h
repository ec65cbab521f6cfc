#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>

namespace corvalind::testing {

// Turns the event loop until done() holds or the time is up; answers whether it holds.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 8000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

} // namespace corvalind::testing
