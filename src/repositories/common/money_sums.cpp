#include "repositories/common/money_sums.h"

#include "core/utils/number_format.h"

#include <algorithm>
#include <cmath>

namespace corvalind {

namespace {

constexpr double kDefaultTaxRate = 19.0;
// Beyond this an amount is no price but a typing slip; it counts as no number instead of overflowing the cents.
constexpr double kLargestAmount = 1e12;

double unitPrice(const PricedPosition &position, bool business) { return business ? position.b2b : position.b2c; }

// An amount in whole cents. It is first taken to six decimals, so that an amount meant as a decimal (14.985)
// rounds as that decimal does and not as its binary neighbour (14.98499…); half a cent rounds away from zero.
qint64 centsOf(double amount) { return std::llround(std::round(amount * 1e6) / 1e4); }

double eurosOf(qint64 cents) { return double(cents) / 100.0; }

// The sum of one tax rate's positions, in cents; a price that is no number makes the sum none (NaN).
struct RateSum
{
    double rate = 0.0;
    qint64 cents = 0;
    bool finite = true;

    double euros() const { return finite ? eurosOf(cents) : std::nan(""); }
    // The tax in this (rounded) sum when it is gross, on top of it when it is net; rounded to the cent.
    qint64 taxCents(bool business) const
    {
        const double exact = business ? double(cents) * rate / 100.0 : double(cents) * rate / (100.0 + rate);
        return std::llround(exact);
    }
    double taxEuros(bool business) const { return finite ? eurosOf(taxCents(business)) : std::nan(""); }
};

// Sums per rate, in the order the rates first occur. Each position counts with its line total rounded to the
// cent, as the invoice shows it.
QList<RateSum> sumsByRate(bool business, const QList<PricedPosition> &positions)
{
    QList<RateSum> sums;
    for (const PricedPosition &position : positions) {
        const double rate = position.taxRate();
        const double amount = unitPrice(position, business) * position.count;
        auto it = std::find_if(sums.begin(), sums.end(), [&](const RateSum &sum) { return sum.rate == rate; });
        if (it == sums.end())
            it = sums.insert(sums.end(), RateSum{.rate = rate});
        if (std::isfinite(amount) && std::abs(amount) < kLargestAmount)
            it->cents += centsOf(amount);
        else
            it->finite = false;
    }
    return sums;
}

// The positions' sum, net or gross: the rates' sums on the side the prices are given, the taxes of the rates
// added (net prices) or taken out (gross prices) on the other, so net + taxes = gross to the cent.
double invoiceSum(bool business, const QList<PricedPosition> &positions, bool gross)
{
    qint64 base = 0;
    qint64 taxes = 0;
    for (const RateSum &sum : sumsByRate(business, positions)) {
        if (!sum.finite)
            return std::nan("");
        base += sum.cents;
        taxes += sum.taxCents(business);
    }
    const qint64 net = business ? base : base - taxes;
    return eurosOf(gross ? net + taxes : net);
}

QString twoDecimals(double value) { return std::isnan(value) ? QStringLiteral("NaN") : formatDecimal(value); }

} // namespace

double calculateJobSum(const Device &device, const QList<Error> &faults, bool business)
{
    qint64 cents = 0;
    if (!device.errorPrices)
        return 0.0;
    for (const Error &fault : faults) {
        const auto entry = std::find_if(device.errorPrices->begin(), device.errorPrices->end(),
                                        [&](const ErrorPrice &price) { return price.error == fault.id; });
        if (entry == device.errorPrices->end())
            continue;
        const std::optional<double> &price = business ? entry->repairPriceB2B : entry->repairPrice;
        if (price)
            cents += centsOf(*price);
    }
    return eurosOf(cents);
}

double expectedJobPrice(const std::optional<double> &jobSum, const std::optional<Device> &device,
                        const QList<Error> &faults, bool business)
{
    if (jobSum)
        return *jobSum;
    if (!device)
        return 0.0;
    return calculateJobSum(*device, faults, business);
}

double calculateKvaSum(const Kva &kva)
{
    qint64 cents = kva.requiredPositions.isEmpty() ? centsOf(kva.kvaPrice) : 0;
    for (const QList<KvaGroup> *groups : {&kva.requiredPositions, &kva.optionalPositions})
        for (const KvaGroup &group : *groups)
            for (const KvaPosition &position : group)
                if (position.s)
                    cents += centsOf(position.p);
    return eurosOf(cents);
}

double PricedPosition::taxRate() const { return tax.value_or(partTax.value_or(kDefaultTaxRate)); }

double calculateInvoiceSumNetto(bool business, const QList<PricedPosition> &positions)
{
    return invoiceSum(business, positions, false);
}

double calculateInvoiceSumBrutto(bool business, const QList<PricedPosition> &positions)
{
    return invoiceSum(business, positions, true);
}

QString generateTaxText(bool business, const QList<PricedPosition> &positions)
{
    const auto sums = sumsByRate(business, positions);
    QString text;
    for (const RateSum &sum : sums) {
        text += QStringLiteral("Umsatzsteuer (") + twoDecimals(sum.rate) + QStringLiteral(" %");
        if (sums.size() > 1)
            text += QStringLiteral(" aus ") + twoDecimals(sum.euros()) + QStringLiteral(" €");
        text += QStringLiteral("):   ") + twoDecimals(sum.taxEuros(business)) + QStringLiteral(" €\n");
    }
    return text;
}

QList<TaxLine> taxLines(bool business, const QList<PricedPosition> &positions)
{
    QList<TaxLine> lines;
    for (const RateSum &sum : sumsByRate(business, positions))
        lines.append(TaxLine{.rate = sum.rate, .base = sum.euros(), .tax = sum.taxEuros(business)});
    return lines;
}

} // namespace corvalind
