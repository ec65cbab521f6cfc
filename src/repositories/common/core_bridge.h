#pragma once

#include <QColor>
#include <QString>

#include <optional>

// Stand-ins for text and colour helpers that belong to the core layer; the record layer calls them
// through this one header so that switching to the core versions is a one-file change.
namespace corvalind::bridge {

// Trimmed text, line breaks inside kept (multi-line notes stay multi-line); none when nothing is left.
std::optional<QString> checkIfEmpty(const std::optional<QString> &text);

// "Color.fromARGB(a, r, g, b)"; parseColor throws std::invalid_argument on any other text.
QColor parseColor(const QString &text);
QString colorToString(const QColor &color);

// Hexadecimal ARGB text; stringToColor throws std::invalid_argument when the text is not hexadecimal.
QColor stringToColor(const QString &text);
QString colorToHex(const QColor &color); // lower case, no leading zeros

} // namespace corvalind::bridge

namespace corvalind::bridge {

// The e-mail kinds in index order; a shop template document has the id index + 1.
enum class EmailCategory { job, kva, invoice, status, maintenance, b2bWelcome, thirdPartyKva };

} // namespace corvalind::bridge

namespace corvalind::bridge {

// An error entry for the application log; never pass secrets.
void logError(const QString &message);

} // namespace corvalind::bridge
