#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>

namespace corvalind::testing {

// Turns the event loop until done() holds or the time is up; answers whether it holds. The default time only ends a
// wait that would never end: a machine under load (the suite beside another build) may take many seconds for what
// an idle one does at once, and a test waits for what it checks, not for a time.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 30000)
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
