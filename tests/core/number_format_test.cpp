/*
 * Checks how amounts and dates are written in German form and how typed numbers are read. Writing
 * gives two decimals after a comma and no grouping. Reading accepts a comma or a point as the
 * decimal sign, and points as grouping only where the groups are complete.
 */
#include "core/utils/clock.h"
#include "core/utils/number_format.h"

#include <gtest/gtest.h>

using namespace corvalind;

namespace {

TEST(NumberFormat, TwoDecimalsWithComma)
{
    // The sign depends on the rounded value: -0.004 rounds to zero and loses it, while -0.005
    // rounds away from zero to -0,01.
    const std::pair<double, const char *> cases[] = {
        {12.5, "12,50"},
        {0, "0,00"},
        {1234.5, "1234,50"},
        {1234.567, "1234,57"},
        {-3.5, "-3,50"},
        {1e6, "1000000,00"},
        // What is left of a sum after subtracting its parts rounds to zero without a sign.
        {-0.0, "0,00"},
        {-0.004, "0,00"},
        {46.6 - 46.60000000000001, "0,00"},
        {-0.005, "-0,01"},
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(formatDecimal(value), QString::fromUtf8(expected)) << value;
    EXPECT_EQ(formatEuro(150), QStringLiteral("150,00 €"));
}

TEST(NumberFormat, ReadsCommaOrPoint)
{
    // With a comma present, points can only group digits, so "1.234,50" is 1234.5. A lone point
    // groups when exactly three digits follow, as in "1.234", unless the part before it is 0, as
    // in "0.125". Incomplete or overlong groups, as in "1.23,5" or "1234.567,5", and a point after
    // the comma are refused, not guessed at.
    const std::pair<const char *, std::optional<double>> cases[] = {
        {"12,5", 12.5},
        {"12.5", 12.5},
        {" 7 ", 7.0},
        {"-2,25", -2.25},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1.234,50", 1234.5},
        {"-1.234.567,5", -1234567.5},
        {"1.234.567", 1234567.0},
        {"1.234", 1234.0},
        {"-1.234", -1234.0},
        {"1.234,56", 1234.56},
        {"150.00", 150.0},
        {"0.125", 0.125},
        {"12.345.6", std::nullopt},
        {"1.23,5", std::nullopt},
        {"1234.567,5", std::nullopt},
        {"1,234.50", std::nullopt},
        {".234,5", std::nullopt},
        {"nan", std::nullopt},
    };
    for (const auto &[text, expected] : cases) {
        EXPECT_EQ(readOptionalDecimal(QString::fromUtf8(text)), expected) << text;
        // readDecimal() turns refused text into 0.0, so a caller that must tell a typed zero from
        // an unreadable entry needs readOptionalDecimal().
        EXPECT_EQ(readDecimal(QString::fromUtf8(text)), expected.value_or(0.0)) << text;
    }
}

TEST(NumberFormat, DatesInTheLocalZone)
{
    // A plain QDate has no zone and is written as it is; only the QDateTime form below depends on
    // the clock's zone.
    EXPECT_EQ(formatDate(QDate(2024, 3, 5)), QStringLiteral("05.03.2024"));
    ScopedClock clock(QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc()),
                      QTimeZone(QByteArrayLiteral("Europe/Berlin")));
    // 23:30 UTC on New Year's Eve is already the first of January in Berlin.
    EXPECT_EQ(formatDate(QDateTime(QDate(2023, 12, 31), QTime(23, 30), QTimeZone::utc())),
              QStringLiteral("01.01.2024"));
}

} // namespace
