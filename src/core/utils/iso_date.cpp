#include "core/utils/iso_date.h"

#include "core/utils/clock.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace corvalind {

namespace {
const QRegularExpression &isoPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
    return pattern;
}

int offsetSeconds(const QString &zone)
{
    const int sign = zone.startsWith(u'-') ? -1 : 1;
    QString digits = zone.mid(1);
    digits.remove(u':');
    const int hours = digits.left(2).toInt();
    const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
    return sign * (hours * 3600 + minutes * 60);
}

QString formatWithMillis(const QDateTime &value) { return value.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); }
} // namespace

std::optional<QDateTime> parseIsoDate(const QString &text)
{
    const auto match = isoPattern().match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    const QString fraction = match.captured(7);
    const int millis = fraction.isEmpty() ? 0 : (fraction + QStringLiteral("00")).left(3).toInt();
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), millis);
    if (!time.isValid())
        return std::nullopt;
    const QString zone = match.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, time, Clock::timeZone());
    if (zone.compare(QStringLiteral("Z"), Qt::CaseInsensitive) == 0)
        return QDateTime(date, time, QTimeZone::utc());
    const QDateTime utc = QDateTime(date, time, QTimeZone::utc()).addSecs(-offsetSeconds(zone));
    return utc.isValid() ? std::optional<QDateTime>(utc) : std::nullopt;
}

QString toIsoString(const QDateTime &value)
{
    const bool utc = value.timeSpec() == Qt::UTC ||
        (value.timeSpec() == Qt::TimeZone && value.timeZone() == QTimeZone::utc());
    if (utc)
        return toIsoStringUtc(value);
    return toIsoStringLocal(value);
}

QString toIsoStringUtc(const QDateTime &value) { return formatWithMillis(value.toUTC()) + u'Z'; }

QString toIsoStringLocal(const QDateTime &value) { return formatWithMillis(Clock::toLocal(value)); }

QString toBackendTimestamp(const QDateTime &value)
{
    return formatWithMillis(value.toUTC()) + QStringLiteral("+00:00");
}

} // namespace corvalind
