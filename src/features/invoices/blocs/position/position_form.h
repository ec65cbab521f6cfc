#pragma once

#include "repositories/invoice_repository/models/invoice_position.h"
#include "repositories/part_repository/models/part.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvalind::invoice_position {

// Wherever no rate is known, a position is taxed at 19 %.
inline constexpr double kDefaultTaxRate = 19.0;

double grossFromNet(double net, double rate);
double netFromGross(double gross, double rate);

// A number as typed: a comma reads as a point; none when the text is no number.
std::optional<double> readDecimal(const QString &text);
// Two decimals and a decimal comma (119,00).
QString decimalText(double value);
// A rate as the rate list shows it: two decimals and a decimal point (19.00 %).
QString taxRateText(double rate);

// A new position is numbered 10 above the highest number on the invoice, so numbers never repeat, also
// after a position in the middle was removed.
qint64 nextPositionNumber(const QList<InvoicePosition> &positions);

// The rate chosen when the dialog opens: the rate equal to `rate`, else the 19 % rate, else the first one.
std::optional<int> preselectedTax(const QList<Tax> &taxes, std::optional<double> rate);

// The four price fields: net and gross of the business and of the private price.
struct PriceTexts
{
    QString b2bNet;
    QString b2bGross;
    QString b2cNet;
    QString b2cGross;

    bool operator==(const PriceTexts &) const = default;
};

// From the net business price and the gross private price at that rate.
PriceTexts priceTexts(double b2bNet, double b2cGross, double rate);

// The price field whose text the user changed, and the one kept in step with it.
enum class PriceField { b2bNet, b2bGross, b2cNet, b2cGross };
PriceField partnerField(PriceField field);
// The partner's new text after `field` became `text`; none when the text is no number.
std::optional<QString> partnerText(PriceField field, const QString &text, double rate);

// The count as the field shows it: with two decimals for free positions and products billed by time,
// else as a whole number.
bool countTakesDecimals(const std::optional<Part> &product);
QString countText(double count, const std::optional<Part> &product);

// What the position dialog holds when it opens for `position` (none for a new one).
struct PositionOpening
{
    std::optional<Part> product;
    QStringList pieces;
    QString name;
    QString description;
    PriceTexts prices;
    std::optional<int> taxIndex;
    QString count;
};
PositionOpening openPosition(const std::optional<InvoicePosition> &position, const QList<Tax> &taxes);

// The free fields as a chosen product fills them.
struct ProductTexts
{
    QString name;
    QString description;
    PriceTexts prices;
};
ProductTexts productTexts(const Part &product);
// The product's own rate, else 19 %.
double productRate(const Part &product);

// The count the user asks for ("Anzahl"; 1 when it is no number) checked against the product's stock.
std::optional<QString> stockMessage(const std::optional<Part> &product, double count);
inline const QString kStockTooSmall = QStringLiteral("Die verfügbare Anzahl ist zu klein");

// What the dialog's fields hold when it saves.
struct PositionEntry
{
    std::optional<Part> product{};
    QStringList pieces{};
    QString name{};
    QString description{};
    QString b2bNet{};
    QString b2cGross{};
    QString count{};
    std::optional<double> chosenRate{};
};
// The position saved from the entry: an edited one keeps its number, a new one gets the next free number.
// Prices that are no number count as 0, a count that is no number as 1; a product that is not billed by time
// is sold in whole pieces.
InvoicePosition buildPosition(const PositionEntry &entry, const std::optional<InvoicePosition> &edited,
                              const QList<InvoicePosition> &positions);

} // namespace corvalind::invoice_position
