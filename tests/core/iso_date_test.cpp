#include "core/utils/clock.h"
#include "core/utils/iso_date.h"

#include <gtest/gtest.h>

using namespace corvalind;

namespace {
struct ParseCase
{
    const char *text;
    const char *expectedUtc; // empty: must be refused
};

class IsoParseTest : public ::testing::TestWithParam<ParseCase>
{ };

TEST_P(IsoParseTest, ReadsStoredForms)
{
    // Local forms are read in the clock's zone: UTC+2 in summer.
    ScopedClock clock(QDateTime(QDate(2024, 7, 1), QTime(12, 0), QTimeZone::utc()),
                      QTimeZone(QByteArrayLiteral("Europe/Berlin")));
    const ParseCase &c = GetParam();
    const auto parsed = parseIsoDate(QString::fromUtf8(c.text));
    if (QByteArrayView(c.expectedUtc).isEmpty()) {
        EXPECT_FALSE(parsed.has_value()) << c.text;
        return;
    }
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(toIsoStringUtc(*parsed).toStdString(), c.expectedUtc) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Forms, IsoParseTest,
                         ::testing::Values(ParseCase{"2024-10-17T08:00:00.000Z", "2024-10-17T08:00:00.000Z"},
                                           ParseCase{"2024-10-17T08:00:00.000+00:00", "2024-10-17T08:00:00.000Z"},
                                           ParseCase{"2024-10-17T10:30:00.000+02:00", "2024-10-17T08:30:00.000Z"},
                                           ParseCase{"2024-10-17T10:30:00-0130", "2024-10-17T12:00:00.000Z"},
                                           ParseCase{"2024-10-17T08:00:00.123456Z", "2024-10-17T08:00:00.123Z"},
                                           ParseCase{"2024-07-17T10:00:00.000", "2024-07-17T08:00:00.000Z"},
                                           ParseCase{"2024-07-17 10:00:00", "2024-07-17T08:00:00.000Z"},
                                           ParseCase{"2024-07-17", "2024-07-16T22:00:00.000Z"},
                                           ParseCase{"2024-02-30T10:00:00Z", ""}, ParseCase{"17.10.2024", ""},
                                           ParseCase{"", ""}, ParseCase{"2024-10-17T25:00:00Z", ""}));

TEST(IsoWrite, UtcLocalAndBackendForms)
{
    ScopedClock clock(QDateTime(QDate(2024, 7, 1), QTime(12, 0), QTimeZone::utc()),
                      QTimeZone(QByteArrayLiteral("Europe/Berlin")));
    const QDateTime instant(QDate(2024, 7, 17), QTime(8, 5, 3, 7), QTimeZone::utc());
    EXPECT_EQ(toIsoString(instant), QStringLiteral("2024-07-17T08:05:03.007Z"));
    EXPECT_EQ(toIsoStringLocal(instant), QStringLiteral("2024-07-17T10:05:03.007"));
    EXPECT_EQ(toBackendTimestamp(instant), QStringLiteral("2024-07-17T08:05:03.007+00:00"));
    // A round trip through the local form keeps the instant.
    EXPECT_EQ(parseIsoDate(toIsoStringLocal(instant))->toUTC(), instant);
}
} // namespace
