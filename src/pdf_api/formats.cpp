/*
 * Stateless conversions from stored dates and typed text to the values the documents print or
 * test.
 */
#include "pdf_api/formats.h"

#include "core/utils/clock.h"
#include "core/utils/text_utils.h"

#include <cmath>

namespace corvalind::pdf {

QString fileDate(const QDate &date)
{
    return pZ(date.day()) + QLatin1Char('_') + pZ(date.month()) + QLatin1Char('_') + QString::number(date.year());
}

QDate shopDay(const QDateTime &instant) { return Clock::dateOf(instant); }

std::optional<double> repairLimit(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || !(value > 0.0))
        return std::nullopt;
    return value;
}

} // namespace corvalind::pdf
