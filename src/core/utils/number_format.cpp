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

QString formatCount(qint64 count)
{
    QString text = QString::number(count);
    const qsizetype firstDigit = count < 0 ? 1 : 0;
    for (qsizetype at = text.size() - 3; at > firstDigit; at -= 3)
        text.insert(at, QLatin1Char('.'));
    return text;
}

namespace {

// Dots grouping the thousands of a German number ("1.234,50", "1.234.567", "1.234") are dropped: a shop types
// "1.234" for one thousand two hundred thirty-four. A dot followed by one, two or more than three digits stays the
// decimal point ("12.5", "150.00"), and so does one after a lone zero ("0.125").
QString withoutThousandsDots(const QString &text)
{
    const qsizetype comma = text.indexOf(u',');
    const QStringView whole = comma < 0 ? QStringView(text) : QStringView(text).first(comma);
    const qsizetype dots = whole.count(u'.');
    if (dots == 0)
        return text;
    const QList<QStringView> groups = whole.split(u'.');
    QStringView first = groups.front();
    if (first.startsWith(u'-') || first.startsWith(u'+'))
        first = first.sliced(1);
    if (first.isEmpty() || first.size() > 3 || (comma < 0 && dots == 1 && first == u"0"))
        return text;
    for (qsizetype i = 1; i < groups.size(); ++i) {
        if (groups.at(i).size() != 3)
            return text;
    }
    QString plain = whole.toString().remove(u'.');
    if (comma >= 0)
        plain += QStringView(text).sliced(comma);
    return plain;
}

} // namespace

std::optional<double> readOptionalDecimal(const QString &text)
{
    QString normalised = withoutThousandsDots(text.trimmed());
    normalised.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = normalised.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double readDecimal(const QString &text) { return readOptionalDecimal(text).value_or(0.0); }

QString storedAmount(const QString &typed)
{
    const std::optional<double> amount = readOptionalDecimal(typed);
    return amount ? QString::number(*amount, 'f', 2) : QString();
}

QString formatDate(const QDate &date)
{
    return pZ(date.day()) + QLatin1Char('.') + pZ(date.month()) + QLatin1Char('.') + QString::number(date.year());
}

QString formatDate(const QDateTime &dateTime) { return formatDate(Clock::toLocal(dateTime).date()); }

} // namespace corvalind
