/*
 * Copies a line's count, prices and rates into a PricedPosition, which makes the choice of tax
 * rate, so taxRate holds no rule of its own.
 */
#include "repositories/invoice_repository/models/invoice_position.h"

namespace corvalind {

double InvoicePosition::taxRate() const { return priced().taxRate(); }

PricedPosition InvoicePosition::priced() const
{
    PricedPosition priced;
    priced.count = count;
    priced.b2b = b2b;
    priced.b2c = b2c;
    priced.tax = tax;
    // Without a product, or with one that has no rate, partTax stays untouched.
    if (product && product->tax)
        priced.partTax = product->tax->tax;
    return priced;
}

QList<PricedPosition> pricedPositions(const QList<InvoicePosition> &positions)
{
    QList<PricedPosition> priced;
    priced.reserve(positions.size());
    for (const InvoicePosition &position : positions)
        priced << position.priced();
    return priced;
}

} // namespace corvalind
