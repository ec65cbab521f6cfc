#include "core/utils/clock.h"

namespace corvalind {

namespace {
struct ClockState
{
    std::optional<QDateTime> fixedNow;
    std::optional<QTimeZone> zone;
};

ClockState &state()
{
    static ClockState instance;
    return instance;
}
} // namespace

QTimeZone Clock::timeZone() { return state().zone.value_or(QTimeZone::systemTimeZone()); }

QDateTime Clock::nowUtc()
{
    if (state().fixedNow)
        return state().fixedNow->toUTC();
    return QDateTime::currentDateTimeUtc();
}

QDateTime Clock::now() { return toLocal(nowUtc()); }

QDateTime Clock::toLocal(const QDateTime &instant)
{
    if (!state().zone)
        return instant.toLocalTime();
    return instant.toTimeZone(*state().zone);
}

void Clock::setFixedNow(const QDateTime &instant) { state().fixedNow = instant; }
void Clock::setTimeZone(const QTimeZone &zone) { state().zone = zone; }
void Clock::reset() { state() = {}; }

ScopedClock::ScopedClock(const QDateTime &fixedNow, const QTimeZone &zone)
{
    Clock::setTimeZone(zone);
    Clock::setFixedNow(fixedNow);
}

ScopedClock::~ScopedClock() { Clock::reset(); }

} // namespace corvalind
