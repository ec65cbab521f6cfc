#pragma once

#include "features/job_editor/blocs/add_job/add_job_services.h"
#include "repositories/job_repository/outside_estimate_records.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace corvalind {

// The outside repairers' estimates on the shop's own records. The decision is stored before the repairer is told,
// so a message that fails leaves the decision and the job's cleared link in place.
class RecordedOutsideEstimates : public OutsideEstimates
{
public:
    // Tells the repairer of the decision (the application mails it); without one the repairer sees it on the
    // next load of the page.
    using Messenger = std::function<QCoro::Task<void>(ExternalKVA estimate, Job job, Store store)>;

    explicit RecordedOutsideEstimates(ScopePtr scope, Messenger messenger = {});

    QCoro::Task<std::optional<ExternalKVA>> mostRecentUndecided(QString jobId) override;
    QCoro::Task<Job> respond(Job job, ExternalKVA estimate, bool accepted, Store store) override;
    std::unique_ptr<RecordStream<QString>> followEstimateLink(QString jobId) override;

private:
    OutsideEstimateRecords m_records;
    Messenger m_messenger;
};

} // namespace corvalind
