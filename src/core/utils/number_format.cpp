#include "core/utils/number_format.h"

#include "core/utils/clock.h"
#include "core/utils/text_utils.h"

#include <cmath>

namespace corvalind {

QString formatDecimal(double value)
{
    QString text = QString::number(value, 'f', 2);
    // A tiny negative remainder of a sum rounds to nothing; a minus in front of it would read as a debt.
    if (text == QLatin1String("-0.00"))
        text.remove(0, 1);
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

QString formatEuro(double value) { return formatDecimal(value) + QStringLiteral(" €"); }

std::optional<double> readOptionalDecimal(const QString &text)
{
    QString normalised = text.trimmed();
    normalised.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = normalised.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double readDecimal(const QString &text) { return readOptionalDecimal(text).value_or(0.0); }

QString formatDate(const QDate &date)
{
    return pZ(date.day()) + QLatin1Char('.') + pZ(date.month()) + QLatin1Char('.') + QString::number(date.year());
}

QString formatDate(const QDateTime &dateTime) { return formatDate(Clock::toLocal(dateTime).date()); }

} // namespace corvalind
