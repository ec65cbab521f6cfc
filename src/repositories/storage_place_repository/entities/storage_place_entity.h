#pragma once

#include "core/utils/json.h"
#include "repositories/storage_place_repository/models/storage_place.h"

namespace corvalind {

struct StoragePlaceEntity
{
    // A missing or null "branchID" reads as the empty text.
    static StoragePlace fromJson(const Json &json);
    // The store id is written as "storeID"; "allGroups" is derived from the groups for the group filter.
    static Json toJson(const StoragePlace &place, const QString &storeId);
};

} // namespace corvalind
