/*
 * Trims optional text, converts colours to and from two text forms, and writes error messages to
 * Qt's critical log.
 */
#include "repositories/common/core_bridge.h"

#include <QRegularExpression>

#include <stdexcept>

namespace corvalind::bridge {

std::optional<QString> checkIfEmpty(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QColor parseColor(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(Color\.fromARGB\((\d+), (\d+), (\d+), (\d+)\))"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        throw std::invalid_argument("Farbangabe nicht lesbar: " + text.toStdString());
    // Keeps the low eight bits of a number, so 256 becomes 0 and 300 becomes 44.
    const auto part = [&match](int index) { return int(match.captured(index).toULongLong() & 0xFF); };
    // The text names alpha first while QColor takes it last, hence the order 2, 3, 4, 1.
    return QColor(part(2), part(3), part(4), part(1));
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
    bool ok = false;
    const quint64 value = text.trimmed().toULongLong(&ok, 16);
    if (!ok)
        throw std::invalid_argument("Farbwert nicht hexadezimal: " + text.toStdString());
    // The low 32 bits are read as AARRGGBB: "ff102030" is opaque, while "102030" has alpha 0. The
    // leading zeros that colorToHex() drops therefore do not change the colour read back.
    return QColor::fromRgba(QRgb(value & 0xFFFFFFFFu));
}

QString colorToHex(const QColor &color) { return QString::number(color.rgba(), 16); }

} // namespace corvalind::bridge

#include <QDebug>

namespace corvalind::bridge {

void logError(const QString &message) { qCritical().noquote() << message; }

} // namespace corvalind::bridge
