#pragma once

#include "core/utils/json.h"
#include "repositories/part_repository/models/individual_part.h"

namespace corvalind {

struct IndividualPartEntity
{
    // A piece stored without its short code gets the one computed from its id.
    static IndividualPart fromJson(const Json &json);
    // No store id: pieces belong to the shop's own database.
    static Json toJson(const IndividualPart &piece);
};

} // namespace corvalind
