#pragma once

#include "core/utils/json.h"

#include <QString>

#include <optional>

namespace corvalind {

// A ready-made device or fault catalogue a new shop may import: its description in the template database.
struct CatalogueCategory
{
    QString categoryName;
    std::optional<QString> description;
    qint64 count = 0; // devices or faults in it
    QString cvdId; // the package the server imports
    std::optional<QString> imageUrl;

    // `countKey` is "deviceCount" or "errorCount".
    static CatalogueCategory fromJson(const Json &json, const char *countKey);

    bool operator==(const CatalogueCategory &) const = default;
};

using DeviceCategory = CatalogueCategory;
using ErrorCategory = CatalogueCategory;

} // namespace corvalind
