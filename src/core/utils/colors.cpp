/*
 * Converts between QColor and two text forms, the decimal "Color.fromARGB(…)" and plain
 * hexadecimal. Both texts put alpha first while QColor's constructor takes it last, hence the
 * changed order of arguments. Numbers that are too large are cut to their low bits, not refused.
 */
#include "core/utils/colors.h"

#include <QRegularExpression>

#include <cmath>
#include <stdexcept>

namespace corvalind {

namespace {
// The low 8 bits of a decimal number of any length, without overflowing.
int lowByteOfDecimal(QStringView digits)
{
    int rest = 0;
    // Reducing after each digit gives the same result as reducing at the end: "300" goes 3, 30,
    // 300 % 256 = 44.
    for (const QChar digit : digits)
        rest = (rest * 10 + digit.digitValue()) % 256;
    return rest;
}

QColor fromArgb(quint32 argb)
{
    return QColor(int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF), int((argb >> 24) & 0xFF));
}
} // namespace

QColor parseColor(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("Color\\.fromARGB\\((\\d+), (\\d+), (\\d+), (\\d+)\\)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        throw std::invalid_argument("no Color.fromARGB(…) in \"" + text.toStdString() + "\"");
    return QColor(lowByteOfDecimal(match.capturedView(2)), lowByteOfDecimal(match.capturedView(3)),
                  lowByteOfDecimal(match.capturedView(4)), lowByteOfDecimal(match.capturedView(1)));
}

QString colorToString(const QColor &color)
{
    return QStringLiteral("Color.fromARGB(%1, %2, %3, %4)")
        .arg(color.alpha())
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue());
}

QColor stringToColor(const QString &text)
{
    // Sixteen digits are the most that fit 64 bits, so the conversion below cannot overflow. A
    // "0x" prefix is refused.
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{1,16}$"));
    const QString trimmed = text.trimmed();
    if (!hex.match(trimmed).hasMatch())
        throw std::invalid_argument("not a hexadecimal colour: \"" + text.toStdString() + "\"");
    return fromArgb(quint32(trimmed.toULongLong(nullptr, 16) & 0xFFFFFFFFu));
}

QColor lightenColor(const QColor &color, double amount)
{
    // Expects an amount from 0 to 1: 64 with 0.5 gives 64 + 95.5, rounded to 160.
    const auto lighten = [amount](int c) { return int(std::lround(c + (255 - c) * amount)) & 0xFF; };
    return QColor(lighten(color.red()), lighten(color.green()), lighten(color.blue()), color.alpha());
}

} // namespace corvalind
