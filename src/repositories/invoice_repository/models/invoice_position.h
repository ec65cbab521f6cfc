#pragma once

#include "repositories/common/money_sums.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvalind {

// What an invoice line needs to know of the catalogue product it sells.
struct InvoicePositionProduct
{
    QString id;
    bool useSerial = true; // pieces are named one by one; otherwise the quantity is booked by count
    std::optional<double> taxRate; // the rate of the product's tax record, when it has one

    bool operator==(const InvoicePositionProduct &) const = default;
};

// One line of an invoice.
struct InvoicePosition
{
    std::optional<InvoicePositionProduct> product; // read from stored lines, never written
    QStringList partId; // ids of the pieces sold on the line
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<QString> partNumber;
    qint64 number = 0;
    double count = 1.0;
    double b2b = 0.0; // net unit price
    double b2c = 0.0; // gross unit price
    std::optional<double> tax; // the line's own rate in percent

    // The one rate rule of every sum, stored line and service copy: the line's own rate, else its product's,
    // else 19 %.
    double taxRate() const;
    PricedPosition priced() const;

    bool operator==(const InvoicePosition &) const = default;
};

QList<PricedPosition> pricedPositions(const QList<InvoicePosition> &positions);

} // namespace corvalind
