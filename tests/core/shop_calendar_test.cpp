// The shop's calendar: backend instants (UTC) read as the days, months and years of the shop around midnight,
// the turn of the year and both changes of daylight-saving time (the last Sundays of March and October).

#include "core/utils/clock.h"
#include "core/utils/iso_date.h"
#include "core/utils/number_format.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace corvalind {
namespace {

const QTimeZone kBerlin(QByteArrayLiteral("Europe/Berlin"));

struct DayCase
{
    const char *name;
    const char *instant; // as the backend stores it
    QByteArray zone; // the shop's
    QDate day;
};

void PrintTo(const DayCase &c, std::ostream *os) { *os << c.name; }

class ShopDayTest : public ::testing::TestWithParam<DayCase>
{ };

TEST_P(ShopDayTest, AnInstantBelongsToTheShopsDay)
{
    const DayCase &c = GetParam();
    const ScopedClock clock(QDateTime(QDate(2026, 6, 1), QTime(12, 0), QTimeZone::utc()), QTimeZone(c.zone));
    const std::optional<QDateTime> instant = parseIsoDate(QString::fromLatin1(c.instant));
    ASSERT_TRUE(instant);
    EXPECT_EQ(Clock::dateOf(*instant), c.day);
    EXPECT_EQ(formatDate(*instant), c.day.toString(QStringLiteral("dd.MM.yyyy")));
}

INSTANTIATE_TEST_SUITE_P(
    AroundMidnight, ShopDayTest,
    ::testing::Values(
        DayCase{"half past midnight on 1 March", "2026-02-28T23:30:00.000Z", "Europe/Berlin", QDate(2026, 3, 1)},
        DayCase{"the last moment of February", "2026-02-28T22:59:59.999Z", "Europe/Berlin", QDate(2026, 2, 28)},
        DayCase{"a payment late on 31 January UTC", "2026-01-31T23:30:00.000Z", "Europe/Berlin", QDate(2026, 2, 1)},
        DayCase{"the same payment in a shop on UTC", "2026-01-31T23:30:00.000Z", "UTC", QDate(2026, 1, 31)},
        DayCase{"ten past midnight on New Year's Day", "2025-12-31T23:10:00.000Z", "Europe/Berlin", QDate(2026, 1, 1)},
        DayCase{"the last minute of the old year", "2025-12-31T22:59:00.000Z", "Europe/Berlin", QDate(2025, 12, 31)},
        DayCase{"midnight before the spring change", "2026-03-28T23:00:00.000Z", "Europe/Berlin", QDate(2026, 3, 29)},
        DayCase{"the last minute of the spring change's day", "2026-03-29T21:59:00.000Z", "Europe/Berlin",
                QDate(2026, 3, 29)},
        DayCase{"summer time starts the next day an hour earlier", "2026-03-29T22:00:00.000Z", "Europe/Berlin",
                QDate(2026, 3, 30)},
        DayCase{"into April in summer time", "2026-03-31T22:30:00.000Z", "Europe/Berlin", QDate(2026, 4, 1)},
        DayCase{"half past midnight on the autumn change's day", "2026-10-24T22:30:00.000Z", "Europe/Berlin",
                QDate(2026, 10, 25)},
        DayCase{"the autumn change's day lasts an hour longer", "2026-10-25T22:30:00.000Z", "Europe/Berlin",
                QDate(2026, 10, 25)},
        DayCase{"midnight after the autumn change", "2026-10-25T23:00:00.000Z", "Europe/Berlin", QDate(2026, 10, 26)},
        DayCase{"into November in winter time", "2026-10-31T23:30:00.000Z", "Europe/Berlin", QDate(2026, 11, 1)},
        DayCase{"an offset written with the instant", "2026-03-01T00:30:00.000+01:00", "Europe/Berlin",
                QDate(2026, 3, 1)}),
    [](const auto &param) { return std::to_string(param.index); });

struct DayStartCase
{
    const char *name;
    QDate day;
    const char *start; // in UTC
};

class ShopDayStartTest : public ::testing::TestWithParam<DayStartCase>
{ };

TEST_P(ShopDayStartTest, ADayStartsAtTheShopsMidnight)
{
    const DayStartCase &c = GetParam();
    const ScopedClock clock(QDateTime(QDate(2026, 6, 1), QTime(12, 0), QTimeZone::utc()), kBerlin);
    EXPECT_EQ(toIsoStringUtc(Clock::startOfDay(c.day)), QString::fromLatin1(c.start)) << c.name;
    EXPECT_EQ(Clock::dateOf(Clock::startOfDay(c.day)), c.day) << c.name;
    EXPECT_EQ(Clock::dateOf(Clock::startOfDay(c.day).addMSecs(-1)), c.day.addDays(-1)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, ShopDayStartTest,
    ::testing::Values(DayStartCase{"New Year", QDate(2026, 1, 1), "2025-12-31T23:00:00.000Z"},
                      DayStartCase{"spring change", QDate(2026, 3, 29), "2026-03-28T23:00:00.000Z"},
                      DayStartCase{"first summer day", QDate(2026, 3, 30), "2026-03-29T22:00:00.000Z"},
                      DayStartCase{"autumn change", QDate(2026, 10, 25), "2026-10-24T22:00:00.000Z"},
                      DayStartCase{"first winter day", QDate(2026, 10, 26), "2026-10-25T23:00:00.000Z"}),
    [](const auto &param) { return std::to_string(param.index); });

// A date picker changes the day and keeps the shop's time of day, across a change of the offset too.
TEST(ShopCalendar, APickedDayKeepsTheShopsTimeOfDay)
{
    const ScopedClock clock(QDateTime(QDate(2026, 6, 1), QTime(12, 0), QTimeZone::utc()), kBerlin);
    const QDateTime stored = *parseIsoDate(QStringLiteral("2026-03-28T23:30:00.000Z")); // 00:30 on 29 March
    const QDateTime moved = Clock::onDay(stored, QDate(2026, 4, 2));
    EXPECT_EQ(Clock::dateOf(moved), QDate(2026, 4, 2));
    EXPECT_EQ(toIsoStringUtc(moved), QStringLiteral("2026-04-01T22:30:00.000Z"));
    const QDateTime back = Clock::onDay(moved, QDate(2026, 1, 31));
    EXPECT_EQ(toIsoStringUtc(back), QStringLiteral("2026-01-30T23:30:00.000Z"));
    // 02:30 does not exist on the day the clocks go forward: the picked day stays the day.
    const QDateTime night = *parseIsoDate(QStringLiteral("2026-03-28T01:30:00.000Z")); // 02:30 on 28 March
    const QDateTime gap = Clock::onDay(night, QDate(2026, 3, 29));
    EXPECT_TRUE(gap.isValid());
    EXPECT_EQ(Clock::dateOf(gap), QDate(2026, 3, 29));
    EXPECT_EQ(toIsoStringUtc(gap), QStringLiteral("2026-03-29T01:30:00.000Z")) << "03:30 in summer time";
}

// The shop's records name no zone: without a pinned zone a German shop counts in Europe/Berlin, not in the zone
// the computer happens to be set to.
TEST(ShopCalendar, WithoutAPinnedZoneTheShopCountsInBerlin)
{
    Clock::reset();
    EXPECT_EQ(Clock::timeZone().id(), QByteArrayLiteral("Europe/Berlin"));
    EXPECT_EQ(Clock::dateOf(*parseIsoDate(QStringLiteral("2026-02-28T23:30:00.000Z"))), QDate(2026, 3, 1));
    EXPECT_EQ(formatDate(*parseIsoDate(QStringLiteral("2025-12-31T23:10:00.000Z"))), QStringLiteral("01.01.2026"));
}

} // namespace
} // namespace corvalind
