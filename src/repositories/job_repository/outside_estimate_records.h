#pragma once

#include "repositories/common/record_stream.h"
#include "repositories/common/store_scope.h"
#include "repositories/job_repository/models/external_kva.h"
#include "repositories/job_repository/models/job.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace corvalind {

// The outside repairers' estimates of the shop's jobs, as the counter reads and answers them.
class OutsideEstimateRecords
{
public:
    explicit OutsideEstimateRecords(ScopePtr scope)
        : m_scope(std::move(scope))
    { }

    // The job's newest estimate (highest version) while nobody has decided on it; none once it is decided,
    // even when an older one is still open.
    QCoro::Task<std::optional<ExternalKVA>> getMostRecentUndecidedThirdPartyKva(QString jobId);
    // Stores the decision on the estimate, then clears the job's link to it; answers the job without the link.
    // Sent again after a lost answer, it writes the same values once more.
    QCoro::Task<Job> changeThirdPartyKvaStatus(Job job, ExternalKVA estimate, bool accepted);
    // Every change of the job's document, carrying the id of the estimate that waits for the shop's answer (empty
    // when none waits). A subscription of its own: the job list's subscription on the same records stays open.
    std::unique_ptr<RecordStream<QString>> followEstimateLink(const QString &jobId) const;

private:
    ScopePtr m_scope;
};

} // namespace corvalind
