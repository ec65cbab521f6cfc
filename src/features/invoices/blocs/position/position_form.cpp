/*
 * Turns an invoice position into the texts of its dialog and back. openPosition and productTexts
 * fill the fields, partnerField and partnerText keep the net and gross text of a price in step,
 * and buildPosition reads the entry into a position again. Only the net business price and the
 * gross private price are stored, so the other two are derived from them with the tax rate. The
 * functions work on their arguments alone and keep no state between calls.
 */
#include "features/invoices/blocs/position/position_form.h"
#include "core/utils/number_format.h"

#include <algorithm>
#include <cmath>

namespace corvalind::invoice_position {

using namespace Qt::StringLiterals;

double grossFromNet(double net, double rate) { return net * (1 + rate / 100); }

double netFromGross(double gross, double rate) { return gross * 1 / (1 + rate / 100); }

std::optional<double> readDecimal(const QString &text) { return readOptionalDecimal(text); }

QString decimalText(double value)
{
    QString text = QString::number(value, 'f', 2);
    // A tiny negative value such as -0.001 is printed as -0.00, so the sign is dropped here.
    if (text == u"-0.00"_s)
        text = u"0.00"_s;
    return text.replace(u'.', u',');
}

QString taxRateText(double rate) { return QString::number(rate, 'f', 2) + u" %"_s; }

qint64 nextPositionNumber(const QList<InvoicePosition> &positions)
{
    qint64 highest = 0;
    for (const InvoicePosition &position : positions)
        highest = std::max(highest, position.number);
    // An empty invoice starts at 10; the numbers 10 and 40 lead to 50, whatever was removed
    // between them.
    return highest + 10;
}

std::optional<int> preselectedTax(const QList<Tax> &taxes, std::optional<double> rate)
{
    if (taxes.isEmpty())
        return std::nullopt;
    const auto indexOf = [&taxes](double wanted) -> std::optional<int> {
        for (qsizetype i = 0; i < taxes.size(); ++i) {
            if (taxes[i].tax == wanted)
                return int(i);
        }
        return std::nullopt;
    };
    if (rate) {
        if (const auto found = indexOf(*rate))
            return found;
    }
    // Index 0 exists because an empty list has already returned above.
    return indexOf(kDefaultTaxRate).value_or(0);
}

PriceTexts priceTexts(double b2bNet, double b2cGross, double rate)
{
    // At 19 %, a net business price of 100 and a gross private price of 119 both give the pair
    // 100,00 and 119,00.
    return {decimalText(b2bNet), decimalText(grossFromNet(b2bNet, rate)), decimalText(netFromGross(b2cGross, rate)),
            decimalText(b2cGross)};
}

PriceField partnerField(PriceField field)
{
    switch (field) {
    case PriceField::b2bNet:
        return PriceField::b2bGross;
    case PriceField::b2bGross:
        return PriceField::b2bNet;
    case PriceField::b2cNet:
        return PriceField::b2cGross;
    case PriceField::b2cGross:
        return PriceField::b2cNet;
    }
    return PriceField::b2bGross;
}

std::optional<QString> partnerText(PriceField field, const QString &text, double rate)
{
    const std::optional<double> value = readDecimal(text);
    if (!value)
        return std::nullopt;
    // A net field yields its gross partner and a gross field its net one, so the direction follows
    // from the field that was typed in.
    const bool fromNet = field == PriceField::b2bNet || field == PriceField::b2cNet;
    return decimalText(fromNet ? grossFromNet(*value, rate) : netFromGross(*value, rate));
}

bool countTakesDecimals(const std::optional<Part> &product) { return !product || product->enableTime; }

QString countText(double count, const std::optional<Part> &product)
{
    if (countTakesDecimals(product))
        return decimalText(count);
    return QString::number(qint64(std::round(count)));
}

double productRate(const Part &product) { return product.tax ? product.tax->tax : kDefaultTaxRate; }

PositionOpening openPosition(const std::optional<InvoicePosition> &position, const QList<Tax> &taxes)
{
    PositionOpening opening;
    if (!position) {
        opening.prices = priceTexts(0, 0, kDefaultTaxRate);
        opening.taxIndex = preselectedTax(taxes, std::nullopt);
        opening.count = countText(1, std::nullopt);
        return opening;
    }
    opening.product = position->product;
    opening.pieces = position->partId;
    opening.name = position->name.value_or(QString());
    opening.description = position->description.value_or(QString());
    // Prices are worked out with the rate stored on the position, not with the current rate of its
    // product.
    opening.prices = priceTexts(position->b2b, position->b2c, position->tax.value_or(kDefaultTaxRate));
    opening.taxIndex = preselectedTax(taxes, position->tax);
    opening.count = countText(position->count, position->product);
    return opening;
}

ProductTexts productTexts(const Part &product)
{
    return {product.name, product.description,
            priceTexts(product.priceNettoB2B, product.priceBruttoB2C, productRate(product))};
}

std::optional<QString> stockMessage(const std::optional<Part> &product, double count)
{
    // Free positions and services have no stock to check, and a count equal to the stock is still
    // accepted.
    if (product && !product->service && count > double(product->availableCount))
        return kStockTooSmall;
    return std::nullopt;
}

InvoicePosition buildPosition(const PositionEntry &entry, const std::optional<InvoicePosition> &edited,
                              const QList<InvoicePosition> &positions)
{
    InvoicePosition position;
    position.product = entry.product;
    position.partId = entry.pieces;
    position.name = entry.name;
    position.description = entry.description;
    position.partNumber = entry.product ? std::optional(entry.product->partNumber) : std::nullopt;
    // The number comes from the position being edited, so saving a change does not move it to the
    // end of the numbering.
    position.number = edited ? edited->number : nextPositionNumber(positions);
    const double count = readDecimal(entry.count).value_or(1);
    // The fraction is cut off, not rounded: 2,7 of a product sold in whole pieces is saved as 2.
    position.count = countTakesDecimals(entry.product) ? count : std::trunc(count);
    position.b2b = readDecimal(entry.b2bNet).value_or(0);
    position.b2c = readDecimal(entry.b2cGross).value_or(0);
    // The product's own rate wins over the one chosen in the dialog, which counts only for free
    // positions and products without a rate.
    if (entry.product && entry.product->tax)
        position.tax = entry.product->tax->tax;
    else
        position.tax = entry.chosenRate;
    return position;
}

} // namespace corvalind::invoice_position
