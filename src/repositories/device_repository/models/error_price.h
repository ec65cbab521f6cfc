#pragma once

#include "core/utils/json.h"

#include <QString>

#include <optional>

namespace corvalind {

// The price of one fault on one device, for private (B2C) and business (B2B) customers.
struct ErrorPrice
{
    QString error; // the fault's document id
    std::optional<double> repairPrice;
    std::optional<double> repairPriceB2B;
    bool enabled = false; // the fault can be repaired on this device

    // "error" may hold a whole fault document as JSON text (older devices); its "$id" is taken then.
    static ErrorPrice fromJson(const Json &json);
    Json toJson() const;

    // Whether the entry carries anything worth storing: an enabled entry without any price says
    // nothing beyond "not priced" and is dropped on writing; a disabled one is kept.
    bool isStored() const;

    bool operator==(const ErrorPrice &) const = default;
};

} // namespace corvalind
