#pragma once

#include "features/job_editor/blocs/add_job/add_job_services.h"
#include "repositories/common/store_scope.h"

#include <memory>

namespace corvalind {

// The outside repairers' estimates for the job editor: read and answered through the shop's records, the answer
// mailed to the repairer.
std::shared_ptr<OutsideEstimates> createOutsideEstimates(ScopePtr scope);

} // namespace corvalind
