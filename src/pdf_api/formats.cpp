#include "pdf_api/formats.h"

#include "core/utils/text_utils.h"

#include <QTimeZone>

#include <cmath>

namespace corvalind::pdf {

QString fileDate(const QDate &date)
{
    return pZ(date.day()) + QLatin1Char('_') + pZ(date.month()) + QLatin1Char('_') + QString::number(date.year());
}

QDate shopDay(const QDateTime &instant)
{
    static const QTimeZone shopZone(QByteArrayLiteral("Europe/Berlin"));
    return instant.toTimeZone(shopZone).date();
}

std::optional<double> repairLimit(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || !(value > 0.0))
        return std::nullopt;
    return value;
}

} // namespace corvalind::pdf
