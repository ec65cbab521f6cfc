#pragma once

#include <QString>

namespace corvalind {

// The text itself when shorter than n UTF-16 code units, else its first n.
QString firstXCharacter(const QString &text, int n);

// A readable article number: the first 3 characters of name, manufacturer and quality, the model whole and
// the first 4 of the colour, empty pieces left out, joined with "-", blanks removed, in capitals.
// Display / Orbix / Mini 5 / Premium / Schwarz → "DIS-ORB-MINI5-PRE-SCHW".
QString generateSku(const QString &name, const QString &manufacturer, const QString &model, const QString &quality,
                    const QString &colour);

// A number of n digits (1 ≤ n ≤ 18), each drawn uniformly from 1 to 8 by the system's secure generator.
// The outside repairer's job PIN has 6 digits, a business customer's access code 8.
qint64 generateJobPin(int n);

} // namespace corvalind
