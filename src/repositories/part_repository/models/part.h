#pragma once

#include "core/utils/file_output.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvalind {

// Stored by position: 0, 1, 2.
enum class PartAvailabilityStatus { available, warning, notAvailable };

// The status a product has with `inStock` pieces in stock and the warning level `warnAt`.
PartAvailabilityStatus availabilityFor(qint64 inStock, qint64 warnAt);

// A tax rate in percent, such as 19.0.
struct Tax
{
    double tax = 0;
    QString id;

    bool operator==(const Tax &) const = default;
};

// A product of the shop's inventory: a spare part, an accessory or a service. Its pieces are individual parts.
struct Part
{
    QStringList devices; // ids of the catalogue devices the product fits
    QString partNumber;
    QString name;
    QString description;
    QString storage;
    std::optional<double> ekPrice;
    std::optional<double> price;
    QString quality;
    double priceBruttoB2C = 0;
    double priceNettoB2B = 0;
    std::optional<Tax> tax;
    qint64 warnAt = 1;
    bool service = false; // one piece that is never used up
    bool enableTime = false; // the quantity is a time
    bool useSerial = true; // pieces are named one by one by their code
    qint64 availableCount = 0;
    PartAvailabilityStatus partStatus = PartAvailabilityStatus::available;
    std::optional<QString> color;
    bool hidden = false; // hidden from the product list while sold out
    QString id; // empty for a product not yet stored

    struct Changes
    {
        std::optional<qint64> availableCount{};
        std::optional<bool> hidden{};
        std::optional<QString> id{};
        std::optional<QString> partNumber{};
        std::optional<PartAvailabilityStatus> partStatus{};
        std::optional<Tax> tax{};
    };
    Part copyWith(const Changes &changes) const;

    // The product with `inStock` pieces in stock and the status that follows from it.
    Part withStock(qint64 inStock) const;

    QString toString() const; // "partNumber   name"

    // The product table of the inventory export.
    static CsvRows toCsvRows(const QList<Part> &parts);
    // The stock-taking sheet: one row per product with an empty cell for the count found on the shelf.
    static CsvRows toInventoryCsvRows(const QList<Part> &parts);

    bool operator==(const Part &) const = default;
};

} // namespace corvalind
