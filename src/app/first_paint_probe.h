#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>

namespace corvalind {

// A measurement hook for the start-up benchmark (bench/app), not a feature: once a widget the predicate
// accepts has been painted and the paint pass has reached the window system, it prints
// "first-paint <nanoseconds>" on the standard output, read from the monotonic clock that every process of the
// machine shares, and ends the event loop. The benchmark compares the line with the moment it started the
// process. Header-only, so the benchmark's minimal reference window uses the very same hook.
class FirstPaintProbe : public QObject
{
public:
    // The command line option that turns the hook on in the application; not shown to users.
    static constexpr const char *option = "--exit-after-first-paint";

    explicit FirstPaintProbe(std::function<bool(QObject *)> painted)
        : QObject(QCoreApplication::instance())
        , m_painted(std::move(painted))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_seen || !m_painted(watched))
            return false;
        m_seen = true;
        // Queued behind the rest of this paint pass, which ends with the flush to the window system.
        QTimer::singleShot(0, this, [] {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::printf("first-paint %lld\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
        return false;
    }

private:
    std::function<bool(QObject *)> m_painted;
    bool m_seen = false;
};

} // namespace corvalind
