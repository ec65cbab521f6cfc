/*
 * Checks the sign compareVersions returns: 1 for a newer first version, -1 for an older one, 0 for
 * equal or unreadable ones.
 */
#include "core/utils/version_compare.h"

#include <gtest/gtest.h>

using namespace corvalind;

namespace {

TEST(CompareVersions, AgainstTheRunningVersion)
{
    const std::pair<const char *, int> cases[] = {
        {"2.9.2", 0},
        {"2.9.3", 1},
        {"2.10.0", 1},
        {"2.9.10", 1},
        {"3", 1},
        {"2.9", -1},
        {"2.9.2.0", 1},
        {"1.99.99", -1},
        {"02.09.02", 0},
        // Texts that are not dotted numbers cannot be ordered: nothing is announced for them.
        {"", 0},
        {"2.9.x", 0},
        {"beta", 0},
        {"3..0", 0},
        {"4.0.0-rc1", 0},
        {" 3.0.0", 0},
        {"-3.0.0", 0},
    };
    for (const auto &[version, expected] : cases)
        EXPECT_EQ(compareVersions(QString::fromUtf8(version)), expected) << version;
}

TEST(CompareVersions, AgainstAGivenVersion)
{
    EXPECT_EQ(compareVersions(QStringLiteral("1.0.1"), QStringLiteral("1.0")), 1);
    EXPECT_EQ(compareVersions(QStringLiteral("1"), QStringLiteral("1.0")), -1);
    EXPECT_EQ(compareVersions(QStringLiteral("1.0"), QStringLiteral("unknown")), 0);
}

} // namespace
