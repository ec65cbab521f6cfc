#pragma once

#include "core/utils/json.h"
#include "repositories/condition_repository/models/condition.h"

namespace corvalind {

struct ConditionEntity
{
    static Condition fromJson(const Json &json);
    static Json toJson(const Condition &condition);
};

} // namespace corvalind
