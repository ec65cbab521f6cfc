#pragma once

#include "core/utils/json.h"

#include <QString>

#include <optional>

namespace corvalind {

// An address of the delivery-note address book.
struct DeliveryTarget
{
    QString firm;
    std::optional<QString> partner; // contact person
    QString street;
    QString plzCity;
    QString id; // empty while the address is not in the address book

    struct Changes
    {
        std::optional<QString> id{};
    };
    DeliveryTarget copyWith(const Changes &changes) const;

    QString toString() const;

    static DeliveryTarget fromJson(const Json &json);
    // upload false adds "$id": the copy inside a job's delivery note.
    Json toJson(bool upload = true) const;

    bool operator==(const DeliveryTarget &) const = default;
};

// A job's delivery note; its free text lives in a job key of its own.
struct DeliveryNote
{
    DeliveryTarget target;
    QString goal;
    std::optional<QString> deliveryNoteFreetext;

    struct Changes
    {
        std::optional<DeliveryTarget> target{};
    };
    DeliveryNote copyWith(const Changes &changes) const;

    // Reads both the current form ("target" as JSON text) and the older flat one (address keys in the
    // note itself, no id).
    static DeliveryNote fromJson(const Json &json, const QString &freeText);
    Json toJson() const; // {"target": JSON text with "$id", "goal"}

    bool operator==(const DeliveryNote &) const = default;
};

} // namespace corvalind
