/*
 * Checks reading and writing of ISO date texts against a clock pinned to Berlin time. Reading
 * covers texts with a zone, without one and without a time, along with those that must be refused.
 * Writing covers the UTC, local and backend forms, which are compared first with fixed texts and
 * then with what Qt's own formatting gives for unusual instants.
 */
#include "core/utils/clock.h"
#include "core/utils/iso_date.h"

#include <gtest/gtest.h>

using namespace corvalind;

namespace {
struct ParseCase
{
    // Kept as plain UTF-8 text and turned into a QString only in the test, which also lets a
    // failure print the input as it was given.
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
    // An empty expectation ends the case here, since a refused text has no value left to format.
    if (QByteArrayView(c.expectedUtc).isEmpty()) {
        EXPECT_FALSE(parsed.has_value()) << c.text;
        return;
    }
    ASSERT_TRUE(parsed.has_value()) << c.text;
    // The result is compared as UTC text, so the zone in which the parser hands back the instant
    // does not matter.
    EXPECT_EQ(toIsoStringUtc(*parsed).toStdString(), c.expectedUtc) << c.text;
}

// An explicit offset is subtracted: 10:30 at -0130 is 12:00 UTC. Texts without a zone count as
// Berlin time, so 10:00 in July is 08:00 UTC, and a bare date means local midnight, 22:00 UTC of
// the day before. Digits beyond milliseconds are cut off. A day or hour that does not exist, such
// as 30 February or 25:00, is refused and not rolled over.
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
    // The single-digit minute, second and millisecond show the padding: 7 ms must be written as
    // .007, for .7 would mean 700 ms.
    const QDateTime instant(QDate(2024, 7, 17), QTime(8, 5, 3, 7), QTimeZone::utc());
    EXPECT_EQ(toIsoString(instant), QStringLiteral("2024-07-17T08:05:03.007Z"));
    EXPECT_EQ(toIsoStringLocal(instant), QStringLiteral("2024-07-17T10:05:03.007"));
    EXPECT_EQ(toBackendTimestamp(instant), QStringLiteral("2024-07-17T08:05:03.007+00:00"));
    // A round trip through the local form keeps the instant.
    EXPECT_EQ(parseIsoDate(toIsoStringLocal(instant))->toUTC(), instant);
}

// The forms are QDateTime's own pattern, digit for digit: first and last years of four digits, a year beyond them,
// the edges of each field, a local time around a change of summer time, and no time at all.
TEST(IsoWrite, EveryFieldAsQtWritesIt)
{
    ScopedClock clock(QDateTime(QDate(2024, 7, 1), QTime(12, 0), QTimeZone::utc()),
                      QTimeZone(QByteArrayLiteral("Europe/Berlin")));
    const QString pattern = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
    // The March pair straddles the jump forward: 00:59:59 UTC is 01:59:59 in Berlin, and one
    // second later it is 03:00. The October pair lies in the repeated hour, where 00:30 and 01:30
    // UTC both read 02:30 locally. The last entry is an invalid QDateTime.
    const QDateTime instants[] = {
        QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc()),
        QDateTime(QDate(999, 12, 31), QTime(23, 59, 59, 999), QTimeZone::utc()),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), QTimeZone::utc()),
        QDateTime(QDate(10000, 1, 1), QTime(0, 0), QTimeZone::utc()),
        QDateTime(QDate(2024, 3, 31), QTime(0, 59, 59, 10), QTimeZone::utc()),
        QDateTime(QDate(2024, 3, 31), QTime(1, 0, 0, 100), QTimeZone::utc()),
        QDateTime(QDate(2024, 10, 27), QTime(0, 30), QTimeZone::utc()),
        QDateTime(QDate(2024, 10, 27), QTime(1, 30), QTimeZone::utc()),
        QDateTime(),
    };
    for (const QDateTime &instant : instants) {
        SCOPED_TRACE(instant.toString(Qt::ISODateWithMs).toStdString());
        // Qt formats an invalid time as an empty text, so for the last entry this form is just
        // "+00:00" and the next one just "Z". A writer that builds the digits itself has to treat
        // that case separately.
        EXPECT_EQ(toBackendTimestamp(instant), instant.toUTC().toString(pattern) + QStringLiteral("+00:00"));
        EXPECT_EQ(toIsoStringUtc(instant), instant.toUTC().toString(pattern) + u'Z');
        EXPECT_EQ(toIsoStringLocal(instant), Clock::toLocal(instant).toString(pattern));
    }
}
} // namespace
