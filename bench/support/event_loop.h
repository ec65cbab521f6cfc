#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <stdexcept>

namespace corvalind::bench {

// Turns this thread's event loop in slices of `sliceMs` until `done` holds; throws after ten seconds.
inline void spinUntil(const std::function<bool()> &done, int sliceMs = 1)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
    if (!done())
        throw std::runtime_error("timed out");
}

} // namespace corvalind::bench
