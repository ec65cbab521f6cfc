#pragma once

#include "repositories/device_repository/models/device.h"
#include "repositories/error_repository/models/error.h"
#include "repositories/kva_repository/models/kva.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvalind {

// The money amounts every part of the system computes the same way. Sums are formed in whole cents: each
// amount (a price, a line's total) is rounded to the cent before it is added, the tax of each rate is taken
// from that rate's rounded sum, and net + taxes = gross to the cent.

// The price of a repair from the device's fault prices: per fault the business or the private price of the
// first entry for it, when set. A fault listed twice counts twice; the entry's switch is not looked at.
double calculateJobSum(const Device &device, const QList<Error> &faults, bool business);

// The price a job shows its customer (editor, job sheet, invoice): the hand-set repair price when there is one,
// else the device's fault prices (business or private), else 0 without a device.
double expectedJobPrice(const std::optional<double> &jobSum, const std::optional<Device> &device,
                        const QList<Error> &faults, bool business);

// The base price while there are no required groups, plus every chosen position.
double calculateKvaSum(const Kva &kva);

// What the invoice sums need of a position: the count, both unit prices and the tax rates it may carry.
struct PricedPosition
{
    double count = 1.0;
    double b2b = 0.0; // net unit price
    double b2c = 0.0; // gross unit price
    std::optional<double> tax; // the position's own rate in percent
    std::optional<double> partTax; // the rate of its part's tax record, when it has one

    // Its own rate, else its part's, else 19 %.
    double taxRate() const;
};

// With the business mark the amounts start from the net prices, without it from the gross prices.
double calculateInvoiceSumNetto(bool business, const QList<PricedPosition> &positions);
double calculateInvoiceSumBrutto(bool business, const QList<PricedPosition> &positions);
// One VAT line per rate, in the order the rates first occur; the base is named when there are several.
QString generateTaxText(bool business, const QList<PricedPosition> &positions);

// One VAT line: the rate, the sum of its positions (gross without, net with the business mark) and the tax in
// or on that sum.
struct TaxLine
{
    double rate = 0.0;
    double base = 0.0;
    double tax = 0.0;
};
// The VAT lines in the order the rates first occur, for documents that lay them out themselves.
QList<TaxLine> taxLines(bool business, const QList<PricedPosition> &positions);

} // namespace corvalind
