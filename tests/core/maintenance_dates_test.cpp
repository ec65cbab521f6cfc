/*
 * Checks how the next and the last maintenance date follow from a start, an interval in days and
 * the current time. Due dates lie whole intervals after the start; the next one is the first that
 * is not before now, and the last one lies one interval earlier. The remaining tests fix the
 * length of a day across a clock change and the refusal of intervals below one day.
 */
#include "core/utils/maintenance_dates.h"

#include <gtest/gtest.h>

using namespace corvalind;

namespace {

// Builds whole hours in UTC, which keeps changes of summer time out of the table; they have a test
// of their own.
QDateTime utc(int y, int m, int d, int h = 0) { return QDateTime(QDate(y, m, d), QTime(h, 0), QTimeZone::utc()); }

struct Case
{
    const char *name;
    QDateTime now;
    QDateTime start;
    int days;
    QDateTime next;
    QDateTime last;
};

class MaintenanceDatesTest : public ::testing::TestWithParam<Case>
{ };

TEST_P(MaintenanceDatesTest, NextAndLast)
{
    const Case &c = GetParam();
    EXPECT_EQ(calculateNextMaintenanceDate(c.now, c.start, c.days), c.next) << c.name;
    EXPECT_EQ(calculateLastMaintenanceDate(c.now, c.start, c.days), c.last) << c.name;
}

// In the first case the due dates are 31 January and 2 March, and 15 February lies between them.
// With a start in the future the next date is still one interval after it, so the start itself
// comes out as the last date. The daily case is more than 12,000 steps away from its start.
INSTANTIATE_TEST_SUITE_P(
    Table, MaintenanceDatesTest,
    ::testing::Values(
        Case{"two intervals passed", utc(2023, 2, 15), utc(2023, 1, 1), 30, utc(2023, 3, 2), utc(2023, 1, 31)},
        Case{"start in the future", utc(2023, 1, 1), utc(2023, 6, 1), 30, utc(2023, 7, 1), utc(2023, 6, 1)},
        // A date equal to now is not before now and counts as the next one.
        Case{"exactly on a due date", utc(2023, 1, 31), utc(2023, 1, 1), 30, utc(2023, 1, 31), utc(2023, 1, 1)},
        Case{"one hour after a due date", utc(2023, 1, 31, 1), utc(2023, 1, 1), 30, utc(2023, 3, 2), utc(2023, 1, 31)},
        Case{"decades of daily steps", utc(2024, 1, 1, 12), utc(1990, 1, 1), 1, utc(2024, 1, 2), utc(2024, 1, 1)}));

TEST(MaintenanceDates, DaysAreExactly24HoursAcrossDaylightSaving)
{
    const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
    const QDateTime start(QDate(2024, 3, 30), QTime(12, 0), berlin);
    // Now equals the start, yet the answer is one interval later: the start itself does not count
    // as a due date.
    const QDateTime next = calculateNextMaintenanceDate(start, start, 1);
    // Adding a calendar day would keep 12:00 on the clock and come to only 23 hours across this
    // night.
    EXPECT_EQ(start.msecsTo(next), 24LL * 3600 * 1000);
    EXPECT_EQ(next.toTimeZone(berlin).time(), QTime(13, 0)); // the clocks went forward that night
}

TEST(MaintenanceDates, IntervalBelowOneDayIsRefused)
{
    // With such an interval the due date would never pass now.
    for (int days : {0, -1, -30}) {
        // Now lies four years after the start, so a valid interval would give a date here; only
        // the interval can be the reason for the exception.
        EXPECT_THROW(calculateNextMaintenanceDate(utc(2024, 1, 1), utc(2020, 1, 1), days), std::invalid_argument)
            << days;
        EXPECT_THROW(calculateLastMaintenanceDate(utc(2024, 1, 1), utc(2020, 1, 1), days), std::invalid_argument)
            << days;
    }
}

} // namespace
