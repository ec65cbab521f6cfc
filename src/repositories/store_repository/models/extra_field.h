#pragma once

#include "core/utils/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace corvalind {

// Kind of input of an extra job field; stored as its index.
enum class ExtraFieldCategory { text = 0, multiline = 1, select = 2, toggle = 3 };

// Throws DocumentError for an index outside the enumeration.
ExtraFieldCategory extraFieldCategoryFromIndex(qint64 index);
QString toString(ExtraFieldCategory category); // "ExtraFieldCategory.select"

// A store-defined extra field that every job carries.
struct ExtraField
{
    QString domain; // the record kind; the settings page writes "job"
    QString fieldName;
    std::optional<QString> description;
    ExtraFieldCategory category = ExtraFieldCategory::text;
    bool required = false;
    std::optional<QStringList> options; // choices of a select field

    static ExtraField fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const ExtraField &) const = default;
};

} // namespace corvalind
