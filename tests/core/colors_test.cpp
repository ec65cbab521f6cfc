/*
 * Checks how colours are written as text, read back and lightened. colorToString and parseColor
 * have to undo each other, while stringToColor reads bare hex digits. Text in the wrong form must
 * throw std::invalid_argument instead of giving some colour.
 */
#include "core/utils/colors.h"

#include <gtest/gtest.h>

using namespace corvalind;

namespace {

TEST(Colors, StringFormRoundTrips)
{
    for (const QColor &c :
         {QColor(0, 0, 0, 0), QColor(64, 66, 226, 255), QColor(255, 255, 255, 128), QColor(1, 2, 3, 4)}) {
        const QString text = colorToString(c);
        EXPECT_EQ(parseColor(text).rgba(), c.rgba()) << text.toStdString();
    }
    // Alpha comes first in the text but last in the QColor constructor.
    EXPECT_EQ(colorToString(QColor(64, 66, 226, 255)), QStringLiteral("Color.fromARGB(255, 64, 66, 226)"));
}

TEST(Colors, ParseColorTakesFirstOccurrenceAndLowBits)
{
    // Text before the first colour and a second colour after it are both ignored.
    EXPECT_EQ(parseColor(QStringLiteral("x Color.fromARGB(255, 1, 2, 3) Color.fromARGB(0, 9, 9, 9)")).rgba(),
              QColor(1, 2, 3, 255).rgba());
    // 256 → 0, 300 → 44, 511 → 255; 10^23 + 7, far beyond 64 bits, still keeps its low byte 7.
    EXPECT_EQ(parseColor(QStringLiteral("Color.fromARGB(256, 300, 511, 100000000000000000000007)")).rgba(),
              QColor(44, 255, 7, 0).rgba());
    // Among these are missing spaces after the commas, a missing fourth number and a minus sign.
    for (const char *bad :
         {"", "Color.fromARGB(1,2,3,4)", "Color.fromARGB(1, 2, 3)", "#ff00ff", "Color.fromARGB(-1, 2, 3, 4)"})
        EXPECT_THROW(parseColor(QString::fromUtf8(bad)), std::invalid_argument) << bad;
}

TEST(Colors, StringToColorReadsArgbHex)
{
    const QColor full = stringToColor(QStringLiteral("FF4042E2"));
    EXPECT_EQ(full.alpha(), 255);
    EXPECT_EQ(full.red(), 0x40);
    EXPECT_EQ(full.green(), 0x42);
    EXPECT_EQ(full.blue(), 0xE2);
    // Six digits leave the alpha byte at 0: 4042e2 is read as 004042E2, fully transparent.
    // Lower-case digits are accepted.
    const QColor six = stringToColor(QStringLiteral("4042e2"));
    EXPECT_EQ(six.alpha(), 0);
    EXPECT_EQ(six.red(), 0x40);
    for (const char *bad : {"", "GG0000", "0xFF0000", "#FF0000", "12 34"})
        EXPECT_THROW(stringToColor(QString::fromUtf8(bad)), std::invalid_argument) << bad;
}

TEST(Colors, LightenColor)
{
    // Alpha 77 must pass through unchanged, and blue, already at 255, has no room to rise.
    const QColor c(100, 0, 255, 77);
    EXPECT_EQ(lightenColor(c, 0).rgba(), c.rgba());
    EXPECT_EQ(lightenColor(c, 1).rgba(), QColor(255, 255, 255, 77).rgba());
    // 100 + 155 × 0.5 = 177.5 and 0 + 255 × 0.5 = 127.5 round away from zero.
    EXPECT_EQ(lightenColor(c, 0.5).rgba(), QColor(178, 128, 255, 77).rgba());
}

} // namespace
