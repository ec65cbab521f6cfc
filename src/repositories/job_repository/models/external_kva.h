#pragma once

#include "core/utils/json.h"

#include <QString>

#include <optional>

namespace corvalind {

// A cost estimate an outside repairer submitted for a job.
struct ExternalKVA
{
    double price = 0.0;
    QString description;
    QString email;
    std::optional<QString> phonenNumber;
    std::optional<bool> accepted; // none while the customer has not decided
    bool netto = true;
    QString jobID;
    qint64 version = 0;
    QString id;

    struct Changes
    {
        // An explicit none resets the decision.
        std::optional<std::optional<bool>> accepted{};
    };
    ExternalKVA copyWith(const Changes &changes) const;

    static ExternalKVA fromJson(const Json &json);
    // upload true leaves "$id" out.
    Json toJson(bool upload = false) const;

    bool operator==(const ExternalKVA &) const = default;
};

} // namespace corvalind
