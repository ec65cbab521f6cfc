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

const QTimeZone &shopZone()
{
    static const QTimeZone germany(QByteArrayLiteral("Europe/Berlin"));
    static const QTimeZone zone = germany.isValid() ? germany : QTimeZone::systemTimeZone();
    return zone;
}
} // namespace

QTimeZone Clock::timeZone() { return state().zone.value_or(shopZone()); }

QDateTime Clock::nowUtc()
{
    if (state().fixedNow)
        return state().fixedNow->toUTC();
    return QDateTime::currentDateTimeUtc();
}

QDateTime Clock::now() { return toLocal(nowUtc()); }

QDateTime Clock::toLocal(const QDateTime &instant) { return instant.toTimeZone(timeZone()); }

QDate Clock::dateOf(const QDateTime &instant) { return toLocal(instant).date(); }

QDateTime Clock::startOfDay(const QDate &day) { return day.startOfDay(timeZone()); }

QDateTime Clock::onDay(const QDateTime &instant, const QDate &day)
{
    const QTime time = toLocal(instant).time();
    const QDateTime there(day, time, timeZone());
    if (there.isValid())
        return there;
    // A time the clocks skip when they go forward is no date at all: it is read with the offset before the change,
    // as the clocks do, so 02:30 becomes 03:30 of the same day.
    const QTimeZone before(timeZone().offsetFromUtc(startOfDay(day)));
    return QDateTime(day, time, before).toTimeZone(timeZone());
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
