#pragma once

#include "core/utils/json.h"

#include <QString>

#include <optional>

namespace corvalind {

// A manufacturer with its logo address and the number of jobs that name it.
struct Manufacturer
{
    QString manufacturer;
    std::optional<QString> imageUrl;
    qint64 timesUsed = 0;
    QString id;

    struct Changes
    {
        std::optional<QString> imageUrl{};
        std::optional<qint64> timesUsed{};
    };
    Manufacturer copyWith(const Changes &changes) const;

    // The manufacturer with its count moved by `step`; none when that would go below 0, so a count
    // is never written negative.
    std::optional<Manufacturer> withCountChangedBy(qint64 step) const;

    static Manufacturer fromJson(const Json &json);
    Json toJson() const; // no store id

    bool operator==(const Manufacturer &) const = default;
};

} // namespace corvalind
