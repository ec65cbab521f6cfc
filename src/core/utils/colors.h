#pragma once

#include <QColor>
#include <QString>

namespace corvalind {

// The application's colours while a shop has chosen none.
inline constexpr QRgb kDefaultAppColor = 0xFF4042E2;
inline constexpr QRgb kDefaultSecondaryColor = 0xFFE73A60;

// The older colour form of the store document: "Color.fromARGB(255, 64, 66, 226)". The first occurrence in
// the text counts; each number keeps its low 8 bits. Throws std::invalid_argument when there is none.
QColor parseColor(const QString &text);
QString colorToString(const QColor &color);

// A hexadecimal ARGB value ("FF4042E2"; six digits give alpha 0). Throws std::invalid_argument when the text
// is not hexadecimal.
QColor stringToColor(const QString &text);

// Moves red, green and blue towards 255 by the amount (0 keeps the colour, 1 gives white); alpha stays.
QColor lightenColor(const QColor &color, double amount);

} // namespace corvalind
