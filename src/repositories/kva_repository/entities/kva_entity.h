#pragma once

#include "core/utils/json.h"
#include "repositories/kva_repository/models/kva.h"

namespace corvalind {

// The estimate document; it carries no store id.
struct KvaEntity
{
    static Kva fromJson(const Json &json);
    static Json toJson(const Kva &kva);

    static KvaPosition positionFromJson(const Json &json);
    static Json positionToJson(const KvaPosition &position);
};

} // namespace corvalind
