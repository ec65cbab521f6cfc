#pragma once

#include "features/job_editor/blocs/add_job/add_job_services.h"
#include "repositories/common/store_scope.h"

namespace corvalind {

// Every record family the editor reads and writes, each over the shop's backend. Callers that need a
// repository of their own kind (a job repository that sends mails, customers bound to the accounting service)
// replace that one field.
AddJobRepositories appwriteJobEditorRepositories(const ScopePtr &scope);

} // namespace corvalind
