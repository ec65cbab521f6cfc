#pragma once

#include "repositories/common/money_sums.h"
#include "repositories/part_repository/models/part.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvalind {

// One line of an invoice.
struct InvoicePosition
{
    std::optional<Part> product; // the catalogue product; read from stored lines, never written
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
