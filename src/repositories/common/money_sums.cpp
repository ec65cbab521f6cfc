#include "repositories/common/money_sums.h"

#include "core/utils/number_format.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace corvalind {

namespace {

constexpr double kDefaultTaxRate = 19.0;

double unitPrice(const PricedPosition &position, bool business) { return business ? position.b2b : position.b2c; }

double total(bool business, const QList<PricedPosition> &positions)
{
    double sum = 0.0;
    for (const PricedPosition &position : positions)
        sum += unitPrice(position, business) * position.count;
    return sum;
}

// Sums per rate, in the order the rates first occur.
QList<std::pair<double, double>> sumsByRate(bool business, const QList<PricedPosition> &positions)
{
    QList<std::pair<double, double>> sums;
    for (const PricedPosition &position : positions) {
        const double rate = position.taxRate();
        const double amount = unitPrice(position, business) * position.count;
        auto it = std::find_if(sums.begin(), sums.end(), [&](const auto &entry) { return entry.first == rate; });
        if (it == sums.end())
            sums.append({rate, amount});
        else
            it->second += amount;
    }
    return sums;
}

// The tax inside a gross sum, or on top of a net sum.
double taxOf(bool business, double sum, double rate)
{
    return business ? sum * rate / 100.0 : sum - sum / (1.0 + rate / 100.0);
}

QString twoDecimals(double value) { return std::isnan(value) ? QStringLiteral("NaN") : formatDecimal(value); }

} // namespace

double calculateJobSum(const Device &device, const QList<Error> &faults, bool business)
{
    double sum = 0.0;
    if (!device.errorPrices)
        return sum;
    for (const Error &fault : faults) {
        const auto entry = std::find_if(device.errorPrices->begin(), device.errorPrices->end(),
                                        [&](const ErrorPrice &price) { return price.error == fault.id; });
        if (entry == device.errorPrices->end())
            continue;
        const std::optional<double> &price = business ? entry->repairPriceB2B : entry->repairPrice;
        if (price)
            sum += *price;
    }
    return sum;
}

double calculateKvaSum(const Kva &kva)
{
    double sum = kva.requiredPositions.isEmpty() ? kva.kvaPrice : 0.0;
    for (const QList<KvaGroup> *groups : {&kva.requiredPositions, &kva.optionalPositions})
        for (const KvaGroup &group : *groups)
            for (const KvaPosition &position : group)
                if (position.s)
                    sum += position.p;
    return sum;
}

double PricedPosition::taxRate() const { return tax.value_or(partTax.value_or(kDefaultTaxRate)); }

double calculateInvoiceSumNetto(bool business, const QList<PricedPosition> &positions)
{
    double sum = total(business, positions);
    if (business)
        return sum;
    for (const auto &[rate, gross] : sumsByRate(business, positions))
        sum -= taxOf(business, gross, rate);
    return sum;
}

double calculateInvoiceSumBrutto(bool business, const QList<PricedPosition> &positions)
{
    double sum = total(business, positions);
    if (!business)
        return sum;
    for (const auto &[rate, net] : sumsByRate(business, positions))
        sum += taxOf(business, net, rate);
    return sum;
}

QString generateTaxText(bool business, const QList<PricedPosition> &positions)
{
    const auto sums = sumsByRate(business, positions);
    QString text;
    for (const auto &[rate, sum] : sums) {
        text += QStringLiteral("Umsatzsteuer (") + twoDecimals(rate) + QStringLiteral(" %");
        if (sums.size() > 1)
            text += QStringLiteral(" aus ") + twoDecimals(sum) + QStringLiteral(" €");
        text += QStringLiteral("):   ") + twoDecimals(taxOf(business, sum, rate)) + QStringLiteral(" €\n");
    }
    return text;
}

QList<TaxLine> taxLines(bool business, const QList<PricedPosition> &positions)
{
    QList<TaxLine> lines;
    for (const auto &[rate, sum] : sumsByRate(business, positions))
        lines.append(TaxLine{.rate = rate, .base = sum, .tax = taxOf(business, sum, rate)});
    return lines;
}

} // namespace corvalind
