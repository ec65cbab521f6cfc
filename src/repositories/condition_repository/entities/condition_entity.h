#pragma once

#include "core/utils/json.h"
#include "repositories/condition_repository/models/condition.h"

namespace corvalind {

struct ConditionEntity
{
    static Condition fromJson(const Json &json);
    // The store id is written as the document\'s "storeID".
    static Json toJson(const Condition &condition, const QString &storeId);
};

} // namespace corvalind
