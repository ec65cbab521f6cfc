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
// A count with dots grouping the thousands: 5000 → "5.000", 999 → "999".
QString formatCount(qint64 count);

// A typed decimal: "," or "." as the decimal mark, blanks around it ignored; dots followed by groups of three
// digits group the thousands ("1.234", "1.234,50", "1.234.567"), any other dot is the decimal point ("12.5").
// Nothing when it is not a number.
std::optional<double> readOptionalDecimal(const QString &text);
// The same, with 0 for a text that is not a number (the required price fields).
double readDecimal(const QString &text);

// A typed amount in the form records keep it: two decimals after a point ("1.234,5" → "1234.50"); empty when
// nothing or no number is typed.
QString storedAmount(const QString &typed);

// Dates as the shop reads them: dd.MM.yyyy.
QString formatDate(const QDate &date);
QString formatDate(const QDateTime &dateTime); // the date in the clock's local zone

} // namespace corvalind
