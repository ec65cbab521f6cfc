#pragma once

#include <QDateTime>
#include <QTimeZone>

#include <optional>

namespace corvalind {

// The process's notion of "now" and of the local time zone. Production reads the system; tests pin both,
// so date-dependent behaviour (greetings, years, log lines, maintenance dates) is reproducible.
class Clock
{
public:
    static QDateTime now(); // in the local zone of the clock
    static QDateTime nowUtc();
    static QTimeZone timeZone();
    static QDate today() { return now().date(); }

    static void setFixedNow(const QDateTime &instant);
    static void setTimeZone(const QTimeZone &zone);
    static void reset();

    // Converts any instant to the clock's local zone.
    static QDateTime toLocal(const QDateTime &instant);
};

// Restores the real clock when it leaves scope; for tests.
class ScopedClock
{
public:
    explicit ScopedClock(const QDateTime &fixedNow, const QTimeZone &zone = QTimeZone::utc());
    ~ScopedClock();
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;
};

} // namespace corvalind
