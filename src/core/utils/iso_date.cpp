/*
 * Reads ISO dates with one pattern and writes them in a fixed layout with milliseconds.
 * parseIsoDate checks the shape first, then lets QDate and QTime refuse impossible values, and
 * last applies the zone. The writers bring the value to UTC or to the clock's local zone before
 * formatWithMillis and add the zone suffix themselves.
 */
#include "core/utils/iso_date.h"

#include "core/utils/clock.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <iterator>

namespace corvalind {

namespace {
// Groups 1 to 3 are the date, 4 to 6 the time, 7 the fraction and 8 the zone; parseIsoDate relies
// on this numbering. The pattern is built once and shared.
const QRegularExpression &isoPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
    return pattern;
}

// Expects a sign and two or four digits, as the pattern ensures: "+05:30" gives 19800, "-0200"
// gives -7200 and "+02" gives 7200.
int offsetSeconds(const QString &zone)
{
    const int sign = zone.startsWith(u'-') ? -1 : 1;
    QString digits = zone.mid(1);
    digits.remove(u':');
    const int hours = digits.left(2).toInt();
    const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
    return sign * (hours * 3600 + minutes * 60);
}

// Writes `number` as `digits` digits, zeros first, from `at` on.
void putDigits(char16_t *at, int number, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        at[i] = char16_t(u'0' + number % 10);
        number /= 10;
    }
}

// The digits written straight: QDateTime::toString reads its pattern anew on every call, and every write stamps
// a document twice. Years beyond four digits, and an invalid value, keep toString's own form.
QString formatWithMillis(const QDateTime &value)
{
    const QDate date = value.date();
    if (!value.isValid() || date.year() < 1 || date.year() > 9999)
        return value.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    const QTime time = value.time();
    // The separators stay as they are; the offsets below overwrite only the zeros between them.
    char16_t text[] = u"0000-00-00T00:00:00.000";
    putDigits(text, date.year(), 4);
    putDigits(text + 5, date.month(), 2);
    putDigits(text + 8, date.day(), 2);
    putDigits(text + 11, time.hour(), 2);
    putDigits(text + 14, time.minute(), 2);
    putDigits(text + 17, time.second(), 2);
    putDigits(text + 20, time.msec(), 3);
    // The array's size counts the closing null character, which must not enter the text.
    return QString::fromUtf16(text, qsizetype(std::size(text)) - 1);
}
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
    // Padding makes the digits count as a fraction: "5" becomes "500", thus 500 ms, and "123456"
    // is cut to 123 ms.
    const int millis = fraction.isEmpty() ? 0 : (fraction + QStringLiteral("00")).left(3).toInt();
    // Groups that did not match are empty and convert to 0, so a date alone becomes midnight.
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), millis);
    if (!time.isValid())
        return std::nullopt;
    const QString zone = match.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, time, Clock::timeZone());
    if (zone.compare(QStringLiteral("Z"), Qt::CaseInsensitive) == 0)
        return QDateTime(date, time, QTimeZone::utc());
    // Local time minus offset gives UTC: 08:00 at +02:00 becomes 06:00. The result is in UTC and
    // no longer carries the offset.
    const QDateTime utc = QDateTime(date, time, QTimeZone::utc()).addSecs(-offsetSeconds(zone));
    return utc.isValid() ? std::optional<QDateTime>(utc) : std::nullopt;
}

QString toIsoString(const QDateTime &value)
{
    // UTC can be held as a plain time spec or as a time zone, the form parseIsoDate asks for, so
    // both are tested.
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
