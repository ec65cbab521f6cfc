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

namespace {

// Dots grouping the thousands of a German number ("1.234,50", "1.234.567") are dropped. A single dot without a
// decimal comma stays the decimal point ("12.5", "1.234"), as every reader of this form has taken it.
QString withoutThousandsDots(const QString &text)
{
    const qsizetype comma = text.indexOf(u',');
    const QStringView whole = comma < 0 ? QStringView(text) : QStringView(text).first(comma);
    const qsizetype dots = whole.count(u'.');
    if (dots == 0 || (comma < 0 && dots < 2))
        return text;
    const QList<QStringView> groups = whole.split(u'.');
    QStringView first = groups.front();
    if (first.startsWith(u'-') || first.startsWith(u'+'))
        first = first.sliced(1);
    if (first.isEmpty() || first.size() > 3)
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

QString formatDate(const QDate &date)
{
    return pZ(date.day()) + QLatin1Char('.') + pZ(date.month()) + QLatin1Char('.') + QString::number(date.year());
}

QString formatDate(const QDateTime &dateTime) { return formatDate(Clock::toLocal(dateTime).date()); }

} // namespace corvalind
