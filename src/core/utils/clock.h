#pragma once

#include <QDateTime>
#include <QTimeZone>

#include <optional>

namespace corvalind {

// The process's notion of "now" and of the local time zone. The local zone is the shop's: every day, month and
// year the shop sees or counts by (documents, the editors' dates, statistics months, sales) is read in it, so a
// job taken in at half past midnight belongs to the day it was taken in, whatever zone the computer or the
// backend (UTC) keeps. The shop's records name no zone; a German shop keeps its books in Europe/Berlin, so that is
// the zone unless a test pins another (and the system's zone only where the time zone database lacks it).
// Production reads the system's time; tests pin both, so date-dependent behaviour is reproducible.
class Clock
{
public:
    static QDateTime now(); // in the local zone of the clock
    static QDateTime nowUtc();
    static QTimeZone timeZone();
    static QDate today() { return now().date(); }

    // The shop's calendar day of an instant.
    static QDate dateOf(const QDateTime &instant);
    // The first moment of a day in the shop.
    static QDateTime startOfDay(const QDate &day);
    // The same time of day in the shop, moved to another day: what a date picker makes of a picked day.
    static QDateTime onDay(const QDateTime &instant, const QDate &day);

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
