#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace corvalind {

// Two decimals with a decimal comma and no thousands separator: 12.5 → "12,50", 1234.5 → "1234,50". A value
// that rounds to zero is "0,00", never "-0,00".
QString formatDecimal(double value);
// The money form of every screen and document: "12,50 €".
QString formatEuro(double value);

// A typed decimal: "," or "." as the decimal mark, blanks around it ignored; dots may group the thousands before
// a decimal comma ("1.234,50") or in a number of several groups ("1.234.567"). Nothing when it is not a number.
std::optional<double> readOptionalDecimal(const QString &text);
// The same, with 0 for a text that is not a number (the required price fields).
double readDecimal(const QString &text);

// Dates as the shop reads them: dd.MM.yyyy.
QString formatDate(const QDate &date);
QString formatDate(const QDateTime &dateTime); // the date in the clock's local zone

} // namespace corvalind
