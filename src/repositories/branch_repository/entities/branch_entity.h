#pragma once

#include "core/utils/json.h"
#include "repositories/branch_repository/models/branch.h"

namespace corvalind {

struct BranchEntity
{
    static Branch fromJson(const Json &json);
    // An empty letter-paper id is written as null.
    static Json toJson(const Branch &branch, const QString &storeId);
};

} // namespace corvalind
