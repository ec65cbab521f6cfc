#pragma once

#include "core/utils/json.h"
#include "repositories/store_repository/models/extra_field.h"

#include <QString>

#include <optional>
#include <variant>

namespace corvalind {

// Value of one store-defined extra field on a job: a text (text, multiline, select), a yes/no
// (toggle), or nothing (a select without choice).
using ExtraFieldData = std::variant<std::monostate, QString, bool>;

struct ExtraFieldValue
{
    QString extraFieldKey;
    ExtraFieldData value;
    ExtraFieldCategory category = ExtraFieldCategory::text;
    std::optional<QString> id;

    static ExtraFieldValue fromJson(const Json &json);
    // A select without choice is stored as null, so it can never be mistaken for a choice "null".
    Json toJson() const;

    // The category takes no part in the comparison.
    bool operator==(const ExtraFieldValue &other) const
    {
        return extraFieldKey == other.extraFieldKey && value == other.value && id == other.id;
    }
};

} // namespace corvalind
