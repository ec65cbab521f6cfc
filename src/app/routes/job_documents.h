#pragma once

// The editor's service header names the signed-in user without including its record.
#include "repositories/user_repository/models/my_user.h"

#include "features/job_editor/blocs/add_job/add_job_services.h"

namespace corvalind {

// The job editor's documents laid out by the document layer: sheets go into the Downloads folder, labels to
// the system print dialog.
class AppJobDocuments final : public JobDocuments
{
public:
    QCoro::Task<std::optional<QString>> jobSheet(JobSheet sheet) override;
    QCoro::Task<std::optional<QString>> historySheet(HistorySheet sheet) override;
    QCoro::Task<void> labels(Labels labels) override;
    QCoro::Task<std::optional<QString>> estimateSheet(EstimateSheet sheet) override;
    QCoro::Task<std::optional<QString>> deliveryNoteSheet(DeliveryNoteSheet sheet) override;
    void open(const QString &path) override;
};

} // namespace corvalind
